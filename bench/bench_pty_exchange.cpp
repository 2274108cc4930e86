// Cost of the serial line code over a real kernel tty (a pty whose far end
// simulates the bus): the close and reopen inside every exchange, and a whole
// identification exchange with the converter.
//
// A pty moves bytes as fast as the kernel copies them; it does not pace them
// at the line speed. The figures are therefore the program's and the
// kernel's own cost; on a real line the wire time printed next to them comes
// on top.

#include "bench/BenchMain.h"
#include "bench/SampleStats.h"
#include "bus/BusLink.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double nowUs()
{
    return benchNowMs() * 1000.0;
}

void runAt(BenchRun& bench, int32_t baud)
{
    PtyBus pty({SimDevice::converter()});
    BusLink link(pty.ports);
    link.setPortName("COM1");
    link.baudRate = baud;

    link.OtevriPort();
    if (!link.portOpen()) {
        bench.fail("cannot open " + pty.sim.slavePath());
        return;
    }
    link.blockSerial->setLine(baud, Parity::Space);

    // (a) Close and reopen with the line set again, as inside every exchange.
    const int reopens = 2000;
    std::vector<double> reopenUs;
    reopenUs.reserve(reopens);
    for (int i = 0; i < reopens; ++i) {
        const double t0 = nowUs();
        link.ZavriPort();
        link.OtevriPort();
        if (!link.portOpen()) {
            bench.fail("reopen " + std::to_string(i) + " failed");
            return;
        }
        link.blockSerial->setLine(baud, Parity::Space);
        reopenUs.push_back(nowUs() - t0);
    }

    // (b) Identification exchanges with the converter at 255.
    const int exchanges = 500;
    std::vector<double> exchangeUs;
    exchangeUs.reserve(exchanges);
    int valid = 0;
    for (int i = 0; i < exchanges; ++i) {
        const double t0 = nowUs();
        const BusReply reply = link.identify(BusLink::converterAddress);
        exchangeUs.push_back(nowUs() - t0);
        if (reply.valid())
            ++valid;
    }
    link.ZavriPort();

    // Request: address + 8 data bytes; reply: acknowledgement + 7 body bytes.
    const int wireBytes = 1 + static_cast<int>(BusLink::identificationRequest.size()) + 1
                        + BusLink::identificationBodyLength;
    const double wireMs = wireBytes * 11.0 * 1000.0 / baud;

    const Stats r = statsOf(reopenUs);
    const Stats e = statsOf(exchangeUs);
    std::printf("%d Bd\n", baud);
    std::printf("  close + reopen + set line   mean %7.1f us  median %7.1f us  max %8.1f us  (%d runs)\n", r.mean,
                r.median, r.max, reopens);
    std::printf("  identification exchange    mean %7.1f us  median %7.1f us  max %8.1f us  (%d runs, %d valid)\n",
                e.mean, e.median, e.max, exchanges, valid);
    std::printf("  wire time of its %d bytes at 11 bits: %.2f ms; pty exchange is %.1f %% of it\n", wireBytes, wireMs,
                100.0 * e.mean / 1000.0 / wireMs);
    bench.check(valid == exchanges, "an identification exchange failed");
}

} // namespace

int main(int argc, char** argv)
{
    BenchRun bench(argc, argv);
    std::printf("Serial line over a pty (the far end simulates a KZV converter at address 255).\n");
    std::printf("A pty does not pace bytes at the line speed: the times below are software and kernel\n");
    std::printf("cost only; on a real line the wire time comes on top.\n\n");
    for (int32_t baud : benchBaudRates) {
        runAt(bench, baud);
        std::printf("\n");
    }
    return bench.exitCode();
}
