#include "app/KavorConfig1.h"
#include "bus/PortRouter.h"
#include "bus/PosixSerial.h"

#include <QApplication>

// Kavor Config on the computer's real serial ports.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavor Config"));
    // The installed menu entry's name (set by the build), by which the
    // desktop ties the window to that entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KAVOR_APP_ID));
    // COM names go to the computer's ports, rfc2217:// names to the network.
    PosixPortSystem localPorts;
    PortRouter ports(localPorts);
    THlavni1 window(ports);
    window.show();
    return app.exec();
}
