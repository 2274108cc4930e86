#pragma once

#include "bus/SerialBackend.h"

#include <functional>
#include <optional>
#include <stdexcept>

// Raised by every failing operation of TBlockSerial. Its text is the line
// error as lineErrorText words it, in Czech, and is what the user is shown.
class ESynaSerError : public std::runtime_error {
public:
    enum Code { OpenFailed = 1, ConfigFailed, SendFailed, ReceiveFailed, Timeout, PurgeFailed, NotOpen };
    ESynaSerError(Code code, const std::string& message, LineFailure kind = LineFailure::Other)
        : std::runtime_error(message), errorCode(code), failure(kind)
    {
    }
    Code errorCode;
    // Why the line failed, for advice beyond the message (None for a
    // time-out).
    LineFailure failure;
};

// The serial port object of one bus operation. It is created with
// raise-on-error on: every operation either succeeds or raises ESynaSerError.
// Releasing it (destroying it) closes the port.
class TBlockSerial {
public:
    explicit TBlockSerial(PortSystem& ports);
    ~TBlockSerial();
    TBlockSerial(const TBlockSerial&) = delete;
    TBlockSerial& operator=(const TBlockSerial&) = delete;

    // Opens a port by its name ("COM3", "rfc2217://HOST:PORT"); a name that
    // is neither fails as a missing device.
    void openPort(const std::string& portName);
    // 8 data bits and 1 stop bit with no software or hardware flow control
    // are the only frame the bus uses, so only speed and parity are passed.
    void setLine(int32_t baud, Parity parity);
    // Returns once the byte has left the line, then gives the turn.
    void sendByte(uint8_t byte);
    // Returns the next received byte; raises when none arrives within
    // timeoutMs. While it waits it gives the turn every few
    // milliseconds, which lets the window process its messages; an exception
    // thrown by the hook ends the wait and passes through.
    uint8_t receiveByte(int timeoutMs);
    // The same wait, but a byte that does not come in time is no error:
    // none is returned.
    std::optional<uint8_t> waitForByte(int timeoutMs);
    // The bytes already received and not yet read, at most max of them,
    // without waiting for more.
    std::vector<uint8_t> takePending(size_t max);
    // Returns how many received bytes it dropped unread
    // (SerialBackend::purgedBytes).
    uint64_t purge();
    // The clock the line's waits are measured on, in milliseconds.
    int64_t nowMs() const { return line_->nowMs(); }

    // The front end's turn, given while the line waits.
    void setTurn(std::function<void()> turn) { turn_ = std::move(turn); }
    bool isOpen() const { return open_; }
    // See SerialBackend::switchesParityInBand.
    bool switchesParityInBand() const { return line_->switchesParityInBand(); }

    // Longest time on the line between two turns while
    // receiving: well under a frame at 60 Hz, so that the window keeps
    // repainting.
    static constexpr int waitSliceMs = 8;

private:
    [[noreturn]] void raise(ESynaSerError::Code code, const std::string& what);
    // Gives the turn and sets when it is due next.
    void giveTurn();

    std::unique_ptr<SerialBackend> line_;
    std::function<void()> turn_;
    std::string portName_;
    bool open_ = false;
    // When the turn is due again; while bytes keep coming in, it still
    // runs this often.
    int64_t nextTurnMs_ = 0;
};
