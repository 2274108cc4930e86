#include "app/KavorConfig1.h"
#include "app/TrafficLogWindow.h"
#include "sim/DemoBus.h"
#include "tools/DarkPalette.h"
#include "widgets/ListView.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QPixmap>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>

// Renders the demo's main window to a PNG, without a display when run with
// QT_QPA_PLATFORM=offscreen:
//   kavor-config-shot [--dark] OUT.png [HIGHEST_ADDRESS [ROW [read]]]
// With --dark it renders the window in the Fusion style with a dark palette,
// as a desktop with a dark theme shows it.
// With a highest address it first scans the simulated bus up to it; with a
// row it then clicks that row of the list, and with "read" reads the unit's
// configuration into its panel. The traffic log's window, with what all
// that sent and received, goes to OUT-log.png beside it. It runs in a fresh
// temporary working directory, so it leaves no files behind.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The arguments after the program's name, Qt's own taken out.
    QStringList args = QApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--dark")) {
        args.removeFirst();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: kavor-config-shot [--dark] OUT.png [HIGHEST_ADDRESS [ROW [read]]]\n");
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Kavor Config"));
    const QString out = QDir::current().absoluteFilePath(args[0]);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    setMessageHandler([](MessageIcon, const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });

    auto bus = makeDemoBus(SimBus::Timing::Instant);
    THlavni1 window(*bus);
    window.show();
    // Converter detection runs from the event loop once the window is shown.
    QApplication::processEvents();
    if (args.size() > 1) {
        window.UpDownAdresa->setPosition(args[1].toInt());
        window.btnHledatJednotkyClick();
    }
    if (args.size() > 2) {
        window.jednotkyView->selectRow(args[2].toInt());
        window.vyberJednotkyView();
    }
    if (args.size() > 3 && args[3] == QLatin1String("read"))
        window.btnCteniClick();
    QApplication::processEvents();
    if (!window.grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    window.menuZaznamKomunikaceClick();
    QApplication::processEvents();
    QString logOut = out;
    logOut.insert(logOut.endsWith(QLatin1String(".png")) ? logOut.size() - 4 : logOut.size(), QLatin1String("-log"));
    if (!window.trafficLogWindow->grab().save(logOut)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(logOut));
        return 1;
    }
    return 0;
}
