#pragma once

#include "bus/SerialBackend.h"

// The serial ports of the machine together with network ports: a line opened
// with an "rfc2217://HOST:PORT" name goes to that network device server,
// every other name to the system's own ports. The port list is the system's;
// the network ports are the ones the user lists, and no other host is ever
// contacted.
class PortRouter : public PortSystem {
public:
    explicit PortRouter(PortSystem& local) : local_(local) {}
    std::string portList() override { return local_.portList(); }
    std::unique_ptr<SerialBackend> newLine() override;
    // A network port has no device on this machine to describe.
    Device describe(const std::string& portName) override;
    // Only a COM port has a lock on this machine.
    std::unique_ptr<PortLock> lock(const std::string& portName, PortLockStatus& status) override;

private:
    PortSystem& local_;
};
