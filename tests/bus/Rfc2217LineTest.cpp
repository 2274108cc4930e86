#include "bus/BusLink.h"
#include "bus/PortRouter.h"
#include "bus/Rfc2217Serial.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

// A scripted RFC 2217 server on 127.0.0.1 for one client: it agrees to the
// port option (or not), answers every command with the value asked for
// unless told otherwise, and records what it was sent.
class FakeServer {
public:
    struct Command {
        uint8_t code;
        std::vector<uint8_t> value; // unescaped
        size_t streamOffset;        // where it began in the raw stream
    };

    // What the server says on its own when the client connects.
    std::vector<uint8_t> greeting = {IAC, WILL, 1, IAC, DO, 24, IAC, DO, 44, IAC, WILL, 3, IAC, WILL, 0};
    // Answers to send instead of the value asked for, by command code.
    std::map<uint8_t, std::vector<uint8_t>> answers;
    // Commands left unanswered.
    std::set<uint8_t> unanswered;
    // Data bytes the server sends just before it answers PURGE-DATA.
    std::vector<uint8_t> beforePurgeAnswer;
    // How long the answer to a parity query is held back.
    int queryDelayMs = 0;

    FakeServer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_, 1) != 0
            || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("fake server: cannot listen");
        port = ntohs(a.sin_port);
    }
    ~FakeServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (client_ >= 0)
            ::close(client_);
        ::close(listen_);
    }

    // Starts serving; the script above must be set first.
    void start()
    {
        thread_ = std::thread([this] { run(); });
    }
    std::string name() const { return "rfc2217://127.0.0.1:" + std::to_string(port); }

    void sendRaw(const std::vector<uint8_t>& bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        toSend_.insert(toSend_.end(), bytes.begin(), bytes.end());
    }
    void hangUp() { hangUp_ = true; }

    std::vector<uint8_t> raw() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return raw_;
    }
    std::vector<uint8_t> data() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }
    std::vector<Command> commands() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    // The steady-clock time at which the held-back query answer went out.
    int64_t queryAnsweredMs() const { return queryAnsweredMs_; }
    bool waitForData(size_t count, int maxMs) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return data_.size() >= count; });
    }

    uint16_t port = 0;

private:
    void run()
    {
        while (!stop_ && client_ < 0) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0)
                client_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (client_ < 0)
            return;
        write(greeting);
        while (!stop_) {
            if (hangUp_) {
                ::shutdown(client_, SHUT_RDWR);
                return;
            }
            std::vector<uint8_t> out;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                out.swap(toSend_);
            }
            write(out);
            pollfd p{client_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            uint8_t buf[256];
            const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n; ++i)
                take(buf[i]);
        }
    }

    void write(const std::vector<uint8_t>& bytes)
    {
        if (!bytes.empty())
            ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void take(uint8_t b)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        raw_.push_back(b);
        if (inSub_) {
            if (subIac_) {
                subIac_ = false;
                if (b == SE) {
                    inSub_ = false;
                    answer(sub_);
                } else {
                    sub_.push_back(b);
                }
            } else if (b == IAC) {
                subIac_ = true;
            } else {
                sub_.push_back(b);
            }
            return;
        }
        if (verb_) {
            verb_ = 0;
            return;
        }
        if (iac_) {
            iac_ = false;
            if (b == IAC) {
                data_.push_back(IAC);
                changed_.notify_all();
            } else if (b == SB) {
                inSub_ = true;
                sub_.clear();
                subStart_ = raw_.size() - 2;
            } else if (b >= WILL) {
                verb_ = b;
            }
            return;
        }
        if (b == IAC) {
            iac_ = true;
            return;
        }
        data_.push_back(b);
        changed_.notify_all();
    }

    // Called with the mutex held.
    void answer(const std::vector<uint8_t>& sub)
    {
        if (sub.size() < 2 || sub[0] != 44)
            return;
        const uint8_t code = sub[1];
        std::vector<uint8_t> value(sub.begin() + 2, sub.end());
        commands_.push_back({code, value, subStart_});
        if (unanswered.count(code))
            return;
        if (code == 12)
            write(beforePurgeAnswer);
        if (code == 3 && value == std::vector<uint8_t>{0}) {
            value = {lastParity_};
            if (queryDelayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(queryDelayMs));
                queryAnsweredMs_ = steadyClockMs();
            }
        }
        if (answers.count(code))
            value = answers[code];
        if (code == 3 && value.size() == 1)
            lastParity_ = value[0];
        std::vector<uint8_t> out = {IAC, SB, 44, static_cast<uint8_t>(code + 100)};
        for (uint8_t v : value) {
            out.push_back(v);
            if (v == IAC)
                out.push_back(IAC);
        }
        out.insert(out.end(), {IAC, SE});
        write(out);
    }

    int listen_ = -1;
    int client_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUp_{false};
    std::atomic<int64_t> queryAnsweredMs_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<uint8_t> toSend_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> data_;
    std::vector<Command> commands_;
    bool iac_ = false, inSub_ = false, subIac_ = false;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
    size_t subStart_ = 0;
    uint8_t lastParity_ = 1;
};

bool contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

size_t find(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle, size_t from = 0)
{
    const auto it = std::search(hay.begin() + static_cast<long>(from), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}

} // namespace

TEST(NetworkPortName, TakesHostAndPortAndNothingElse)
{
    struct Case {
        const char* name;
        const char* host; // nullptr: not a network port name
        uint16_t port;
    };
    const Case cases[] = {
        {"rfc2217://127.0.0.1:2001", "127.0.0.1", 2001},
        {"rfc2217://riser-3.example:65535", "riser-3.example", 65535},
        {"rfc2217://[::1]:7000", "::1", 7000},
        {"rfc2217://host:1", "host", 1},
        {"COM3", nullptr, 0},
        {"rfc2217://host", nullptr, 0},
        {"rfc2217://host:", nullptr, 0},
        {"rfc2217://:2001", nullptr, 0},
        {"rfc2217://host:0", nullptr, 0},
        {"rfc2217://host:65536", nullptr, 0},
        {"rfc2217://host:02001", nullptr, 0},
        {"rfc2217://host:20x1", nullptr, 0},
        {"rfc2217://::1:7000", nullptr, 0},
        {"rfc2217://user@host:7000", nullptr, 0},
        {"telnet://host:7000", nullptr, 0},
        {"RFC2217://host:7000", nullptr, 0},
    };
    for (const Case& c : cases) {
        const std::optional<NetworkPortName> parsed = parseNetworkPortName(c.name);
        ASSERT_EQ(parsed.has_value(), c.host != nullptr) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->host, c.host) << c.name;
            EXPECT_EQ(parsed->port, c.port) << c.name;
        }
    }
}

// Opening agrees on the port option and binary mode, declines what the
// client does not do and purges the server's buffers; the line is set with
// each answer checked.
TEST(Rfc2217Line, NegotiatesAndSetsTheLine)
{
    FakeServer server;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(server.name())) << line.errorText();
    ASSERT_TRUE(line.configure(19200, Parity::Space)) << line.errorText();

    const std::vector<uint8_t> raw = server.raw();
    for (const std::vector<uint8_t>& offer : {std::vector<uint8_t>{IAC, WILL, 44}, {IAC, WILL, 0}, {IAC, DO, 0},
                                              {IAC, WILL, 3}, {IAC, DO, 3}})
        EXPECT_TRUE(contains(raw, offer)) << int(offer[1]) << " " << int(offer[2]);
    // The server's echo and terminal type are declined.
    EXPECT_TRUE(contains(raw, {IAC, DONT, 1}));
    EXPECT_TRUE(contains(raw, {IAC, WONT, 24}));

    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> commands;
    for (const FakeServer::Command& c : server.commands())
        commands.push_back({c.code, c.value});
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> expected = {
        {12, {3}}, {1, {0, 0, 0x4B, 0}}, {2, {8}}, {3, {5}}, {4, {1}}};
    EXPECT_EQ(commands, expected);
    EXPECT_TRUE(line.switchesParityInBand());
}

// A speed whose bytes hold 0xFF goes out with the byte doubled inside the
// command, and the server's doubled answer reads back as the same speed.
TEST(Rfc2217Line, EscapesCommandValues)
{
    FakeServer server;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(server.name()));
    ASSERT_TRUE(line.configure(0x1FF, Parity::Mark)) << line.errorText();
    EXPECT_TRUE(contains(server.raw(), {IAC, SB, 44, 1, 0, 0, 1, IAC, IAC, IAC, SE}));
}

struct RefusalCase {
    const char* name;
    std::function<void(FakeServer&)> script;
    bool opens;
    LineFailure failure;
};
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Rfc2217Refusal : public testing::TestWithParam<RefusalCase> {};

// Every way a server can let the bus down is a failure with a cause the user
// can act on.
TEST_P(Rfc2217Refusal, IsALineFailureWithItsCause)
{
    FakeServer server;
    GetParam().script(server);
    server.start();
    Rfc2217Line line;
    const bool opened = line.open(server.name());
    ASSERT_EQ(opened, GetParam().opens) << line.errorText();
    if (opened) {
        const bool allTaken = line.configure(2400, Parity::Space) && line.configure(2400, Parity::Mark)
            && line.send(0x11) && line.configure(2400, Parity::Space) && line.send(0x22)
            && line.configure(19200, Parity::Space) && line.purge();
        ASSERT_FALSE(allTaken);
    }
    EXPECT_EQ(line.failure(), GetParam().failure) << line.errorText();
    EXPECT_FALSE(line.errorText().empty());
}

const RefusalCase refusalCases[] = {
    {"ParityNoneForMark", [](FakeServer& s) { s.answers[3] = {1}; }, true, LineFailure::ParityRefused},
    {"ParitySpaceForMark",
     [](FakeServer& s) {
         // Takes space, then keeps answering space to mark.
         s.answers[3] = {5};
     },
     true, LineFailure::ParityRefused},
    {"AnotherSpeed", [](FakeServer& s) { s.answers[1] = {0, 0, 0x25, 0x80}; }, true, LineFailure::SpeedRefused},
    {"NoAnswerToTheSettings", [](FakeServer& s) { s.unanswered = {1, 2, 3, 4}; }, true, LineFailure::TimedOut},
    {"NoAnswerToThePurge", [](FakeServer& s) { s.unanswered = {12}; }, false, LineFailure::TimedOut},
    {"PortOptionRefused", [](FakeServer& s) { s.greeting = {IAC, DONT, 44}; }, false, LineFailure::NoComPort},
    {"PortOptionNeverAgreed", [](FakeServer& s) { s.greeting = {IAC, WILL, 3}; }, false, LineFailure::NoComPort},
};
INSTANTIATE_TEST_SUITE_P(Server, Rfc2217Refusal, testing::ValuesIn(refusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// 0xFF is doubled on the way out and undoubled on the way in; a command of
// the server between data bytes, with a doubled 0xFF of its own, is no data.
TEST(Rfc2217Line, EscapesDataBothWays)
{
    FakeServer server;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(server.name()));
    ASSERT_TRUE(line.configure(19200, Parity::Space));
    for (uint8_t b : {0xFF, 0x0D, 0x00, 0xFF, 0x0A})
        ASSERT_TRUE(line.send(b));
    ASSERT_TRUE(server.waitForData(5, 5000));
    EXPECT_EQ(server.data(), (std::vector<uint8_t>{0xFF, 0x0D, 0x00, 0xFF, 0x0A}));
    EXPECT_TRUE(contains(server.raw(), {IAC, IAC, 0x0D, 0x00, IAC, IAC, 0x0A}));

    server.sendRaw({0xFC, IAC, IAC, 0x0D, 0x00, IAC, SB, 44, 107, IAC, IAC, IAC, SE, 0x0D, 0x0A, IAC, IAC});
    std::vector<uint8_t> got;
    uint8_t b = 0;
    while (got.size() < 7 && line.waitByte(b, 2000) == SerialBackend::Wait::Byte)
        got.push_back(b);
    EXPECT_EQ(got, (std::vector<uint8_t>{0xFC, 0xFF, 0x0D, 0x00, 0x0D, 0x0A, 0xFF}));
    EXPECT_EQ(line.waitByte(b, 20), SerialBackend::Wait::Nothing);
}

// Whatever the server sent before it answers PURGE-DATA is stale; what it
// sends after the answer is kept.
TEST(Rfc2217Line, PurgeDropsWhatCameBeforeItsAnswer)
{
    FakeServer server;
    server.beforePurgeAnswer = {0x01, 0x02, IAC, IAC};
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(server.name()));
    server.sendRaw({0x03});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(line.purge()) << line.errorText();
    server.sendRaw({0x04});
    uint8_t b = 0;
    ASSERT_EQ(line.waitByte(b, 2000), SerialBackend::Wait::Byte);
    EXPECT_EQ(b, 0x04);
}

// The address phase in band: mark, the address byte and a parity query in one
// piece of the stream; the send returns only after the query's answer and
// two character times more. Space then goes ahead of the first data byte.
TEST(Rfc2217Line, SwitchesToMarkForTheAddressBehindABarrier)
{
    FakeServer server;
    server.queryDelayMs = 40;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(server.name()));
    ASSERT_TRUE(line.configure(2400, Parity::Space));
    ASSERT_TRUE(line.configure(2400, Parity::Mark));
    ASSERT_TRUE(line.send(0xFF)) << line.errorText();
    const int64_t returned = steadyClockMs();
    ASSERT_TRUE(line.configure(2400, Parity::Space));
    ASSERT_TRUE(line.send(0x05));
    ASSERT_TRUE(line.send(0x1D));
    ASSERT_TRUE(server.waitForData(3, 5000));

    const std::vector<uint8_t> raw = server.raw();
    const std::vector<uint8_t> addressPhase = {IAC, SB, 44, 3, 4, IAC, SE, IAC, IAC, IAC, SB, 44, 3, 0, IAC, SE};
    const size_t at = find(raw, addressPhase);
    ASSERT_NE(at, std::string::npos);
    const std::vector<uint8_t> dataPhase = {IAC, SB, 44, 3, 5, IAC, SE, 0x05, 0x1D};
    EXPECT_NE(find(raw, dataPhase, at + addressPhase.size()), std::string::npos);
    // Two character times at 2400 Bd are 9.2 ms.
    EXPECT_GE(returned - server.queryAnsweredMs(), 9);
}

// While it waits for an answer the line gives the window its turn, and what
// the turn throws ends the wait.
TEST(Rfc2217Line, GivesTheWindowItsTurnWhileItWaits)
{
    FakeServer server;
    server.queryDelayMs = 100;
    server.start();
    Rfc2217Line line;
    int turns = 0;
    line.setWaitHook([&] { ++turns; });
    ASSERT_TRUE(line.open(server.name()));
    ASSERT_TRUE(line.configure(2400, Parity::Mark));
    ASSERT_TRUE(line.send(0x01));
    EXPECT_GE(turns, 5);

    struct Abort {};
    line.setWaitHook([] { throw Abort{}; });
    EXPECT_THROW(line.send(0x02), Abort);
    line.close();
}

// A connection the server drops is a lost line, told once, as an unplugged
// adapter; a server that is not there refuses.
TEST(Rfc2217Line, LostAndRefusedConnections)
{
    uint16_t port = 0;
    {
        FakeServer server;
        port = server.port;
        server.start();
        Rfc2217Line line;
        ASSERT_TRUE(line.open(server.name()));
        server.hangUp();
        uint8_t b = 0;
        EXPECT_EQ(line.waitByte(b, 2000), SerialBackend::Wait::Failed);
        EXPECT_EQ(line.failure(), LineFailure::Unplugged);
        EXPECT_EQ(lineErrorText(server.name(), line.failure(), "chyba při příjmu", line.errorText()).find(
                      "port " + server.name() + ": zařízení bylo odpojeno nebo se přerušilo spojení"),
                  0u);
    }
    Rfc2217Line line;
    EXPECT_FALSE(line.open("rfc2217://127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(line.failure(), LineFailure::Refused);
    EXPECT_FALSE(line.open("rfc2217://localhost"));
    EXPECT_EQ(line.failure(), LineFailure::Missing);
}

// A name is looked up (off the window's thread) before connecting.
TEST(Rfc2217Line, ConnectsToANamedHost)
{
    FakeServer server;
    server.start();
    Rfc2217Line line;
    EXPECT_TRUE(line.open("rfc2217://localhost:" + std::to_string(server.port))) << line.errorText();
}

// A bus exchange over the network line through the port router: the
// address is followed by an in-band switch, never a close and reopen; a COM
// name still goes to the system's ports.
TEST(PortRouter, SendsNetworkNamesToTheNetworkLine)
{
    FakeServer server;
    server.start();
    struct NoLine : SerialBackend {
        bool open(const std::string&) override { return false; }
        bool configure(int32_t, Parity) override { return false; }
        bool send(uint8_t) override { return false; }
        Wait waitByte(uint8_t&, int) override { return Wait::Failed; }
        bool purge() override { return false; }
        void close() override {}
        int64_t nowMs() const override { return steadyClockMs(); }
        LineFailure failure() const override { return LineFailure::Missing; }
        std::string errorText() const override { return "no such port"; }
    };
    struct Local : PortSystem {
        std::string portList() override { return "COM1"; }
        std::unique_ptr<SerialBackend> newLine() override { return std::make_unique<NoLine>(); }
    } local;
    PortRouter router(local);
    EXPECT_EQ(router.portList(), "COM1");

    BusLink link(router);
    std::vector<TrafficEvent::Kind> kinds;
    QStringList lines;
    link.tap = [&](const TrafficEvent& e) {
        kinds.push_back(e.kind);
        lines << trafficLine(e, QTime(9, 0));
        EXPECT_EQ(e.port, server.name());
    };
    link.portNumber = server.name();
    link.baudRate = 19200;
    link.OtevriPort();
    ASSERT_EQ(link.portError, 0) << link.lastOpenError;
    link.sendAddress(7);
    link.sendData({9});
    link.ZavriPort();
    using K = TrafficEvent::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Open, K::Address, K::InBandSwitch, K::Data, K::Close}));
    const QString head = QString::fromStdString("09:00:00.000  " + server.name() + " 19200 Bd  ");
    EXPECT_EQ(lines.value(2), head + "parita přepnuta na space bez zavření portu (síťová linka)");
    EXPECT_TRUE(server.waitForData(2, 5000));
    EXPECT_EQ(server.data(), (std::vector<uint8_t>{7, 9}));

    link.tap = nullptr;
    link.portNumber = "1";
    link.OtevriPort();
    EXPECT_EQ(link.portError, 1);
    EXPECT_EQ(link.lastOpenFailure, LineFailure::Missing);
}
