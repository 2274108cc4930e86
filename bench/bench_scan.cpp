#include "app/KavorConfig1.h"
#include "app/TrafficLogWindow.h"
#include "bench/BenchMain.h"
#include "bench/SampleStats.h"
#include "bench/StallMeter.h"
#include "bus/Traffic.h"
#include "sim/SimBus.h"
#include "widgets/ModelListView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

// Scans ten addresses (0 to 9, then the converter) with three units, through
// the real window, on the simulated bus at wire timing and over a pty with
// the simulator on its far end, and prints the scan's time against its floor
// (1000 ms for each silent address plus the wire time of every byte), the
// longest stall of the event loop, and the processor time of the longest
// turn the window took (what the window itself did then, which a busy
// machine does not stretch). Then it opens the traffic log's window on a
// short and on a full log, and prints how long that takes to the first paint
// and what taking new lines costs it.
namespace {

std::vector<SimDevice> devices()
{
    return {SimDevice::unit(1, "VOQ ", 0x45, 11), SimDevice::unit(4, "ZLK ", 0x10, 12, {0x4A, 0}),
            SimDevice::unit(7, "OXF ", 0x12, 13, {4, 0x90, 6}), SimDevice::converter("KZV ", 14)};
}

// Bytes on the wire for the scan of 0-9 and 255: 9 request bytes for each of
// the eleven addresses, and for each of the four devices that answer the
// 8 reply bytes of its identification, the identification twice more to
// confirm it (9 + 8 each), plus 2 request and 4 reply bytes of its serial
// number. The floor's receive times are the seven silent addresses' and the
// watch for late replies after the last address.
constexpr int silentAddresses = 7;
constexpr int receiveTimes = silentAddresses + 1;
constexpr int wireBytes = 11 * 9 + 4 * (8 + 2 * (9 + 8) + 2 + 4);

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void scanOnce(BenchRun& run, const char* line, PortSystem& ports, int32_t baud, bool withLog = false)
{
    const std::unique_ptr<THlavni1> shown = shownWindow(ports, baud);
    THlavni1& window = *shown;
    if (withLog) {
        // The traffic log's window open beside it, taking every line.
        window.menuZaznamKomunikaceClick();
        QApplication::processEvents();
    }
    window.UpDownAdresa->setPosition(9);
    // Every turn the scan gives the window, timed in processor time.
    double longestTurnMs = 0;
    const std::function<void()> pump = window.bus().turn();
    window.bus().setTurn([&] {
        const double start = threadCpuMs();
        pump();
        longestTurnMs = std::max(longestTurnMs, threadCpuMs() - start);
    });

    const StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    window.btnHledatJednotkyClick();
    const qint64 took = clock.elapsed();
    const qint64 longestGap = stall.longestMs();

    const double floorMs = receiveTimes * 1000.0 + wireBytes * SimBus::byteTimeMs(baud);
    std::printf("%-13s %6d Bd  scan %6lld ms  floor %8.1f ms  over floor %7.1f ms  rows %d  longest stall %3lld ms"
                "  longest turn %4.1f ms\n",
                line, baud, static_cast<long long>(took), floorMs, static_cast<double>(took) - floorMs,
                window.jednotkyView->rowCount(), static_cast<long long>(longestGap), longestTurnMs);
    // Every device answers, the converter among them.
    run.check(window.jednotkyView->rowCount() == static_cast<int>(devices().size()),
              std::string(line) + ": the scan did not list every device");
}

// The traffic log's window opened on a log of the given lines (100000: all
// it keeps), then the processor time of taking new lines and painting them,
// as the window does a few times a second while the bus is busy (on a full
// log, as many old lines go): 15 and 150 lines a turn, 40 turns each.
void openLog(size_t lines)
{
    SimBus bus(SimBus::Timing::Instant);
    const std::unique_ptr<THlavni1> shown = shownWindow(bus, 19200);
    THlavni1& window = *shown;
    const TrafficEvent reply{
        TrafficEvent::Kind::Reply,    "COM3", 19200, {0xFC, 0xAA, 0x4B, 0x52, 0x36, 0x42, 0x29, 0x18},
        TrafficEvent::Outcome::Valid, {}};
    window.trafficLog().clear();
    while (window.trafficLog().size() < lines)
        window.trafficLog().add(reply);
    QElapsedTimer clock;
    clock.start();
    window.menuZaznamKomunikaceClick();
    QApplication::processEvents();
    const qint64 opened = clock.elapsed();

    std::printf("traffic log's window on %6zu lines  opened %4lld ms\n", lines, static_cast<long long>(opened));
    for (int perTurn : {15, 150}) {
        std::vector<double> samples;
        for (int i = 0; i < 40; ++i) {
            for (int k = 0; k < perTurn; ++k)
                window.trafficLog().add(reply);
            const double start = threadCpuMs();
            window.trafficLogWindow->refresh();
            QApplication::processEvents();
            samples.push_back(threadCpuMs() - start);
        }
        const Stats taken = statsOf(samples);
        std::printf("    %3d new lines a turn: mean %4.2f ms  median %4.2f ms  largest %4.2f ms\n", perTurn, taken.mean,
                    taken.median, taken.max);
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchRun run(argc, argv);
    // --log: the traffic log's window alone.
    const bool logOnly = argc > 1 && std::strcmp(argv[1], "--log") == 0;
    if (logOnly) {
        openLog(100);
        openLog(100000);
        return run.exitCode();
    }
    std::printf(
        "Scan of addresses 0-9 and 255: three units and the converter answer, seven addresses are silent.\n"
        "Floor: 1000 ms for each silent address and for the watch after the last one, plus 11 bits of wire time "
        "for each of the %d bytes.\n"
        "A pty does not pace bytes at the line speed, so its scans may come in under the floor.\n",
        wireBytes);
    for (int32_t baud : benchBaudRates) {
        SimBus bus(SimBus::Timing::Wire);
        bus.addPort(3, devices());
        scanOnce(run, "simulated bus", bus, baud);
        PtyBus pty(devices());
        scanOnce(run, "pty", pty.ports, baud);
        SimBus logged(SimBus::Timing::Wire);
        logged.addPort(3, devices());
        scanOnce(run, "sim + log", logged, baud, true);
    }
    openLog(100);
    openLog(100000);
    return run.exitCode();
}
