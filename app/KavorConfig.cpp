#include "app/KavorConfig1.h"
#include "app/ProgramTexts.h"
#include "app/QtTranslation.h"
#include "bus/PortRouter.h"
#include "bus/SystemPorts.h"
#include "platform/Console.h"

#include "KavorVersion.h"

#include <QApplication>

#include <cstring>
#include <iostream>

namespace {

const char* const helpText = "Použití: kavor-config [--version | --help]\n"
                             "\n"
                             "Okno programu Kavor Config: najde převodník sběrnice, vyhledá na sběrnici\n"
                             "jednotky a čte a zapisuje jejich konfiguraci. Nastavení a seznam jednotek\n"
                             "má v adresáři Files pracovního adresáře (Files/_config.ini, Files/Jednotky.dat).\n"
                             "\n"
                             "  --version   verze programu\n"
                             "  -h, --help  tato nápověda\n"
                             "\n"
                             "Totéž z příkazového řádku: kavor-cli (man kavor-cli).\n";

} // namespace

// Kavor Config on the computer's real serial ports.
int main(int argc, char** argv)
{
    // Answered before QApplication starts, which needs a display: these two
    // need none and open no window. On Windows they go to the console the
    // program was started from.
    for (int i = 1; i < argc; ++i) {
        const bool version = std::strcmp(argv[i], "--version") == 0;
        const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        if (version || help)
            useParentConsole();
        if (version) {
            std::cout << "kavor-config " KAVOR_VERSION "\n";
            return 0;
        }
        if (help) {
            std::cout << helpText;
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(programName);
    installQtTranslation(app);
    // The installed menu entry's name (set by the build), by which the
    // desktop ties the window to that entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KAVOR_APP_ID));
    // COM names go to the computer's ports, rfc2217:// names to the network.
    SystemPorts localPorts;
    PortRouter ports(localPorts);
    THlavni1 window(ports);
    window.show();
    return app.exec();
}
