// A real ser2net on 127.0.0.1 in front of a tty, for the network line of
// kavor-cli under Wine (scripts/windows-test.sh):
//
//   ser2net-host TTY
//
// Prints "port <TCP port>" once ser2net listens, then keeps it until it is
// ended with SIGTERM or SIGINT.

#include "sim/Ser2net.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ser2net-host TTY\n");
        return 2;
    }
    // The signals that end it are taken by sigwait below.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    try {
        Ser2net server(argv[1]);
        std::printf("port %u\n", static_cast<unsigned>(server.port()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&ending, &signal);
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
