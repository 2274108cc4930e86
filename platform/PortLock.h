#pragma once

#include <functional>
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

// What the taking of a lock found, for the user.
struct PortLockStatus {
    // Another program holds the lock: who, as far as the system tells
    // ("kavor-cli, PID 4711, /run/lock/LCK..ttyUSB0").
    std::string holder;
    // The lock cannot be taken for another reason: what is wrong and what to
    // do, in Czech (a folder or a link where the lock file belongs, a lock
    // file that cannot be written).
    std::string problem;
    // The lock taken is none (no lock folder, or one this user may not write
    // in): why, and what that means, in Czech. The operation may go on.
    std::string warning;
};

// Takes the lock of a device: its path on Linux ("/dev/ttyUSB0", links
// followed), the COM name on Windows. Null when it cannot be taken; status
// then says why (holder or problem). Where no lock can be made at all (no
// lock folder, or one this user may not write in), an empty lock is
// returned and status.warning says so: the port's own exclusive open is then
// all there is. lockDir replaces the lock folder (for tests).
//
// Nothing found in the lock folder is trusted: the lock's name is opened
// without following links and without blocking, and only a regular file of
// a lock's size is read. A lock is judged held while its owner runs (and,
// for this program, while the file is locked); one of a process that no
// longer runs, or of this very process but not locked by it, is stale. A
// stale lock is removed only under a lock on the lock folder, and only while
// it is still the file that was judged, so that two copies of this program
// that meet a stale lock never both take the port.
std::unique_ptr<PortLock> lockSerialDevice(const std::string& device, PortLockStatus& status,
                                           const std::string& lockDir = {});

// The name of a device's lock file: "LCK..ttyUSB0", "LCK..pts_3".
std::string lockFileName(const std::string& devicePath);

// For tests, per thread: called when a stale lock has been judged, and found
// to be still the file judged, just before it is removed; and when the lock folder is found locked by another
// taker (who may be in that window). Empty: nothing is called.
struct PortLockHooks {
    std::function<void()> staleJudged;
    std::function<void()> folderBusy;
};
void setPortLockHooks(PortLockHooks hooks);
