#pragma once

#include "bus/TBlockSerial.h"
#include "bus/Traffic.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// Thrown out of a bus operation when an abort was asked for while the
// operation waits (the window closing, Esc during a backup or restore, Ctrl+C
// in kavor-cli): the operation ends at once and releases the port.
struct BusAborted {};

// The program's one link to the bus: the port object of the operation in
// progress and the state every bus operation shares, with the bus exchange
// that they all follow.
//
// Every request is one exchange: the address byte with mark parity, the port
// closed and opened again (on a network line: the parity switched in band,
// the connection kept), the data bytes with space parity, then the
// acknowledgement byte 252 and a reply body whose sum (when it has two or
// more bytes) is 0 modulo 256.
class BusLink {
public:
    enum class Reply { None, Invalid, Valid };

    static constexpr uint8_t ackByte = 252;
    static constexpr uint8_t converterAddress = 255;
    static constexpr int receiveTimeoutMs = 1000;
    // The identification request's data bytes: command 5, payload 29 and five
    // zeros, checksum 227.
    static const std::vector<uint8_t> identificationRequest;
    static constexpr int identificationBodyLength = 7;

    explicit BusLink(PortSystem& ports) : ports_(ports) {}
    ~BusLink();

    // The port object of the operation in progress, or none.
    std::unique_ptr<TBlockSerial> blockSerial;
    // The whole name of the port to open: "COM3", or a network port's name
    // ("rfc2217://HOST:PORT"); set by converter detection.
    std::string portNumber;
    // The same name, for the texts that name the port.
    const std::string& portName() const { return portNumber; }
    // 1 when the last OtevriPort failed.
    uint8_t portError = 0;
    int32_t baudRate = 2400;
    std::array<uint8_t, 15> txBuf{};
    std::array<uint8_t, 15> rxBuf{};
    uint8_t rxSum = 0;

    // Takes the port's lock unless it is held already, creates a fresh port
    // object, opens portName() and discards what is pending; sets portError
    // to 1, silently, when any step fails, and keeps why in lastOpenError.
    // A port that another program holds fails as Busy, with who holds it.
    void OtevriPort();
    // Discards what is pending, closes the port and releases the object; does
    // nothing without one and swallows every failure. Then lets the window
    // process its messages. Also lets go of the port's lock (PortLock),
    // which OtevriPort takes for the whole operation: the close and open
    // inside every exchange keep it.
    void ZavriPort();

    // One whole exchange, on a quiet line:
    // 1. The line is waited on until it has been quiet for quietMs(): what
    //    comes meanwhile (a reply that came after its time-out, the rest of
    //    a doubled reply, noise) is dropped, shown in the traffic log as late
    //    bytes and kept in lateBytes(). More than floodLimit bytes waited out
    //    is a flood: the line fails with StrayBytes. Then the line is purged.
    // 2. The address phase and the data phase. A byte that comes before the
    //    last request byte goes out cannot be this request's reply: the
    //    exchange is spoiled and nothing is read.
    // 3. The reply (receiveReply). A reply, or a wrong acknowledgement, that
    //    more bytes follow within quietMs() is not alone: it may be another
    //    request's and is not taken; an incomplete reply that more bytes
    //    follow is the same.
    // A spoiled exchange runs once more from step 1; when the second is
    // spoiled too the line fails with StrayBytes (a wrong acknowledgement
    // again is no reply, as ever). Replies carry no address, so this is what
    // keeps one unit's late reply from being taken for the next unit's; what
    // it cannot tell (a late reply that comes alone while a silent address
    // is asked) the callers rule out by asking again (UnitScan).
    //
    // Every failure of the line, also while the reply is received, is
    // raised as ESynaSerError; only silence and a spoiled reply are
    // outcomes (Reply::None, Reply::Invalid).
    //
    // ackWaitMs is how long the acknowledgement byte is waited for; only the
    // quick scan asks with less than the full receive time.
    Reply exchange(uint8_t address, const std::vector<uint8_t>& data, int bodyLength, bool pumpEachByte,
                   int uncountedIndex = -1, int ackWaitMs = receiveTimeoutMs);
    // The identification exchange: address, the identification request, a
    // 7-byte body in rxBuf, messages processed after each body byte.
    Reply identify(uint8_t address);

    // Whether the last data byte of the last exchange may have left the
    // line, even if sending it failed: a write whose reply then did not come
    // may have reached the unit.
    bool requestMayHaveGoneOut() const { return requestMayHaveGoneOut_; }

    // The steps of an exchange, for the line tests.
    //
    // Address phase: mark parity, the address byte, then the port closed and
    // opened again; a line that switches parity in band stays open instead
    // (the traffic log says so). Raises ESynaSerError when setting the line,
    // sending or opening the port again fails.
    void sendAddress(uint8_t address);
    // Data phase: space parity and the data bytes in order. Raises
    // ESynaSerError on failure.
    void sendData(const std::vector<uint8_t>& data);
    // The acknowledgement byte, then bodyLength body bytes into rxBuf from
    // index 0, adding each to rxSum except the one at uncountedIndex. Bytes
    // that do not come in time give Reply::None and nothing more is read; a
    // failure of the line is raised. With pumpEachByte the window processes
    // its messages after each body byte. The acknowledgement is waited for
    // ackWaitMs, each later byte the full receive time.
    Reply receiveReply(int bodyLength, bool pumpEachByte, int uncountedIndex = -1, int ackWaitMs = receiveTimeoutMs);
    // How long the last exchange's acknowledgement took to come after its
    // request's last byte went out, on the line's clock; -1 when none came.
    int lastAckDelayMs() const { return lastAckDelayMs_; }

    // How long the line must have been quiet before a request goes out, and
    // how long it is watched after a reply for bytes that follow it: three
    // character times, and never less than 20 ms, which also covers a
    // network device server that gathers bytes before it passes them on.
    int quietMs() const;
    // More bytes than any reply has, several times over, waited out before
    // one exchange: a flood.
    static constexpr size_t floodLimit = 64;

    // The bytes that came in this operation although no exchange took them
    // (late replies, the rest of a spoiled one, noise, replies that did not
    // repeat), and the addresses asked in the two receive times before each
    // of them: a unit there may have answered late. A scan or a backup that
    // saw any is no clean success.
    struct LateBytes {
        int bytes = 0;
        std::vector<int> suspects; // ascending, each once
        // Each lot as it was recorded: when, on the line's clock, and how many.
        struct Lot {
            int64_t atMs;
            int bytes;
        };
        std::vector<Lot> lots;
        bool any() const { return bytes > 0; }
    };
    const LateBytes& lateBytes() const { return late_; }
    void forgetLateBytes();
    // Records bytes that no exchange took, which came at atMs (now when -1),
    // and says so in the traffic log when there is something to say (note).
    void noteLateBytes(int count, const std::string& note = {}, int64_t atMs = -1);
    // The addresses whose address byte went out in the ms before atMs, each
    // once, ascending; as far back as the last six receive times.
    std::vector<int> askedWithin(int64_t atMs, int ms) const;
    // Says something in the traffic log (a note).
    void logNote(const std::string& text) { report(TrafficEvent::Kind::Note, {}, text); }
    // When the last reply ended, on the line's clock.
    int64_t lastReplyAtMs() const { return lastReplyAtMs_; }
    // Waits up to ms for bytes that come now, when no request is out (after
    // the last exchange of a scan), dropping and recording them as
    // late bytes; a flood ends it as a line failure.
    void watchForLateBytes(int ms);

    // Lets the front end see to what is pending while the bus waits: the
    // window processes its messages, kavor-cli asks for an abort after
    // Ctrl+C. Installed by each; it must not throw.
    std::function<void()> processMessages;

    // Told of everything on the bus: opens, closes, the bytes sent, replies
    // with their outcome and line errors. It must not throw.
    TrafficTap tap;
    // How the last reply ended.
    TrafficEvent::Outcome lastOutcome = TrafficEvent::Outcome::NoAnswer;
    // Why the last OtevriPort failed: the line error's text and its kind;
    // empty and None after one that succeeded.
    std::string lastOpenError;
    LineFailure lastOpenFailure = LineFailure::None;
    // Processes messages and then ends the operation with BusAborted if an
    // abort was asked for meanwhile.
    void pump();
    void requestAbort() { abortRequested_ = true; }
    bool abortRequested() const { return abortRequested_; }

    // Only one bus operation may run at a time: the port object is shared.
    bool busy() const { return busy_; }
    class Operation {
    public:
        explicit Operation(BusLink& link) : link_(link)
        {
            link_.busy_ = true;
            link_.forgetLateBytes();
        }
        ~Operation()
        {
            link_.busy_ = false;
            link_.abortRequested_ = false;
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        BusLink& link_;
    };

    PortSystem& ports() { return ports_; }

private:
    // The error of an exchange begun with no port object, worded as every
    // other line error.
    ESynaSerError notOpen() const;
    // A line error of this link's port that the line itself did not report.
    ESynaSerError lineError(ESynaSerError::Code code, LineFailure failure, const std::string& operation) const;
    // Step 1 of an exchange: the line waited on until quiet for quietMs,
    // at most maxMs when that is not -1.
    void waitForQuiet(int maxMs = -1);
    // Takes what came before the request went out whole; true when
    // something did (the exchange is then spoiled).
    bool earlyBytes();
    // Whether a byte comes within quietMs; it is added to received.
    bool byteFollows(std::vector<uint8_t>& received);
    // Raises (and logs) the line failure of bytes that no request asked for.
    [[noreturn]] void failStrayBytes();
    // One try of an exchange; spoiled_ says whether it must be tried again.
    Reply attempt(uint8_t address, const std::vector<uint8_t>& data, int bodyLength, bool pumpEachByte,
                  int uncountedIndex, int ackWaitMs);
    void rememberAsked(uint8_t address);
    void report(TrafficEvent::Kind kind, std::vector<uint8_t> bytes = {}, std::string error = {});
    void reportReply(TrafficEvent::Outcome outcome, std::vector<uint8_t> received);

    PortSystem& ports_;
    std::unique_ptr<PortLock> lock_;
    std::string lockedPort_;
    // Set while an exchange closes and opens the port between its phases.
    bool reopening_ = false;
    bool busy_ = false;
    bool abortRequested_ = false;
    bool requestMayHaveGoneOut_ = false;
    // Set by receiveReply when more bytes followed the reply, and when its
    // first byte was not the acknowledgement; set by the send phases when
    // bytes came before the request was out.
    bool trailing_ = false;
    bool ackWasWrong_ = false;
    bool early_ = false;
    LateBytes late_;
    // The addresses asked lately, with when, for lateBytes' suspects.
    std::vector<std::pair<int64_t, int>> asked_;
    int64_t lastReplyAtMs_ = 0;
    int64_t requestSentAtMs_ = 0;
    int lastAckDelayMs_ = -1;
};

// The request checksum: the byte that brings the sum of the payload (every
// data byte after the command byte) to 0 modulo 256.
uint8_t requestChecksum(const std::vector<uint8_t>& payload);
