#include "bus/TBlockSerial.h"

#include "bus/LineFailure.h"

#include <algorithm>

TBlockSerial::TBlockSerial(PortSystem& ports) : line_(ports.newLine())
{
    // A line that waits on its own (a network line connecting or awaiting an
    // acknowledgement) gives the window its turn the same way.
    line_->setTurn([this] { giveTurn(); });
}

TBlockSerial::~TBlockSerial()
{
    // Closing drops whatever is still pending in either direction.
    if (open_)
        line_->close();
}

void TBlockSerial::raise(ESynaSerError::Code code, const std::string& what)
{
    // The line's last failure explains this one: a port that is not open
    // after a failed reopen was lost with that open. A time-out is no
    // failure of the line, and whatever the line reported earlier does not
    // explain it.
    const bool lineFailed = code != ESynaSerError::Timeout;
    const LineFailure failure = lineFailed ? line_->failure() : LineFailure::None;
    throw ESynaSerError(code, lineErrorText(portName_, failure, what, lineFailed ? line_->errorText() : std::string()),
                        failure);
}

void TBlockSerial::openPort(const std::string& portName)
{
    if (open_) {
        line_->close();
        open_ = false;
    }
    portName_ = portName;
    // A name that is no port's reaches no line.
    const std::optional<PortName> port = PortName::parse(portName);
    if (!port)
        throw ESynaSerError(ESynaSerError::OpenFailed,
                            lineErrorText(portName, LineFailure::Missing, "nelze otevřít", whyNotPortName(portName)),
                            LineFailure::Missing);
    if (!line_->open(*port))
        raise(ESynaSerError::OpenFailed, "nelze otevřít");
    open_ = true;
}

void TBlockSerial::setLine(int32_t baud, Parity parity)
{
    if (!open_)
        raise(ESynaSerError::NotOpen, "není otevřen");
    if (!line_->configure(baud, parity))
        raise(ESynaSerError::ConfigFailed, "nelze nastavit parametry linky");
}

void TBlockSerial::sendByte(uint8_t byte)
{
    if (!open_)
        raise(ESynaSerError::NotOpen, "není otevřen");
    if (!line_->send(byte))
        raise(ESynaSerError::SendFailed, "chyba při odesílání");
    // A byte takes a character time on the wire (4.6 ms at 2400 Bd, twice
    // that for an address byte); the window reacts between bytes, so that a
    // request of several bytes does not hold it still.
    giveTurn();
}

uint8_t TBlockSerial::receiveByte(int timeoutMs)
{
    if (const std::optional<uint8_t> byte = waitForByte(timeoutMs))
        return *byte;
    raise(ESynaSerError::Timeout, "vypršel čas příjmu");
}

std::vector<uint8_t> TBlockSerial::takePending(size_t max)
{
    if (!open_)
        raise(ESynaSerError::NotOpen, "není otevřen");
    std::vector<uint8_t> bytes;
    uint8_t byte = 0;
    while (bytes.size() < max) {
        const SerialBackend::Wait wait = line_->waitByte(byte, 0);
        if (wait == SerialBackend::Wait::Failed)
            raise(ESynaSerError::ReceiveFailed, "chyba při příjmu");
        if (wait == SerialBackend::Wait::Nothing)
            break;
        bytes.push_back(byte);
    }
    return bytes;
}

std::optional<uint8_t> TBlockSerial::waitForByte(int timeoutMs)
{
    if (!open_)
        raise(ESynaSerError::NotOpen, "není otevřen");
    const int64_t deadline = line_->nowMs() + timeoutMs;
    for (;;) {
        // Wait until a byte comes, the time is up, or the window's turn is
        // due, whichever is first. Bytes that come one after the other do not
        // hold the window still either: its turn comes between them.
        const int64_t until = std::min(deadline, nextTurnMs_);
        const int64_t wait = std::max<int64_t>(0, until - line_->nowMs());
        uint8_t byte = 0;
        switch (line_->waitByte(byte, static_cast<int>(wait))) {
        case SerialBackend::Wait::Byte:
            // A byte that was there at once does not put off a turn that is
            // due.
            if (line_->nowMs() >= nextTurnMs_)
                giveTurn();
            return byte;
        case SerialBackend::Wait::Failed:
            raise(ESynaSerError::ReceiveFailed, "chyba při příjmu");
        case SerialBackend::Wait::Nothing:
            break;
        }
        if (line_->nowMs() >= deadline)
            return std::nullopt;
        if (line_->nowMs() >= nextTurnMs_)
            giveTurn();
    }
}

void TBlockSerial::giveTurn()
{
    nextTurnMs_ = line_->nowMs() + waitSliceMs;
    if (turn_)
        turn_();
}

uint64_t TBlockSerial::purge()
{
    if (!open_)
        raise(ESynaSerError::NotOpen, "není otevřen");
    const uint64_t before = line_->purgedBytes();
    if (!line_->purge())
        raise(ESynaSerError::PurgeFailed, "nelze vyprázdnit vyrovnávací paměti");
    return line_->purgedBytes() - before;
}
