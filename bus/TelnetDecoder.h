#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

// Telnet (RFC 854, 855, 856, 858) and its Com Port Control Option (RFC 2217)
// as far as a client of a network device server uses them.
namespace telnet {
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t optBinary = 0, optSuppressGoAhead = 3, optComPort = 44;
// The server answers a COM-PORT-OPTION command with the command's code plus
// this.
constexpr uint8_t serverOffset = 100;
} // namespace telnet

// The receiving side of a Telnet connection to an RFC 2217 server, on bytes
// alone: it takes the server's stream in pieces of any size and sorts it
// into
//
//  - data bytes (IAC IAC is one data byte 0xFF);
//  - the server's answers to COM-PORT-OPTION commands, each with the number
//    of data bytes that came before it;
//  - the Telnet replies owed to the server. The client offers
//    COM-PORT-OPTION, BINARY and SUPPRESS-GO-AHEAD and asks the server for
//    BINARY and SUPPRESS-GO-AHEAD; every other option the server asks for
//    or offers is declined.
//
// Each buffer has a cap that no real server comes near. A server that
// passes one (a flood, or a subnegotiation that never ends) stops the
// decoder: the byte that would pass the cap is not kept, and from then on
// nothing is taken until reset.
class TelnetDecoder {
public:
    struct Limits {
        // Bytes of one subnegotiation. An answer to a COM-PORT-OPTION
        // command has at most six.
        size_t subnegotiation = 256;
        // Data bytes not yet taken. A bus reply has a dozen; the line reads
        // what comes in byte by byte.
        size_t data = 65536;
        // Answers not yet taken.
        size_t answers = 64;
        // Bytes of replies not yet cleared. Each reply is three bytes.
        size_t replies = 256;
    };

    // An answer of the server to a COM-PORT-OPTION command of the client.
    struct Answer {
        uint8_t command;     // the client's command code: what the server sent less serverOffset
        uint32_t value;      // the value's bytes, the first one most significant (the last four count)
        uint64_t dataBefore; // data bytes received before the answer, counted from the start
        bool operator==(const Answer& o) const
        {
            return command == o.command && value == o.value && dataBefore == o.dataBefore;
        }
    };

    enum class Overflow { None, Subnegotiation, Data, Answers, Replies };

    TelnetDecoder() = default;
    explicit TelnetDecoder(Limits limits) : limits_(limits) {}

    // Takes the next bytes of the stream. False once a cap has been passed,
    // now or before.
    bool take(const uint8_t* bytes, size_t count);

    bool hasData() const { return dataHead_ < data_.size(); }
    // The oldest data byte not yet taken; there must be one.
    uint8_t takeData();
    // Drops the data bytes that came before the first `mark` data bytes of
    // the stream (an answer's dataBefore): those before a purge's answer.
    // Returns how many it dropped.
    size_t dropDataBefore(uint64_t mark);
    // Data bytes received since the start, taken or not.
    uint64_t dataReceived() const { return dataReceived_; }

    bool hasAnswer() const { return answersHead_ < answers_.size(); }
    // The oldest answer not yet taken; there must be one.
    Answer takeAnswer();

    // The replies owed to the server, to be sent as they are, and then
    // cleared.
    const std::vector<uint8_t>& replies() const { return replies_; }
    void clearReplies() { replies_.clear(); }

    // The server has said DO COM-PORT-OPTION, or DONT.
    bool comPortAgreed() const { return comPortAgreed_; }
    bool comPortRefused() const { return comPortRefused_; }
    // The server has said WILL, WONT, DO or DONT of the option.
    bool heard(uint8_t option) const { return heard_[option]; }

    Overflow overflow() const { return overflow_; }
    // Everything held: the subnegotiation under way, data, answers (at the
    // size of one) and replies. Never more than the caps together.
    size_t held() const;
    const Limits& limits() const { return limits_; }

    // Back to the start of a connection, with the same caps.
    void reset();

private:
    enum class State { Data, Command, Option, Sub, SubCommand };

    // Each returns false when the byte would pass a cap.
    bool takeByte(uint8_t byte);
    bool pushData(uint8_t byte);
    bool takeOption(uint8_t verb, uint8_t option);
    bool owe(uint8_t verb, uint8_t option);
    bool takeSubnegotiation();

    Limits limits_;
    State state_ = State::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
    // Data and answers are taken from the front: what is before the head
    // has been taken, and goes when the buffer would grow.
    std::vector<uint8_t> data_;
    size_t dataHead_ = 0;
    uint64_t dataReceived_ = 0;
    std::vector<Answer> answers_;
    size_t answersHead_ = 0;
    std::vector<uint8_t> replies_;
    bool comPortAgreed_ = false;
    bool comPortRefused_ = false;
    std::bitset<256> heard_;
    Overflow overflow_ = Overflow::None;
};
