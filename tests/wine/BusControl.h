#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The control connection to pty-bus-host, the simulated bus on the Linux
// side: what the simulator saw of the line, asked over loopback TCP.
class BusControl {
public:
    BusControl();
    ~BusControl();
    BusControl(const BusControl&) = delete;
    BusControl& operator=(const BusControl&) = delete;

    bool connect(int port);
    // One command, one line of reply without its line break; empty when the
    // connection failed.
    std::string ask(const std::string& command);

    // "mark 2400", "space 19200": the parity and speed the slave has now.
    std::string line() { return ask("line"); }
    // Every byte the program sent since the simulator started.
    std::vector<uint8_t> received();
    int pending() { return std::stoi("0" + ask("pending")); }
    void putOnInput(const std::vector<uint8_t>& bytes);

private:
    uintptr_t socket_;
    std::string buffered_;
};
