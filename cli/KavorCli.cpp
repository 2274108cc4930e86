#include "bus/PortRouter.h"
#include "bus/SystemPorts.h"
#include "cli/CliDispatcher.h"
#include "platform/Console.h"
#include "sim/DemoBus.h"

#include <QCoreApplication>

#include <iostream>
#include <memory>

// kavor-cli: the bus from the command line, on the same core as the window.

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavor-cli"));

    // Ctrl+C only raises a flag: the bus operation in progress sees it at
    // its next wait, ends, and the port is released before the program
    // ends. A second Ctrl+C ends the program at once. The arguments come
    // from QCoreApplication, which takes them as Unicode on Windows too.
    catchInterrupt();
    useUtf8Console();

    // COM names go to the system's ports, rfc2217:// names to the network.
    SystemPorts localPorts;
    PortRouter systemPorts(localPorts);
    std::unique_ptr<SimBus> demoBus;
    // Progress goes to standard error, and only to a terminal.
    const bool terminal = standardErrorIsTerminal();

    CliEnvironment env{
        [&](bool sim) -> PortSystem& {
            if (!sim)
                return systemPorts;
            demoBus = makeDemoBus(SimBus::Timing::Instant);
            return *demoBus;
        },
        std::cout,
        std::cerr,
        nullptr,
        [] { return interruptRequested(); },
    };
    if (terminal)
        env.progress = [](const QString& text) {
            // Written over itself on one line, and wiped when done.
            std::cerr << '\r' << text.toUtf8().constData() << "\033[K" << std::flush;
        };
    return runCli(app.arguments().mid(1), env);
}
