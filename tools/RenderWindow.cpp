#include "app/KavorConfig1.h"
#include "app/NetworkConvertersDialog.h"
#include "app/ProgramTexts.h"
#include "app/QtTranslation.h"
#include "app/TrafficLogWindow.h"
#include "sim/DemoBus.h"
#include "tools/DarkPalette.h"
#include "widgets/Dialogs.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModelListView.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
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
// that sent and received, goes to OUT-log.png beside it, and the dialog
// "Síťové převodníky" with two converters and a refused entry to
// OUT-network.png. It runs in a fresh
// temporary working directory, so it leaves no files behind.
//
//   kavor-config-shot --site DIR
// backs the demo installation up, changes three of its units (one setting,
// a replaced unit, another type at an address), and writes into DIR the
// restore dialog as restore-dialog.png and the installation report of the
// backup as report.pdf.
static int renderSite(THlavni1& window, SimBus& bus, const QString& dir)
{
    window.UpDownAdresa->setPosition(15);
    window.btnHledatJednotkyClick();
    const QString site = QDir::current().filePath(QStringLiteral("stavba.json"));
    QStringList files{site, site, site, QDir(dir).filePath(QStringLiteral("report.pdf"))};
    bool grabbed = false;
    DialogHandlers handlers;
    handlers.chooseFile = [&](const QString&, const QString&, bool) {
        return files.isEmpty() ? QString() : files.takeFirst();
    };
    handlers.confirm = [&](QDialog& dialog) {
        dialog.show();
        QApplication::processEvents();
        grabbed = dialog.grab().save(QDir(dir).filePath(QStringLiteral("restore-dialog.png")));
        return false;
    };
    handlers.ask = [](const QString&) { return false; };
    setDialogHandlers(handlers);
    window.menuZalohovatClick();
    bus.device(3, 1)->config = {0xDC};
    bus.device(3, 2)->serial = 29999;
    bus.device(3, 2)->config = {0x13, 0x00};
    SimDevice& zelk = *bus.device(3, 3);
    zelk.ident = "KR6 ";
    zelk.firmware = 0x31;
    zelk.config = {0x1B};
    window.menuObnovitZeZalohyClick();
    window.menuProtokolClick();
    setDialogHandlers({});
    return grabbed && QFile::exists(QDir(dir).filePath(QStringLiteral("report.pdf"))) ? 0 : 1;
}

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
        std::fprintf(stderr, "usage: kavor-config-shot [--dark] OUT.png [HIGHEST_ADDRESS [ROW [read]]]\n"
                             "       kavor-config-shot --site DIR\n");
        return 2;
    }
    QApplication::setApplicationName(programName);
    installQtTranslation(app);
    const QString out = QDir::current().absoluteFilePath(args[0]);
    const bool site = args[0] == QLatin1String("--site") && args.size() > 1;
    const QString siteDir = site ? QDir::current().absoluteFilePath(args[1]) : QString();
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    setMessageHandler(
        [](MessageIcon, const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });

    auto bus = makeDemoBus(SimBus::Timing::Instant);
    THlavni1 window(*bus);
    window.show();
    // Converter detection runs from the event loop once the window is shown.
    QApplication::processEvents();
    if (site)
        return renderSite(window, *bus, siteDir);
    if (args.size() > 1) {
        // As the arrows set it: the address field shows it too.
        window.UpDownAdresa->setPosition(args[1].toInt());
        window.UpDownAdresaClick(UpDown::Button::Up);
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
    // The other windows beside it: OUT-log.png, OUT-network.png.
    auto save = [&](QWidget& widget, const QString& suffix) {
        QString path = out;
        path.insert(path.endsWith(QLatin1String(".png")) ? path.size() - 4 : path.size(), suffix);
        if (widget.grab().save(path))
            return true;
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    };
    window.menuZaznamKomunikaceClick();
    QApplication::processEvents();
    if (!save(*window.trafficLogWindow, QStringLiteral("-log")))
        return 1;
    NetworkConvertersDialog network(
        NetworkConverterList{
            {QStringLiteral("rfc2217://192.168.1.20:2001"), QStringLiteral("rfc2217://stoupacka-b.local:4001")}, {}},
        &window);
    network.editPrevodnik->setText(QStringLiteral("192.168.1.21"));
    network.btnPridatClick();
    network.show();
    QApplication::processEvents();
    return save(network, QStringLiteral("-network")) ? 0 : 1;
}
