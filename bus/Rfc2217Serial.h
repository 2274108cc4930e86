#pragma once

#include "bus/SerialBackend.h"
#include "bus/TelnetDecoder.h"
#include "platform/TcpSocket.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

// A serial line behind a network device server, over one TCP connection.
//
// Opening connects (TCP_NODELAY on), agrees on COM-PORT-OPTION, BINARY and
// SUPPRESS-GO-AHEAD, fails unless the server takes COM-PORT-OPTION, and
// purges the server's buffers.
// Every setting is a command whose acknowledgement is awaited and checked:
// a server that answers with another speed or with other than the parity
// asked for fails the call with a cause of its own. Data bytes 0xFF are
// doubled on the way out and undoubled on the way in.
//
// The server changes parity as soon as it reads the command, without waiting
// for bytes still on their way to its UART. So the parity is changed in band
// and only where that is safe: a change to mark goes out in one write with
// the byte that follows it and a parity query, and the send returns only
// once the server has answered the query (it has read the byte) and two
// character times more have passed (the byte has left its UART). A change to
// space goes out ahead of the next data byte, which the server sends after
// it. Hence switchesParityInBand.
//
// A fresh connection that the server drops at once is tried again within
// the time limit: a server closes its port for a moment after each client.
// Connecting, every acknowledgement and every received byte are bounded by
// replyLimitMs; while the line waits it gives the window its turn. A
// connection closed or reset by the server is a lost line
// (Unplugged), reported once. A server that answers too slowly is one that
// did not answer in time (TimedOut); only one that refuses COM-PORT-OPTION,
// or answers the other options and not that one, offers no port control
// (NoComPort).
//
// What the server sends goes through a TelnetDecoder, whose caps bound what
// the line holds: a server that passes one fails the call in progress and
// every later one with Flooded, and the connection is dropped. Bytes that come
// in while no PURGE-DATA answer is outstanding are kept for waitByte; while
// one is, they are dropped as they come, so that a backlog of any size
// drains.
class Rfc2217Line : public SerialBackend {
public:
    Rfc2217Line() = default;
    ~Rfc2217Line() override;
    Rfc2217Line(const Rfc2217Line&) = delete;
    Rfc2217Line& operator=(const Rfc2217Line&) = delete;

    bool configure(int32_t baud, Parity parity) override;
    bool send(uint8_t byte) override;
    Wait waitByte(uint8_t& byte, int maxMs) override;
    bool purge() override;
    void close() override;
    bool switchesParityInBand() const override { return true; }

    // What the line holds of the server's stream (TelnetDecoder::held):
    // never more than the decoder's caps together.
    size_t heldBytes() const { return decoder_.held(); }

    // What the bus allows for any one reply; the same bound serves the
    // connection and every acknowledgement.
    static constexpr int replyLimitMs = 1000;
    // Added to two character times after a mark byte, for the server's own
    // delay between reading the byte and its UART taking it.
    static constexpr int drainMarginMs = 2;
    // The pause before connecting again when the server dropped a fresh
    // connection.
    static constexpr int reconnectPauseMs = 10;

protected:
    bool openPort(const PortName& port) override;

private:
    // The window's turn while the line waits: every few milliseconds, not
    // on every pass of a wait that ends at once.
    class TurnClock {
    public:
        explicit TurnClock(Rfc2217Line& line);
        void giveTurnIfDue();

    private:
        Rfc2217Line& line_;
        int64_t nextMs_;
    };

    struct Ack {
        uint8_t command; // the client's command code; the server answers with it plus 100
        uint32_t value;
        LineFailure refusal; // the failure when the server answers another value
    };

    bool connectTo(const NetworkAddress& address);
    bool negotiate();
    // Sends bytes as they are (commands and escaped data), whole.
    bool writeRaw(const std::vector<uint8_t>& bytes);
    // A COM-PORT-OPTION command with its value, 0xFF doubled.
    void appendCommand(std::vector<uint8_t>& out, uint8_t command, const std::vector<uint8_t>& value) const;
    void appendParity(std::vector<uint8_t>& out, uint8_t value);
    // Reads what the server sent within maxMs and takes it apart; Failed when
    // the connection is gone.
    Wait readSome(int maxMs);
    // Matches the answers the decoder has collected with the commands
    // outstanding.
    void takeAnswers();
    // Fails with the decoder's overflow, once it has one, and drops the
    // connection.
    bool failFlooded();
    // A failure of the socket, with the cause its error number gives.
    bool failSocket(const std::string& operation, const SocketError& error);
    // A call on a line without a connection: one cut off after a flood, or
    // never made.
    bool failClosed(const std::string& operation);
    // Waits until the server has answered every command in acks_ (or, with
    // untilAgreed, also agreed on COM-PORT-OPTION); false on a refusal, a
    // lost connection or after replyLimitMs.
    bool awaitAnswers(const std::string& what, bool untilAgreed = false);
    // Waits ms, giving the window its turn, and keeps reading meanwhile.
    bool pause(int ms);

    TcpSocket socket_;
    std::string name_; // HOST:PORT, for the texts of failures

    // The receiving side of the Telnet stream: data bytes not yet taken by
    // waitByte, answers and the replies owed to the server.
    TelnetDecoder decoder_;
    // Commands whose answers are outstanding, in the order sent.
    std::deque<Ack> acks_;
    std::string refusal_; // why an answer did not match, when one did not
    LineFailure refusalKind_ = LineFailure::None;

    int32_t baud_ = 0; // 0 until the server has taken the line settings
    Parity parity_ = Parity::Space;
    // A parity change to go out with the next byte sent.
    std::optional<Parity> pendingParity_;
};
