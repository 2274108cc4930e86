#include "app/KavorConfig1.h"
#include "bench/StallMeter.h"
#include "bus/PosixSerial.h"
#include "sim/PtySimulator.h"
#include "sim/SimBus.h"
#include "widgets/ListView.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

// Scans ten addresses (0 to 9, then the converter) with three units, through
// the real window, on the simulated bus at wire timing and over a pty with
// the simulator on its far end, and prints the scan's time against its floor
// (1000 ms for each silent address plus the wire time of every byte) and the
// longest stall of the event loop.
namespace {

std::vector<SimDevice> devices()
{
    return {SimDevice::unit(1, "VOQ ", 0x45, 11), SimDevice::unit(4, "ZLK ", 0x10, 12, {0x4A, 0}),
            SimDevice::unit(7, "OXF ", 0x12, 13, {4, 0x90, 6}), SimDevice::converter("KZV ", 14)};
}

// Bytes on the wire for the scan of 0-9 and 255: 9 request bytes for each of
// the eleven addresses, and for each of the four devices that answer the
// 8 reply bytes of its identification plus 2 request and 4 reply bytes of
// its serial number.
constexpr int silentAddresses = 7;
constexpr int wireBytes = 11 * 9 + 4 * (8 + 2 + 4);

void scanOnce(const char* line, PortSystem& ports, int32_t baud, bool withLog = false)
{
    THlavni1 window(ports);
    window.show();
    // The user clicks once the window has appeared: its first paint is not
    // part of the operation.
    QApplication::processEvents();
    if (withLog) {
        // The traffic log's window open beside it, taking every line.
        window.menuZaznamKomunikaceClick();
        QApplication::processEvents();
    }
    window.bus().baudRate = baud;
    window.UpDownAdresa->setPosition(9);

    const StallMeter stall;
    QElapsedTimer clock;
    clock.start();
    window.btnHledatJednotkyClick();
    const qint64 took = clock.elapsed();
    const qint64 longestGap = stall.longestMs();

    const double floorMs = silentAddresses * 1000.0 + wireBytes * SimBus::byteTimeMs(baud);
    std::printf("%-13s %6d Bd  scan %6lld ms  floor %8.1f ms  over floor %7.1f ms  rows %d  longest stall %lld ms\n",
                line, baud, static_cast<long long>(took), floorMs, static_cast<double>(took) - floorMs,
                window.jednotkyView->rowCount(), static_cast<long long>(longestGap));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    setMessageHandler([](MessageIcon, const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
    std::printf("Scan of addresses 0-9 and 255: three units and the converter answer, seven addresses are silent.\n"
                "Floor: 1000 ms for each silent address plus 11 bits of wire time for each of the %d bytes.\n"
                "A pty does not pace bytes at the line speed, so its scans may come in under the floor.\n",
                wireBytes);
    for (int32_t baud : {19200, 2400}) {
        SimBus bus(SimBus::Timing::Wire);
        bus.addPort(3, devices());
        scanOnce("simulated bus", bus, baud);
        PtySimulator pty(devices());
        PosixPortSystem ports([&](const std::string&) { return pty.slavePath(); }, [] { return std::string("COM1"); });
        scanOnce("pty", ports, baud);
        SimBus logged(SimBus::Timing::Wire);
        logged.addPort(3, devices());
        scanOnce("sim + log", logged, baud, true);
    }
    return 0;
}
