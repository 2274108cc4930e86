#pragma once

#include "sim/TtyTrace.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

// A real ser2net on 127.0.0.1 in front of a tty (the bus simulator's pty),
// for the tests and benchmarks of the network line. It runs in the
// foreground (-n), without UUCP locks (-u), with its pid file (-P) and its
// YAML configuration in a temporary folder of its own, on a free port,
// accepting "telnet(rfc2217),tcp(nodelay)" with chardelay off. Traced, it
// runs under strace, which records its writes and ioctls on the tty.
//
// The constructor throws std::runtime_error, with the reason, when ser2net
// (or strace) is missing or does not come up: a test that needs it fails.
class Ser2net {
public:
    struct Options {
        bool traced = false;
        bool charDelay = false; // ser2net's own default is on
    };

    Ser2net(const std::string& ttyPath, Options options);
    explicit Ser2net(const std::string& ttyPath) : Ser2net(ttyPath, Options{}) {}
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    uint16_t port() const { return port_; }
    // "rfc2217://127.0.0.1:PORT"
    std::string portName() const;

    // Ends ser2net (SIGTERM) and waits for it and for strace.
    void stop();
    // Ends ser2net at once (SIGKILL): its connections drop.
    void kill();

    // Every byte written to the tty, in order, from the trace; only when
    // traced, after stop().
    std::vector<TtyByte> ttyWrites() const;

private:
    int serverPid() const;
    void end(int signal);

    QTemporaryDir folder_;
    QProcess process_;
    uint16_t port_ = 0;
    bool traced_ = false;
};
