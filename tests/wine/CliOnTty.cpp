// kavor-cli on Linux with one serial port, named as Windows names the port
// of the same bus under Wine, so that the two programs' outputs can be
// compared line for line (scripts/windows-test.sh):
//
//   cli-on-tty COMNAME TTY ARGUMENTS...
//
// The port COMNAME is the tty TTY, the only serial port offered; network
// ports work as in kavor-cli. The arguments are kavor-cli's.

#include "bus/PortRouter.h"
#include "bus/PosixSerial.h"
#include "cli/CliDispatcher.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::cerr << "usage: cli-on-tty COMNAME TTY ARGUMENTS...\n";
        return 2;
    }
    const std::string com = args[1].toStdString();
    const std::string tty = args[2].toStdString();
    PosixPortSystem local([&](const std::string& name) { return name == com ? tty : std::string(); },
                          [&] { return com; });
    // rfc2217:// names go to the network, as in kavor-cli.
    PortRouter ports(local);
    CliEnvironment env{[&](bool) -> PortSystem& { return ports; }, std::cout, std::cerr, nullptr, [] { return false; }};
    return runCli(args.mid(3), env);
}
