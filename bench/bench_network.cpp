// The network line against a local tty: an identification exchange and a
// scan through a real ser2net on 127.0.0.1 (RFC 2217, TCP_NODELAY) in front
// of the bus simulator's pty, against the same over the pty directly.
//
// ser2net runs twice: with chardelay off, as the tests run it, and with its
// own default (chardelay on, which waits for more bytes before it passes a
// read on). A pty does not pace bytes at the line speed, so these are the
// costs of the programs, the kernel and the loopback network; on a real
// line the wire time comes on top.

#include "bench/SampleStats.h"
#include "bus/BusLink.h"
#include "bus/PortRouter.h"
#include "bus/PosixSerial.h"
#include "sim/PtySimulator.h"
#include "sim/Ser2net.h"
#include "units/UnitScan.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Every address of the scan answers, so that no step waits out a time-out:
// units at 0 to 9 and the converter.
std::vector<SimDevice> scannedBus()
{
    std::vector<SimDevice> devices{SimDevice::converter()};
    for (uint8_t a = 0; a <= 9; ++a)
        devices.push_back(SimDevice::unit(a, "VOQ ", 0x45, static_cast<uint16_t>(100 + a)));
    return devices;
}

enum class Way { Pty, Ser2net, Ser2netCharDelay };

const char* wayName(Way way)
{
    switch (way) {
    case Way::Pty:
        return "pty";
    case Way::Ser2net:
        return "ser2net, chardelay off";
    case Way::Ser2netCharDelay:
        break;
    }
    return "ser2net, chardelay on";
}

bool run(Way way, int32_t baud)
{
    PtySimulator sim(scannedBus());
    std::unique_ptr<Ser2net> server;
    if (way != Way::Pty)
        server = std::make_unique<Ser2net>(sim.slavePath(), Ser2net::Options{false, way == Way::Ser2netCharDelay});
    PosixPortSystem local([&](const std::string&) { return sim.slavePath(); }, [] { return std::string("COM1"); });
    PortRouter ports(local);
    BusLink link(ports);
    link.portNumber = server ? server->portName() : "1";
    link.baudRate = baud;

    link.OtevriPort();
    if (link.portError != 0) {
        std::printf("cannot open %s: %s\n", link.portName().c_str(), link.lastOpenError.c_str());
        return false;
    }
    const int exchanges = 300;
    std::vector<double> ms;
    for (int i = 0; i < exchanges; ++i) {
        const double start = nowMs();
        if (link.identify(BusLink::converterAddress) != BusLink::Reply::Valid) {
            std::printf("exchange %d failed\n", i);
            return false;
        }
        ms.push_back(nowMs() - start);
    }
    link.ZavriPort();
    const Stats ident = statsOf(ms);

    std::vector<double> scans;
    for (int i = 0; i < 5; ++i) {
        const double start = nowMs();
        link.OtevriPort();
        const ScanResult result = scanBus(link, 9);
        link.ZavriPort();
        if (result.end != ScanResult::End::Completed || result.units.size() != 11) {
            std::printf("scan failed: %s\n", result.lineError.c_str());
            return false;
        }
        scans.push_back(nowMs() - start);
    }
    const Stats scan = statsOf(scans);
    std::printf("%-24s %5d Bd  identification median %6.2f ms  mean %6.2f ms  max %6.2f ms  "
                "scan 0-9 and 255 median %7.1f ms\n",
                wayName(way), baud, ident.median, ident.mean, ident.max, scan.median);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = true;
    for (int32_t baud : {19200, 2400})
        for (Way way : {Way::Pty, Way::Ser2net, Way::Ser2netCharDelay})
            ok = run(way, baud) && ok;
    return ok ? 0 : 1;
}
