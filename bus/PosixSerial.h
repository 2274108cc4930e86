#pragma once

#include "bus/SerialBackend.h"

#include <termios.h>

#include <functional>
#include <string>
#include <vector>

// COM names on Linux.
//
// A port is named "COM" and its number (see PortNames.h). The serial devices
// of a Linux system get their COM numbers by a fixed rule, so that a device
// keeps its number whatever else is plugged in:
//
//   /dev/ttyS<n>    n = 0..19   ->  COM<n + 1>    COM1  .. COM20
//   /dev/ttyUSB<n>  n = 0..29   ->  COM<n + 21>   COM21 .. COM50
//   /dev/ttyACM<n>  n = 0..29   ->  COM<n + 51>   COM51 .. COM80
//
// Other devices (ttyAMA, rfcomm, ...) and numbers outside these ranges have
// no COM name and are never offered. A device number is written without
// leading zeros ("ttyUSB01" is not a device name).

// The COM number of a device, given as "ttyUSB0" or "/dev/ttyUSB0"; -1 when
// the rule gives it none.
int comNumberForDevice(const std::string& deviceName);
// The device path of a COM number, "/dev/ttyUSB0" for 21; empty when the
// number is not mapped.
std::string deviceForComNumber(int com);
// The device path of a COM name, "/dev/ttyUSB0" for "COM21"; empty when the
// name is not "COM" followed by a mapped number.
std::string deviceForComName(const std::string& comName);
// The port list for a set of device names: the mapped ones as "COM<n>",
// in ascending COM number, separated by commas.
std::string comListForDevices(const std::vector<std::string>& deviceNames);

// What the line's settings, read back after setting them, say: taken; mark
// and space parity dropped by the driver (CMSPAR gone); or something else
// not taken. A pty keeps CMSPAR but clears PARENB: that is no failure there.
enum class LineCheck { Taken, NoMarkSpace, NotTaken };
LineCheck checkLineSettings(const termios& now, speed_t speed, Parity parity, bool pty);

// A serial line of the system, driven through termios.
//
// Opening takes the port exclusively, sets raw 8-bit mode with the receiver
// on, modem status lines ignored and no flow control, raises DTR and RTS and
// discards whatever was received before. Parity is mark or space (the ninth
// bit of the bus frame); received bytes are never checked against it. A
// send returns once the byte has left the UART. A hang-up (the device was
// unplugged, or the far end of a pty closed) makes waitByte report Failed at
// once instead of waiting out its time. Closing drops DTR and RTS, discards
// what is pending and closes the descriptor; no earlier settings are put
// back. On a pty only the input side is ever flushed (see flushQueues).
class PosixSerialLine : public SerialBackend {
public:
    // Turns a COM name into the device path to open; empty when there is
    // none. The default is deviceForComName.
    using NameMapper = std::function<std::string(const std::string& comName)>;

    explicit PosixSerialLine(NameMapper mapper = deviceForComName);
    ~PosixSerialLine() override;
    PosixSerialLine(const PosixSerialLine&) = delete;
    PosixSerialLine& operator=(const PosixSerialLine&) = delete;

    bool configure(int32_t baud, Parity parity) override;
    bool send(uint8_t byte) override;
    Wait waitByte(uint8_t& byte, int maxMs) override;
    bool purge() override;
    void close() override;

    bool isOpen() const { return fd_ >= 0; }
    // The device path of the last open, successful or not.
    const std::string& devicePath() const { return path_; }

protected:
    bool openPort(const PortName& port) override;

private:
    int flushQueues() const;

    NameMapper mapper_;
    int fd_ = -1;
    bool pty_ = false; // the device is the slave of a pseudo-terminal
    int32_t baud_ = 0;
    Parity parity_ = Parity::Space;
    std::string path_;
};

// The system's serial ports under the COM rule above.
class PosixPortSystem : public PortSystem {
public:
    using Lister = std::function<std::string()>;

    // Real devices, named by the COM rule.
    PosixPortSystem();
    // A custom naming and list, so that tests can put "COM1" on a pty.
    PosixPortSystem(PosixSerialLine::NameMapper mapper, Lister lister);

    std::string portList() override;
    std::unique_ptr<SerialBackend> newLine() override;
    // The device path, the adapter's name from /dev/serial/by-id or, failing
    // that, the vendor and product the system reports, and the device's group.
    Device describe(const std::string& portName) override;
    // The UUCP lock file of the device behind the name.
    std::unique_ptr<PortLock> lock(const std::string& portName, PortLockStatus& status) override;
    // The folder of the lock files in place of the system's (for tests).
    void setLockFolder(std::string folder) { lockFolder_ = std::move(folder); }

    // The serial devices present on the system, as a port list.
    static std::string systemPortList();

private:
    PosixSerialLine::NameMapper mapper_;
    Lister lister_;
    std::string lockFolder_;
};
