#include "bus/Rfc2217Serial.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace telnet;

// The COM-PORT-OPTION commands the line sends (RFC 2217).
constexpr uint8_t setBaudrate = 1, setDatasize = 2, setParity = 3, setStopsize = 4, purgeData = 12;
constexpr uint8_t parityQuery = 0, parityMark = 4, paritySpace = 5;
constexpr uint8_t purgeBoth = 3;
// Slice of a wait after which the window gets its turn.
constexpr int turnSliceMs = 5;

uint8_t parityCode(Parity parity)
{
    return parity == Parity::Mark ? parityMark : paritySpace;
}

std::string parityName(uint32_t code)
{
    static const char* const names[] = {"?", "NONE", "ODD", "EVEN", "MARK", "SPACE"};
    return code < 6 ? names[code] : std::to_string(code);
}

// The result of a name lookup, shared with the thread that does it, so
// that a lookup that is given up on can still finish on its own.
struct Lookup {
    std::mutex mutex;
    bool done = false;
    HostLookup found;
};

} // namespace

Rfc2217Line::~Rfc2217Line()
{
    close();
}

bool Rfc2217Line::openPort(const PortName& port)
{
    close();
    if (!port.isNetwork())
        return fail("no network port: " + port.text(), LineFailure::Missing);
    const NetworkAddress& address = port.network();
    name_ = (address.kind == NetworkAddress::Kind::IPv6 ? "[" + address.host + "]" : address.host) + ":"
          + std::to_string(address.port);
    const int64_t deadline = nowMs() + replyLimitMs;
    TurnClock turns(*this);
    for (;;) {
        // The server opens its port once the connection is made; an answer
        // to PURGE-DATA shows that it has, and that nothing stale is pending.
        if (connectTo(address) && negotiate() && purge())
            return true;
        // The failure is already recorded; closing keeps it.
        const std::string error = errorText();
        const LineFailure failure = this->failure();
        close();
        // A server still closing the last connection to its port (ser2net
        // does so for a few milliseconds after the client has gone) takes
        // the next one and drops it as soon as it fails to open the port:
        // try again shortly.
        const bool dropped = failure == LineFailure::ServerClosed || failure == LineFailure::Unplugged;
        if (!dropped)
            return fail(error, failure);
        // A server that takes the connection and drops it again and again
        // serves another client (ser2net resets the connection of a second
        // one).
        if (nowMs() + reconnectPauseMs >= deadline)
            return fail(error, LineFailure::ServerClosed);
        const int64_t until = nowMs() + reconnectPauseMs;
        while (nowMs() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            turns.giveTurnIfDue();
        }
    }
}

bool Rfc2217Line::connectTo(const NetworkAddress& name)
{
    const int64_t deadline = nowMs() + replyLimitMs;
    TurnClock turns(*this);

    // An address is taken as the checked, canonical text it is, and never
    // looked up; a name is looked up on a thread of its own, so that a slow
    // name server does not hold the window.
    auto lookup = std::make_shared<Lookup>();
    const uint16_t port = static_cast<uint16_t>(name.port);
    if (name.kind != NetworkAddress::Kind::Name) {
        lookup->found = lookUpHost(name.host, port,
                                   name.kind == NetworkAddress::Kind::IPv4 ? HostForm::IPv4 : HostForm::IPv6);
    } else {
        std::thread([lookup, host = name.host, port] {
            HostLookup found = lookUpHost(host, port, HostForm::Name);
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->found = std::move(found);
            lookup->done = true;
        }).detach();
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(lookup->mutex);
                if (lookup->done)
                    break;
            }
            if (nowMs() >= deadline)
                return fail("name lookup of " + name.host + ": no answer within " + std::to_string(replyLimitMs)
                                + " ms",
                            LineFailure::TimedOut);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            turns.giveTurnIfDue();
        }
    }
    std::lock_guard<std::mutex> lock(lookup->mutex);
    const HostLookup& found = lookup->found;
    if (found.result != HostLookup::Result::Found)
        return fail("name lookup of " + name.host + ": " + found.error,
                    found.result == HostLookup::Result::Unknown ? LineFailure::NameNotFound : LineFailure::Other);

    // Each address in turn, within the one time limit; a name that the name
    // server gives the unspecified address names no converter.
    for (const SocketAddress& address : found.addresses) {
        if (address.unspecified) {
            fail("name lookup of " + name.host + ": the unspecified address", LineFailure::NameNotFound);
            continue;
        }
        // Every byte is a step of the bus exchange: none may wait for more
        // (the socket sends each write at once).
        SocketError error;
        TcpSocket::Ready ready = socket_.connect(address, error);
        while (ready == TcpSocket::Ready::NotYet) {
            const int64_t left = deadline - nowMs();
            if (left <= 0) {
                socket_.close();
                error = {ETIMEDOUT, "no connection within " + std::to_string(replyLimitMs) + " ms"};
                ready = TcpSocket::Ready::Failed;
                break;
            }
            ready = socket_.waitConnected(static_cast<int>(std::min<int64_t>(left, turnSliceMs)), error);
            if (ready != TcpSocket::Ready::NotYet)
                break;
            try {
                turns.giveTurnIfDue();
            } catch (...) {
                socket_.close();
                throw;
            }
        }
        if (ready == TcpSocket::Ready::Yes)
            return true;
        socket_.close();
        failSocket("connect " + name_, error);
        if (nowMs() >= deadline)
            break;
    }
    return false;
}

bool Rfc2217Line::negotiate()
{
    // Both sides send binary data with no go-ahead; the client offers to
    // control the server's port.
    const std::vector<uint8_t> hello = {IAC, WILL, optComPort,         IAC, WILL, optBinary,         IAC, DO, optBinary,
                                        IAC, WILL, optSuppressGoAhead, IAC, DO,   optSuppressGoAhead};
    return writeRaw(hello) && awaitAnswers("COM-PORT-OPTION", true);
}

bool Rfc2217Line::writeRaw(const std::vector<uint8_t>& bytes)
{
    if (!socket_.isOpen())
        return failClosed("send");
    TurnClock turns(*this);
    WriteWait wait;
    wait.limitMs = replyLimitMs;
    wait.sliceMs = turnSliceMs;
    wait.between = [&turns] {
        turns.giveTurnIfDue();
        return true;
    };
    const SocketError error = socket_.sendAll(bytes.data(), bytes.size(), wait);
    if (error.code == ETIMEDOUT)
        return fail("send to " + name_ + ": no room for " + std::to_string(replyLimitMs) + " ms",
                    LineFailure::TimedOut);
    if (error)
        return failSocket("send to " + name_, error);
    return true;
}

void Rfc2217Line::appendCommand(std::vector<uint8_t>& out, uint8_t command, const std::vector<uint8_t>& value) const
{
    out.insert(out.end(), {IAC, SB, optComPort, command});
    for (uint8_t b : value) {
        out.push_back(b);
        if (b == IAC)
            out.push_back(IAC);
    }
    out.insert(out.end(), {IAC, SE});
}

void Rfc2217Line::appendParity(std::vector<uint8_t>& out, uint8_t value)
{
    appendCommand(out, setParity, {value});
}

bool Rfc2217Line::configure(int32_t baud, Parity parity)
{
    if (!socket_.isOpen())
        return failClosed("configure");
    if (baud <= 0)
        return fail("configure: unsupported speed " + std::to_string(baud), LineFailure::Other);
    if (baud == baud_) {
        // Only the parity changes: it goes out with the next byte, where the
        // server takes it in the right place.
        pendingParity_ = parity == parity_ ? std::nullopt : std::optional<Parity>(parity);
        return true;
    }
    // 8 data bits, 1 stop bit; the speed in network byte order.
    std::vector<uint8_t> out;
    const uint32_t b = static_cast<uint32_t>(baud);
    appendCommand(out, setBaudrate, {uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b)});
    appendCommand(out, setDatasize, {8});
    appendCommand(out, setParity, {parityCode(parity)});
    appendCommand(out, setStopsize, {1});
    acks_ = {{setBaudrate, b, LineFailure::SpeedRefused},
             {setDatasize, 8, LineFailure::Other},
             {setParity, parityCode(parity), LineFailure::ParityRefused},
             {setStopsize, 1, LineFailure::Other}};
    baud_ = 0;
    pendingParity_.reset();
    if (!writeRaw(out) || !awaitAnswers("the line settings"))
        return false;
    baud_ = baud;
    parity_ = parity;
    return true;
}

bool Rfc2217Line::send(uint8_t byte)
{
    if (!socket_.isOpen())
        return failClosed("send");
    std::vector<uint8_t> out;
    if (pendingParity_) {
        appendParity(out, parityCode(*pendingParity_));
        acks_.push_back({setParity, parityCode(*pendingParity_), LineFailure::ParityRefused});
        parity_ = *pendingParity_;
        pendingParity_.reset();
    }
    out.push_back(byte);
    if (byte == IAC)
        out.push_back(IAC);
    const bool mark = parity_ == Parity::Mark;
    if (mark) {
        // The query's answer comes once the server has read the byte before
        // it: from then on no later parity change can overtake the byte.
        appendParity(out, parityQuery);
        acks_.push_back({setParity, parityMark, LineFailure::ParityRefused});
    }
    if (!writeRaw(out) || !awaitAnswers("SET-PARITY"))
        return false;
    // The server's UART sends the byte in one character time (11 bits); wait
    // two and a margin before the parity may change again.
    if (mark && baud_ > 0)
        return pause(static_cast<int>(2 * 11 * 1000 / baud_) + 1 + drainMarginMs);
    return true;
}

SerialBackend::Wait Rfc2217Line::waitByte(uint8_t& byte, int maxMs)
{
    if (!socket_.isOpen()) {
        failClosed("receive");
        return Wait::Failed;
    }
    // A byte already received comes at once. The connection is read at
    // least once, also when there is no time to wait, so that what has
    // arrived by the call counts as received.
    const int64_t deadline = nowMs() + std::max(0, maxMs);
    for (bool last = false;;) {
        if (decoder_.hasData()) {
            byte = decoder_.takeData();
            return Wait::Byte;
        }
        if (last)
            return Wait::Nothing;
        const int64_t left = deadline - nowMs();
        last = left <= 0;
        if (readSome(static_cast<int>(std::max<int64_t>(0, left))) == Wait::Failed)
            return Wait::Failed;
    }
}

bool Rfc2217Line::purge()
{
    if (!socket_.isOpen())
        return failClosed("purge");
    // Both buffers of the server. Whatever reaches us before its answer is
    // dropped: what is held now, what comes while the answer is outstanding
    // (readSome), and what came before it in the piece that holds it
    // (takeAnswers).
    std::vector<uint8_t> out;
    appendCommand(out, purgeData, {purgeBoth});
    acks_.push_back({purgeData, purgeBoth, LineFailure::Other});
    purged_ += decoder_.dropDataBefore(decoder_.dataReceived());
    return writeRaw(out) && awaitAnswers("PURGE-DATA");
}

void Rfc2217Line::close()
{
    socket_.close();
    decoder_.reset();
    acks_.clear();
    refusal_.clear();
    refusalKind_ = LineFailure::None;
    baud_ = 0;
    pendingParity_.reset();
}

SerialBackend::Wait Rfc2217Line::readSome(int maxMs)
{
    SocketError error;
    const TcpSocket::Ready ready = socket_.waitReadable(std::max(0, maxMs), error);
    if (ready == TcpSocket::Ready::Failed) {
        failSocket("wait for " + name_, error);
        return Wait::Failed;
    }
    if (ready == TcpSocket::Ready::NotYet)
        return Wait::Nothing;
    uint8_t buf[512];
    const long n = socket_.receive(buf, sizeof buf, error);
    if (n == 0) {
        fail("connection to " + name_ + " closed by the server", LineFailure::ServerClosed);
        return Wait::Failed;
    }
    if (n < 0) {
        if (error.code == EAGAIN)
            return Wait::Nothing;
        failSocket("receive from " + name_, error);
        return Wait::Failed;
    }
    const bool taken = decoder_.take(buf, static_cast<size_t>(n));
    takeAnswers();
    if (!taken) {
        failFlooded();
        return Wait::Failed;
    }
    const bool purging = std::any_of(acks_.begin(), acks_.end(), [](const Ack& a) { return a.command == purgeData; });
    if (purging)
        purged_ += decoder_.dropDataBefore(decoder_.dataReceived());
    if (!decoder_.replies().empty()) {
        const bool sent = writeRaw(decoder_.replies());
        decoder_.clearReplies();
        if (!sent)
            return Wait::Failed;
    }
    return Wait::Byte;
}

void Rfc2217Line::takeAnswers()
{
    while (decoder_.hasAnswer()) {
        const TelnetDecoder::Answer answer = decoder_.takeAnswer();
        // Notifications of line and modem state come unasked; only answers
        // to our commands count, the oldest outstanding first.
        const auto it = std::find_if(acks_.begin(), acks_.end(),
                                     [&](const Ack& a) { return a.command == answer.command; });
        if (it == acks_.end())
            continue;
        const uint32_t value = answer.value;
        if (it->value != value && refusal_.empty()) {
            refusalKind_ = it->refusal;
            refusal_ = answer.command == setParity
                         ? "server set parity " + parityName(value) + " for " + parityName(it->value)
                     : answer.command == setBaudrate
                         ? "server set " + std::to_string(value) + " Bd for " + std::to_string(it->value)
                         : "server answered command " + std::to_string(answer.command) + " with "
                               + std::to_string(value) + " for " + std::to_string(it->value);
        }
        if (answer.command == purgeData)
            purged_ += decoder_.dropDataBefore(answer.dataBefore);
        acks_.erase(it);
    }
}

bool Rfc2217Line::failFlooded()
{
    const TelnetDecoder::Limits& limits = decoder_.limits();
    std::string what;
    switch (decoder_.overflow()) {
    case TelnetDecoder::Overflow::Subnegotiation:
        what = "a subnegotiation longer than " + std::to_string(limits.subnegotiation) + " bytes";
        break;
    case TelnetDecoder::Overflow::Data:
        what = "more than " + std::to_string(limits.data) + " data bytes ahead of the bus";
        break;
    case TelnetDecoder::Overflow::Answers:
        what = "more than " + std::to_string(limits.answers) + " answers at once";
        break;
    case TelnetDecoder::Overflow::Replies:
        what = "more option requests than " + std::to_string(limits.replies / 3) + " at once";
        break;
    case TelnetDecoder::Overflow::None:
        break;
    }
    // A server that floods the line is cut off at once (the connection is
    // reset, what it sent unread); the calls that follow fail the same way
    // until the line is closed.
    socket_.close();
    acks_.clear();
    return fail(name_ + " sent " + what, LineFailure::Flooded);
}

bool Rfc2217Line::failSocket(const std::string& operation, const SocketError& error)
{
    return fail(operation + ": " + error.text, lineFailureForErrno(error.code));
}

bool Rfc2217Line::failClosed(const std::string& operation)
{
    if (decoder_.overflow() != TelnetDecoder::Overflow::None)
        return failFlooded();
    return fail(operation + ": not connected", LineFailure::Other);
}

bool Rfc2217Line::awaitAnswers(const std::string& what, bool untilAgreed)
{
    const int64_t deadline = nowMs() + replyLimitMs;
    TurnClock turns(*this);
    for (;;) {
        if (!refusal_.empty()) {
            const std::string text = refusal_;
            const LineFailure kind = refusalKind_;
            refusal_.clear();
            acks_.clear();
            return fail(text, kind);
        }
        if (decoder_.comPortRefused())
            return fail(name_ + " refused COM-PORT-OPTION", LineFailure::NoComPort);
        if (acks_.empty() && (!untilAgreed || decoder_.comPortAgreed()))
            return true;
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            acks_.clear();
            // A server that has answered the other options but not this one
            // does not offer it; one that has answered none of them in the
            // time is too slow, or no Telnet server at all.
            if (untilAgreed && (decoder_.heard(optBinary) || decoder_.heard(optSuppressGoAhead)))
                return fail(name_ + " answered BINARY or SUPPRESS-GO-AHEAD but not COM-PORT-OPTION within "
                                + std::to_string(replyLimitMs) + " ms",
                            LineFailure::NoComPort);
            return fail("no answer to " + what + " from " + name_ + " within " + std::to_string(replyLimitMs) + " ms",
                        LineFailure::TimedOut);
        }
        if (readSome(static_cast<int>(std::min<int64_t>(left, turnSliceMs))) == Wait::Failed)
            return false;
        turns.giveTurnIfDue();
    }
}

bool Rfc2217Line::pause(int ms)
{
    const int64_t until = nowMs() + ms;
    TurnClock turns(*this);
    for (;;) {
        const int64_t left = until - nowMs();
        if (left <= 0)
            return true;
        if (readSome(static_cast<int>(std::min<int64_t>(left, turnSliceMs))) == Wait::Failed)
            return false;
        turns.giveTurnIfDue();
    }
}

Rfc2217Line::TurnClock::TurnClock(Rfc2217Line& line) : line_(line), nextMs_(line.nowMs() + turnSliceMs) {}

void Rfc2217Line::TurnClock::giveTurnIfDue()
{
    if (line_.nowMs() < nextMs_)
        return;
    nextMs_ = line_.nowMs() + turnSliceMs;
    line_.giveTurn();
}
