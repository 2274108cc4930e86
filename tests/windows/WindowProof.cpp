#include "app/KavorConfig1.h"
#include "app/ProgramTexts.h"
#include "app/QtTranslation.h"
#include "bus/PortRouter.h"
#include "bus/SystemPorts.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModelListView.h"
#include "widgets/StatusPanels.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>

#include <cstdio>

// The real window on the computer's real ports, driven as a user would
// drive it, under Wine (scripts/windows-test.sh):
//
//   window-proof OUT.png HIGHEST_ADDRESS UNIT_ADDRESS
//
// It shows the window, which detects the converter by itself, scans up to
// the highest address, selects the unit at UNIT_ADDRESS, reads it into its
// panel and saves the window as it then is to OUT.png. It prints what the
// window shows at each step; the exit status is 0 when the converter was
// found, the unit listed and its configuration read without an error
// message. First it prints the text of Qt's own Cancel button, which reads
// Czech when Qt's translation was found beside the program.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(programName);
    installQtTranslation(app);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: window-proof OUT.png HIGHEST_ADDRESS UNIT_ADDRESS\n");
        return 2;
    }
    {
        const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        std::printf("qt-cancel: %s\n", buttons.button(QDialogButtonBox::Cancel)->text().toUtf8().constData());
    }
    const QString out = QDir::current().absoluteFilePath(args[1]);
    int errors = 0;
    setMessageHandler([&](MessageIcon icon, const QString& text) {
        if (icon == MessageIcon::Error)
            ++errors;
        std::printf("message: %s\n", text.toUtf8().constData());
    });

    SystemPorts localPorts;
    PortRouter ports(localPorts);
    THlavni1 window(ports);
    window.show();
    // Detection runs from the event loop once the window is shown, and
    // lets the window process its messages while it waits.
    QApplication::processEvents();
    const QString converter = window.StatusBar1->panelText(0);
    const QString port = QString::fromStdString(window.bus().portName());
    std::printf("converter: %s on %s\n", converter.trimmed().toUtf8().constData(), port.toUtf8().constData());

    window.UpDownAdresa->setPosition(args[2].toInt());
    window.btnHledatJednotkyClick();
    int unitRow = -1;
    for (int row = 0; row < window.jednotkyView->rowCount(); ++row) {
        std::printf("unit: %s %s %s %s\n", window.jednotkyView->caption(row).toUtf8().constData(),
                    window.jednotkyView->subItem(row, 0).toUtf8().constData(),
                    window.jednotkyView->subItem(row, 1).toUtf8().constData(),
                    window.jednotkyView->subItem(row, 2).toUtf8().constData());
        if (window.jednotkyView->caption(row).toInt() == args[3].toInt())
            unitRow = row;
    }
    QString panel;
    if (unitRow >= 0) {
        window.jednotkyView->selectRow(unitRow);
        window.vyberJednotkyView();
        window.btnCteniClick();
        for (QGroupBox* box : {window.boxVoqa, window.boxVoqi, window.boxZelk, window.boxKr06, window.boxOxf})
            if (box->isVisible())
                panel = box->objectName();
    }
    std::printf("panel: %s\n", panel.isEmpty() ? "none" : panel.toUtf8().constData());
    std::printf("status: %s\n", window.StatusBar1->panelText(1).toUtf8().constData());
    QApplication::processEvents();
    const bool saved = window.grab().save(out);
    if (!saved)
        std::printf("cannot write %s\n", out.toUtf8().constData());
    std::fflush(stdout);
    return saved && !port.isEmpty() && unitRow >= 0 && !panel.isEmpty() && errors == 0 ? 0 : 1;
}
