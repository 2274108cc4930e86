// The network line against a local tty: an identification exchange and a
// scan through a real ser2net on 127.0.0.1 (RFC 2217, TCP_NODELAY) in front
// of the bus simulator's pty, against the same over the pty directly.
//
// ser2net runs twice: with chardelay off, as the tests run it, and with its
// own default (chardelay on, which waits for more bytes before it passes a
// read on). A pty does not pace bytes at the line speed, so these are the
// costs of the programs, the kernel and the loopback network; on a real
// line the wire time comes on top.

#include "bench/BenchMain.h"
#include "bench/SampleStats.h"
#include "bus/BusLink.h"
#include "bus/PortRouter.h"
#include "sim/Ser2net.h"
#include "units/UnitScan.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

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

void run(BenchRun& bench, Way way, int32_t baud)
{
    PtyBus pty(scannedBus());
    std::unique_ptr<Ser2net> server;
    if (way != Way::Pty)
        server = std::make_unique<Ser2net>(pty.sim.slavePath(), Ser2net::Options{false, way == Way::Ser2netCharDelay});
    PortRouter ports(pty.ports);
    BusLink link(ports);
    link.setPortName(server ? server->portName() : "COM1");
    link.baudRate = baud;

    link.OtevriPort();
    if (!link.portOpen()) {
        bench.fail("cannot open " + link.portName() + ": " + link.lastOpenError);
        return;
    }
    const int exchanges = 300;
    std::vector<double> ms;
    for (int i = 0; i < exchanges; ++i) {
        const double start = benchNowMs();
        if (link.identify(BusLink::converterAddress).outcome != BusReply::Outcome::Valid) {
            bench.fail(std::string(wayName(way)) + ": exchange " + std::to_string(i) + " failed");
            return;
        }
        ms.push_back(benchNowMs() - start);
    }
    link.ZavriPort();
    const Stats ident = statsOf(ms);

    std::vector<double> scans;
    for (int i = 0; i < 5; ++i) {
        const double start = benchNowMs();
        link.OtevriPort();
        const ScanResult result = scanBus(link, 9);
        link.ZavriPort();
        if (result.end != ScanResult::End::Completed || result.units.size() != 11) {
            bench.fail(std::string(wayName(way)) + ": scan failed: " + result.lineError);
            return;
        }
        scans.push_back(benchNowMs() - start);
    }
    const Stats scan = statsOf(scans);
    std::printf("%-24s %5d Bd  identification median %6.2f ms  mean %6.2f ms  max %6.2f ms  "
                "scan 0-9 and 255 median %7.1f ms\n",
                wayName(way), baud, ident.median, ident.mean, ident.max, scan.median);
}

} // namespace

int main(int argc, char** argv)
{
    BenchRun bench(argc, argv);
    for (int32_t baud : benchBaudRates)
        for (Way way : {Way::Pty, Way::Ser2net, Way::Ser2netCharDelay})
            run(bench, way, baud);
    return bench.exitCode();
}
