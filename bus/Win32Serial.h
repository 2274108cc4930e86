#pragma once

#include "bus/SerialBackend.h"

#include <string>
#include <vector>

// The serial ports of Windows, through the Win32 comm API. Nothing here
// uses Qt.
//
// Ports keep the COM names Windows gives them: the list is the values of
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, where every serial driver enters the
// ports it has. A port is opened as \\.\COMn, which also reaches COM10 and
// above.

// A serial line of Windows.
//
// Opening takes the port (Windows never shares one), raises DTR and RTS,
// switches flow control and parity checking off and discards whatever was
// received before. Parity is set explicitly, mark or space, every time the
// line is configured, and never read back from the port: once mark or
// space is set, the parity a port reports is not to be relied on. The line
// is only set when speed or parity change, since asking again for what is
// already set fails on some drivers. A send returns once FlushFileBuffers
// reports the byte gone. The output is only ever cleared after a failed send
// (see purge). Receive waits are per-byte time-outs
// (SetCommTimeouts), so ReadFile returns as soon as one byte is there.
class Win32SerialLine : public SerialBackend {
public:
    Win32SerialLine();
    ~Win32SerialLine() override;
    Win32SerialLine(const Win32SerialLine&) = delete;
    Win32SerialLine& operator=(const Win32SerialLine&) = delete;

    bool configure(int32_t baud, Parity parity) override;
    bool send(uint8_t byte) override;
    Wait waitByte(uint8_t& byte, int maxMs) override;
    bool purge() override;
    void close() override;

    bool isOpen() const { return handle_ != nullptr; }

protected:
    bool openPort(const PortName& port) override;

private:
    // Records the failure of a Win32 call with its error code and returns
    // false. The kind depends on whether the port was open (see
    // lineFailureForWin32Error).
    bool failWin32(const std::string& operation, unsigned long code);
    bool setReadTimeout(int maxMs);

    void* handle_ = nullptr; // HANDLE of the open port
    std::string path_;
    int32_t baud_ = 0; // 0: not set since the open
    Parity parity_ = Parity::Space;
    int readTimeoutMs_ = -1;   // the receive time-out in force; -1: none set
    bool unsentBytes_ = false; // a send failed, and its byte may still wait
};

// The system's serial ports as Windows lists them.
class Win32PortSystem : public PortSystem {
public:
    std::string portList() override;
    std::unique_ptr<SerialBackend> newLine() override;
    // The device name the driver gave the port ("\Device\VCP0" for an FTDI
    // adapter, "\Device\Serial0" for a port on the board) as the adapter.
    Device describe(const std::string& portName) override;
    // A named mutex of the COM name.
    std::unique_ptr<PortLock> lock(const std::string& portName, PortLockStatus& status) override
    {
        return lockSerialDevice(portName, status);
    }

    // A port of the registry's list: its device name and COM name.
    struct Entry {
        std::string device; // "\Device\Serial0"
        std::string com;    // "COM1"
    };
    static std::vector<Entry> registryPorts();
};
