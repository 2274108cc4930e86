#pragma once

#include <memory>
#include <string>

// The hold of one program on a serial port for a whole bus operation. The
// port itself is closed and opened again inside every exchange, so the
// port's own exclusive open cannot keep another program off the line in
// between: this lock can, for every program that honours it. Releasing it
// (destroying it) lets the next one in.
//
// On Linux it is the UUCP lock file that serial programs (minicom, cu,
// picocom, Qt Serial Port) take: "LCK..ttyUSB0" in /run/lock (or
// /var/lock), holding the owner's process number as ten ASCII digits. A
// file whose owner is no longer running is stale and is taken over. On
// Windows it is a named mutex, which every copy of this program takes.
class PortLock {
public:
    virtual ~PortLock() = default;
};

// Takes the lock of a device: its path on Linux ("/dev/ttyUSB0", links
// followed), the COM name on Windows. Null when another program holds it;
// holder then says who, as far as the system tells ("kavor-cli, PID 4711,
// /run/lock/LCK..ttyUSB0"). Where no lock can be made at all (no lock folder
// this user may write), an empty lock is returned: the port's own exclusive
// open is then all there is. lockDir replaces the lock folder (for tests).
std::unique_ptr<PortLock> lockSerialDevice(const std::string& device, std::string& holder,
                                           const std::string& lockDir = {});

// The name of a device's lock file: "LCK..ttyUSB0", "LCK..pts_3".
std::string lockFileName(const std::string& devicePath);
