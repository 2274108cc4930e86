#include "app/KavorConfig1.h"
#include "bench/BenchMain.h"
#include "bench/StallMeter.h"
#include "sim/SimBus.h"
#include "widgets/ModelListView.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

// Reads and writes the configuration of a VOQI unit (firmware 1.5.0: the
// longest reply and a seven-byte write request) through the real window, on
// the simulated bus at wire timing and over a pty with the simulator on its
// far end, and prints the mean time of each against the wire time of the
// read or write request and its reply (the identification before each, and
// a write's read back, are not counted there) and the longest stall of the
// event loop over all repetitions.
namespace {

constexpr int repetitions = 10;
// Address and command, then acknowledgement, C1, C2 and checksum.
constexpr int readBytes = 2 + 4;
// Address and seven request bytes, then acknowledgement and status.
constexpr int writeBytes = 8 + 2;

std::vector<SimDevice> devices()
{
    return {SimDevice::unit(2, "VQI ", 0x15, 20077, {0x35, 0x01}), SimDevice::converter("KZV ", 14)};
}

// Runs the operation repeatedly, measuring its mean time and the longest
// time the window could not react.
void measure(const char* line, const char* what, int32_t baud, int bytes, const std::function<void()>& operation)
{
    const StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < repetitions; ++i)
        operation();
    const double meanMs = static_cast<double>(clock.elapsed()) / repetitions;
    const qint64 longestGap = stall.longestMs();
    std::printf("%-13s %6d Bd  %-5s  mean %7.1f ms  wire %6.1f ms  longest stall %lld ms\n", line, baud, what, meanMs,
                bytes * SimBus::byteTimeMs(baud), static_cast<long long>(longestGap));
}

void run(const char* line, PortSystem& ports, int32_t baud)
{
    const std::unique_ptr<THlavni1> shown = shownWindow(ports, baud);
    THlavni1& window = *shown;
    window.addUnitRow(ListedUnit::of(
        Unit::fromTexts(2, QStringLiteral("VOQI"), QStringLiteral("1.5.0"), QStringLiteral("20420077"))));
    window.jednotkyView->selectRow(0);
    window.vyberJednotkyView();
    // The first read paints the panel for the first time; that is no wait
    // on the bus, so it is left out.
    window.btnCteniClick();
    measure(line, "read", baud, readBytes, [&] { window.btnCteniClick(); });
    measure(line, "write", baud, writeBytes, [&] { window.btnZapisClick(); });
}

} // namespace

int main(int argc, char** argv)
{
    BenchRun bench(argc, argv);
    std::printf("Read and write of a VOQI unit, %d times each; wire time: 11 bits for each byte sent and received.\n"
                "A pty does not pace bytes at the line speed, so it comes in under the wire time.\n",
                repetitions);
    for (int32_t baud : benchBaudRates) {
        SimBus bus(SimBus::Timing::Wire);
        bus.addPort(3, devices());
        run("simulated bus", bus, baud);
        PtyBus pty(devices());
        run("pty", pty.ports, baud);
    }
    return bench.exitCode();
}
