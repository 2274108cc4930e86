#include "app/KavorConfig1.h"
#include "app/ListView.h"
#include "app/MessageBoxes.h"
#include "sim/SimBus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// Scans a simulated bus of ten addresses (0 to 9, then the converter) with
// three units at real wire timing, through the real window, and prints the
// scan's time against its floor (1000 ms for each silent address plus the
// wire time of every byte) and the longest stall of the event loop.
namespace {

void scanOnce(int32_t baud)
{
    SimBus bus(SimBus::Timing::Wire);
    bus.addPort(3, {SimDevice::unit(1, "VOQ ", 0x45, 11), SimDevice::unit(4, "ZLK ", 0x10, 12, {0x4A, 0}),
                    SimDevice::unit(7, "OXF ", 0x12, 13, {4, 0x90, 6}), SimDevice::converter("KZV ", 14)});
    THlavni1 window(bus);
    window.show();
    window.bus().baudRate = baud;
    window.UpDownAdresa->setPosition(9);
    bus.clearEvents();

    // A timer that should fire every 5 ms; the longest gap between its ticks
    // is the longest time the window could not react.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start();
    sinceTick.start();

    QElapsedTimer clock;
    clock.start();
    window.btnHledatJednotkyClick();
    const qint64 took = clock.elapsed();
    ticker.stop();

    const int silent = 11 - 4;
    const int sent = bus.countEvents(SimBus::Event::Kind::Byte);
    // Replies: 8 bytes to an identification and 4 to a serial-number request
    // from each of the four devices that answer.
    const int received = 4 * (8 + 4);
    const double floorMs = silent * 1000.0 + (sent + received) * SimBus::byteTimeMs(baud);
    std::printf("%6d Bd  scan %6lld ms  floor %8.1f ms  overhead %6.1f ms  rows %d  longest event-loop stall %lld ms\n",
                baud, static_cast<long long>(took), floorMs, static_cast<double>(took) - floorMs,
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
    std::printf("Simulated bus, wire timing. Addresses 0-9 and 255: three units and the converter answer, "
                "seven addresses are silent.\n");
    scanOnce(19200);
    scanOnce(2400);
    return 0;
}
