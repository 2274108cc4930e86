#include "app/KavorConfig1.h"
#include "app/ListView.h"
#include "app/MessageBoxes.h"
#include "sim/DemoBus.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>

// Renders the demo's main window to a PNG, without a display when run with
// QT_QPA_PLATFORM=offscreen:
//   kavor-config-shot OUT.png [HIGHEST_ADDRESS [ROW [read]]]
// With a highest address it first scans the simulated bus up to it; with a
// row it then clicks that row of the list, and with "read" reads the unit's
// configuration into its panel. It runs
// in a fresh temporary working directory, so it leaves no files behind.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [HIGHEST_ADDRESS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavor Config"));
    const QString out = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    setMessageHandler([](MessageIcon, const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });

    auto bus = makeDemoBus(SimBus::Timing::Instant);
    THlavni1 window(*bus);
    window.show();
    if (argc > 2) {
        window.UpDownAdresa->setPosition(QString::fromLocal8Bit(argv[2]).toInt());
        window.btnHledatJednotkyClick();
    }
    if (argc > 3) {
        window.jednotkyView->selectRow(QString::fromLocal8Bit(argv[3]).toInt());
        window.vyberJednotkyView();
    }
    if (argc > 4 && QString::fromLocal8Bit(argv[4]) == QLatin1String("read"))
        window.btnCteniClick();
    QApplication::processEvents();
    if (!window.grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
