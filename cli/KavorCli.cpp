#include "bus/PortRouter.h"
#include "bus/PosixSerial.h"
#include "cli/CliCommands.h"
#include "sim/DemoBus.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>
#include <memory>
#include <unistd.h>

// kavor-cli: the bus from the command line, on the same core as the window.

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

void onInterrupt(int)
{
    interruptRequested = 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavor-cli"));

    // Ctrl+C only raises a flag: the bus operation in progress sees it at
    // its next wait, ends, and the port is released before the program
    // ends. A second Ctrl+C ends the program at once.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);

    // COM names go to the system's ports, rfc2217:// names to the network.
    PosixPortSystem localPorts;
    PortRouter systemPorts(localPorts);
    std::unique_ptr<SimBus> demoBus;
    // Progress goes to standard error, and only to a terminal.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;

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
        [] { return interruptRequested != 0; },
    };
    if (terminal)
        env.progress = [](const QString& text) {
            // Written over itself on one line, and wiped when done.
            std::cerr << '\r' << text.toUtf8().constData() << "\033[K" << std::flush;
        };
    return runCli(app.arguments().mid(1), env);
}
