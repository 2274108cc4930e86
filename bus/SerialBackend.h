#pragma once

#include "bus/LineFailure.h"
#include "bus/PortNames.h"
#include "platform/PortLock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The parity bit carries the ninth bit of the bus frame: set (mark) on an
// address byte, clear (space) on every data and reply byte.
enum class Parity { Mark, Space };

// The steady clock in milliseconds: what real lines time their waits on.
int64_t steadyClockMs();

// One serial line as a backend offers it: a real port of the operating system
// or a port of the simulated bus. Calls report success as a bool and never
// throw of their own; failure() and errorText() tell why the last call
// failed: the kind the user is told and the backend's own text. TBlockSerial
// is the only caller and turns failures into ESynaSerError.
//
// This base keeps what every line shares: the last failure, the clock and
// the send limit. A backend does the I/O only, and records each failure
// with fail().
class SerialBackend {
public:
    enum class Wait { Byte, Nothing, Failed };

    virtual ~SerialBackend() = default;

    // Opens a port: "COM3", or a network port ("rfc2217://HOST:PORT"). On
    // success DTR and RTS are on and nothing received before the open is
    // pending. The failure of an earlier call is forgotten first.
    bool open(const PortName& port);
    // Speed, 8 data bits, the given parity, 1 stop bit, no flow control.
    virtual bool configure(int32_t baud, Parity parity) = 0;
    // Returns once the byte has left the line, so that the parity in force
    // while it went out is the parity it carries even if the port is closed
    // or reconfigured right after.
    virtual bool send(uint8_t byte) = 0;
    // Waits at most maxMs for one received byte. Nothing: none came in time.
    // Failed: the line is gone (hang-up, device removed, read error).
    virtual Wait waitByte(uint8_t& byte, int maxMs) = 0;
    // Drops received bytes not yet read and bytes not yet sent.
    virtual bool purge() = 0;
    // How many received bytes purges have dropped unread since the line was
    // made, as far as the line can tell: a network line counts every data
    // byte that came before the server's answer to PURGE-DATA, a local one
    // what was waiting to be read.
    virtual uint64_t purgedBytes() const { return purged_; }
    // Closes the port (DTR and RTS off). Safe to call on a closed line.
    virtual void close() = 0;
    // The clock that receive time-outs are measured on, in milliseconds:
    // the steady clock; the simulated bus may run on virtual time.
    virtual int64_t nowMs() const { return steadyClockMs(); }
    // The kind of the last failure; None when there was none since the open.
    // The kind Other means that the failed operation's own words are shown.
    virtual LineFailure failure() const { return failure_; }
    // The backend's own text of the last failure, usually the system's.
    virtual std::string errorText() const { return error_; }

    // How the line changes from mark to space parity between the address
    // byte and the data bytes. A local port is closed and opened again (false):
    // that is what the bus converters expect. A line that sets parity by
    // commands in its own data stream (a network device server) changes it in
    // band, with the port kept open (true): closing a network connection
    // makes the server reopen its port, which may drop the address byte.
    virtual bool switchesParityInBand() const { return false; }

protected:
    uint64_t purged_ = 0;

public:
    // Called every few milliseconds while the line waits for something other
    // than a received byte (a connection, an acknowledgement), so that the
    // window keeps its turn. What the hook throws passes through the call.
    void setTurn(std::function<void()> turn) { turn_ = std::move(turn); }

    // How long a send of a local port may wait for room in the output
    // buffer before it fails.
    static constexpr int sendLimitMs = 2000;

protected:
    // What the backend does to open the port.
    virtual bool openPort(const PortName& port) = 0;

    // Each records the failure's text and its kind and returns false. With
    // an error number (errno) the kind follows from it and the text is the
    // operation and the system's words for the number.
    bool fail(const std::string& text, LineFailure kind = LineFailure::Other);
    bool failErrno(const std::string& operation, int err);

    void giveTurn() const
    {
        if (turn_)
            turn_();
    }

private:
    std::function<void()> turn_;
    std::string error_;
    LineFailure failure_ = LineFailure::None;
};

// The system's serial ports: their list and fresh lines to open them with.
class PortSystem {
public:
    virtual ~PortSystem() = default;
    // Port names separated by commas, "COM1,COM3,COM12"; empty when none.
    virtual std::string portList() = 0;
    virtual std::unique_ptr<SerialBackend> newLine() = 0;

    // What the system knows of the device behind a port, for telling the
    // user why a port failed: its path, the adapter's name, and the group
    // that owns the device. Any of them may be empty.
    struct Device {
        std::string path;    // "/dev/ttyUSB0"
        std::string adapter; // "usb-FTDI_FT232R_USB_UART_A1234-if00-port0" or "FTDI FT232R USB UART"
        std::string group;   // "dialout"
    };
    virtual Device describe(const std::string& portName)
    {
        (void)portName;
        return {};
    }

    // Takes a port for one bus operation, so that no other program that
    // honours the lock (another copy of this one, a serial terminal) sends
    // on the line in between the exchanges (see PortLock). Null when it
    // cannot be taken; status then says why (who holds it, or what is wrong).
    // A port with nothing to lock (a network port, whose converter decides
    // who it serves; a simulated one) gets an empty lock; so does one where
    // the system has no place for locks, with status.warning saying so.
    virtual std::unique_ptr<PortLock> lock(const std::string& portName, PortLockStatus& status)
    {
        (void)portName;
        status = {};
        return std::make_unique<PortLock>();
    }
};
