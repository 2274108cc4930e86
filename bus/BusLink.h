#pragma once

#include "bus/TBlockSerial.h"
#include "bus/Traffic.h"

#include <functional>
#include <string>
#include <vector>

// Thrown out of a bus operation when an abort was asked for while the
// operation waits (the window closing, Esc during a backup or restore, Ctrl+C
// in kavor-cli): the operation ends at once and releases the port.
struct BusAborted {};

// How long each byte of a reply is waited for.
inline constexpr int busReceiveTimeoutMs = 1000;

// One request on the bus and the reply it expects.
struct BusRequest {
    uint8_t address = 0;
    std::vector<uint8_t> data; // command byte, payload, checksum
    int bodyLength = 0;        // reply body bytes after the acknowledgement
    // A body byte left out of the sum (ZELK's spare byte); -1: none.
    int uncountedIndex = -1;
    // The front end's turn after each body byte (the scan's exchanges).
    bool turnEachByte = false;
    // How long the acknowledgement byte is waited for; only the quick scan
    // asks with less than the full receive time.
    int ackWaitMs = busReceiveTimeoutMs;
};

// What one exchange heard.
struct BusReply {
    enum class Outcome { None, Invalid, Valid };
    // Valid: a whole reply, alone, whose sum is right; Invalid: a whole
    // reply, alone, with a wrong sum; None: silence, or nothing that can be
    // taken for this request's reply.
    Outcome outcome = Outcome::None;
    // The body bytes received after the acknowledgement (all of them for a
    // Valid or Invalid reply).
    std::vector<uint8_t> body;
    // How the reply ended, as the traffic log shows it.
    TrafficEvent::Outcome heard = TrafficEvent::Outcome::NoAnswer;
    // More bytes followed the reply (or the wrong acknowledgement, or an
    // incomplete reply) at once: it was not alone.
    bool followed = false;
    // The first byte was not the acknowledgement.
    bool wrongAck = false;
    // Bytes came before the request was out: nothing was read.
    bool early = false;
    // How long the acknowledgement took to come after the request's last
    // byte went out, on the line's clock; -1 when none came.
    int ackDelayMs = -1;

    bool valid() const { return outcome == Outcome::Valid; }
    // Whether the exchange must be tried again: what came cannot be told
    // apart from another request's reply.
    bool spoiled() const { return early || followed; }
};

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
    static constexpr uint8_t ackByte = 252;
    static constexpr uint8_t converterAddress = 255;
    static constexpr int receiveTimeoutMs = busReceiveTimeoutMs;
    // The identification request's data bytes: command 5, payload 29 and five
    // zeros, checksum 227.
    static const std::vector<uint8_t> identificationRequest;
    static constexpr int identificationBodyLength = 7;

    explicit BusLink(PortSystem& ports) : ports_(ports) {}
    ~BusLink();

    // The port object of the operation in progress, or none.
    std::unique_ptr<TBlockSerial> blockSerial;
    int32_t baudRate = 2400;

    // The port every operation opens: "COM3", or a network port's name
    // ("rfc2217://HOST:PORT"); set by converter detection or by the user.
    const std::string& portName() const { return portName_; }
    void setPortName(std::string name) { portName_ = std::move(name); }

    // Takes the port's lock unless it is held already, creates a fresh port
    // object, opens portName() and discards what is pending. False when any
    // step failed; lastOpenError and lastOpenFailure then say why. A port
    // that another program holds fails as Busy, with who holds it; one whose
    // lock cannot be taken for another reason (something else than a lock
    // file under the lock's name, a lock file that cannot be written) fails
    // as Other, with what is wrong and what to do.
    bool OtevriPort();
    // Whether the port of the operation is open now.
    bool portOpen() const { return blockSerial && blockSerial->isOpen(); }
    // Discards what is pending, closes the port and releases the object; does
    // nothing without one and swallows every failure. Then gives the front
    // end its turn. Also lets go of the port's lock (PortLock), which
    // OtevriPort takes for the whole operation: the close and open inside
    // every exchange keep it.
    void ZavriPort();
    // Why the last OtevriPort failed: the line error's text and its kind;
    // empty and None after one that succeeded.
    std::string lastOpenError;
    LineFailure lastOpenFailure = LineFailure::None;
    // When the port's lock taken by OtevriPort is none (the system has no
    // lock folder this user may write in): why, for the user ("port COM1:
    // port není zamčen, …"), also told in the traffic log as a note. Empty
    // when the port is locked, or has nothing to lock.
    const std::string& lockWarning() const { return lockWarning_; }

    // One whole exchange, on a quiet line:
    // 1. The line is waited on until it has been quiet for quietMs(): what
    //    comes meanwhile (a reply that came after its time-out, the rest of
    //    a doubled reply, noise) is dropped, shown in the traffic log as late
    //    bytes and kept in lateBytes(). More than floodLimit bytes waited out
    //    is a flood: the line fails with StrayBytes. Then the line is purged.
    //    Silence the link has listened to counts, less one quiet time for
    //    bytes still on their way: after an exchange that ended in silence,
    //    the line is only checked for bytes that came meanwhile.
    // 2. The address phase and the data phase. A byte that comes before the
    //    last request byte goes out cannot be this request's reply: the
    //    exchange is spoiled and nothing is read.
    // 3. The reply (receiveReply). A reply that more bytes follow within
    //    quietMs() is not alone: it may be another request's and is not
    //    taken; an incomplete reply that more bytes follow is the same. A
    //    wrong acknowledgement is a refused answer, no reply: the bytes
    //    that follow it at once, up to the length of the reply expected,
    //    are its rest (logged, not late bytes); more than that is not alone.
    // A spoiled exchange is tried once more from step 1; when the second try
    // is spoiled too the line fails with StrayBytes (a wrong acknowledgement
    // again is no reply, as ever). Replies carry no address, so this is what
    // keeps one unit's late reply from being taken for the next unit's; what
    // it cannot tell (a late reply that comes alone while a silent address
    // is asked) the callers rule out by asking again (UnitScan).
    //
    // Every failure of the line, also while the reply is received, is
    // raised as ESynaSerError; only silence and a spoiled reply are
    // outcomes.
    BusReply exchange(const BusRequest& request);
    // The identification exchange at an address: the identification request,
    // a 7-byte body, the front end's turn after each body byte.
    BusReply identify(uint8_t address, int ackWaitMs = receiveTimeoutMs);

    // Whether the last data byte of the last exchange may have left the
    // line, even if sending it failed: a write whose reply then did not come
    // may have reached the unit.
    bool requestMayHaveGoneOut() const { return requestMayHaveGoneOut_; }

    // The steps of an exchange, for the line tests.
    //
    // Address phase: mark parity, the address byte, then the port closed and
    // opened again; a line that switches parity in band stays open instead
    // (the traffic log says so). Raises ESynaSerError when setting the line,
    // sending or opening the port again fails. True when bytes came meanwhile
    // (the exchange is spoiled).
    bool sendAddress(uint8_t address);
    // Data phase: space parity and the data bytes in order. Raises
    // ESynaSerError on failure. True when bytes came before the last one
    // went out (the exchange is spoiled).
    bool sendData(const std::vector<uint8_t>& data);
    // The acknowledgement byte, then the request's body bytes; bytes that do
    // not come in time end it as silence or an incomplete reply, and a
    // failure of the line is raised. The acknowledgement is waited for
    // request.ackWaitMs, each later byte the full receive time.
    BusReply receiveReply(const BusRequest& request);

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
    // repeat, what a purge of the line dropped), and the addresses asked in the two receive times before each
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

    // The confirmations of an identity (scanAddress) watch the line before
    // each confirming ask for a time of their own: the next of
    // confirmationSlots in turn, so that two confirmations in a row never
    // keep the same times and a device that repeats one unit's replies
    // cannot line up its copies with another address's asks.
    static constexpr int confirmationSlots = 4;
    int nextConfirmationSlot();

    // The front end's turn while the bus waits: the window processes its
    // messages, kavor-cli asks for an abort after Ctrl+C. Installed by each;
    // it must not throw.
    void setTurn(std::function<void()> turn) { turn_ = std::move(turn); }
    const std::function<void()>& turn() const { return turn_; }
    // Gives the front end its turn, then ends the operation with BusAborted
    // if an abort was asked for meanwhile.
    void giveTurn();
    void requestAbort() { abortRequested_ = true; }
    bool abortRequested() const { return abortRequested_; }

    // Told of everything on the bus: opens, closes, the bytes sent, replies
    // with their outcome and line errors. It must not throw.
    TrafficTap tap;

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
    // The next byte within timeoutMs, if one comes; the line's clock notes
    // when the link last heard one.
    std::optional<uint8_t> readByte(int timeoutMs);
    // Whether a byte comes within quietMs; it is added to received.
    bool byteFollows(std::vector<uint8_t>& received);
    // Raises (and logs) the line failure of bytes that no request asked for.
    [[noreturn]] void failStrayBytes();
    // One try of an exchange.
    BusReply attempt(const BusRequest& request);
    void rememberAsked(uint8_t address);
    void report(TrafficEvent::Kind kind, std::vector<uint8_t> bytes = {}, std::string error = {});
    void reportReply(BusReply& reply, TrafficEvent::Outcome outcome, std::vector<uint8_t> received);

    PortSystem& ports_;
    std::string portName_;
    std::function<void()> turn_;
    std::unique_ptr<PortLock> lock_;
    std::string lockedPort_;
    std::string lockWarning_;
    // Set while an exchange closes and opens the port between its phases.
    bool reopening_ = false;
    bool busy_ = false;
    bool abortRequested_ = false;
    bool requestMayHaveGoneOut_ = false;
    LateBytes late_;
    int confirmations_ = 0;
    // The addresses asked lately, with when, for lateBytes' suspects.
    std::vector<std::pair<int64_t, int>> asked_;
    int64_t lastReplyAtMs_ = 0;
    int64_t requestSentAtMs_ = 0;
    // Since when, on the line's clock, the open port has brought no byte
    // that the link did not read (its last byte, or its last open or
    // purge); -1 without a port.
    int64_t quietFromMs_ = -1;
};

// The request checksum: the byte that brings the sum of the payload (every
// data byte after the command byte) to 0 modulo 256.
uint8_t requestChecksum(const std::vector<uint8_t>& payload);
