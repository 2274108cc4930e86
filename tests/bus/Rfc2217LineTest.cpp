#include "bus/BusLink.h"
#include "bus/PortRouter.h"
#include "bus/Rfc2217Serial.h"
#include "support/ScriptedRfc2217Server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

bool contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

size_t find(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle, size_t from = 0)
{
    const auto it = std::search(hay.begin() + static_cast<long>(from), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : static_cast<size_t>(it - hay.begin());
}

// The name of a port the test knows to be good.
PortName portName(const std::string& name)
{
    return PortName::parse(name).value();
}

} // namespace

// Opening agrees on the port option and binary mode, declines what the
// client does not do and purges the server's buffers; the line is set with
// each answer checked.
TEST(Rfc2217Line, NegotiatesAndSetsTheLine)
{
    ScriptedRfc2217Server server;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(portName(server.name()))) << line.errorText();
    ASSERT_TRUE(line.configure(19200, Parity::Space)) << line.errorText();

    const std::vector<uint8_t> raw = server.raw();
    for (const std::vector<uint8_t>& offer :
         {std::vector<uint8_t>{IAC, WILL, 44}, {IAC, WILL, 0}, {IAC, DO, 0}, {IAC, WILL, 3}, {IAC, DO, 3}})
        EXPECT_TRUE(contains(raw, offer)) << int(offer[1]) << " " << int(offer[2]);
    // The server's echo and terminal type are declined.
    EXPECT_TRUE(contains(raw, {IAC, DONT, 1}));
    EXPECT_TRUE(contains(raw, {IAC, WONT, 24}));

    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> commands;
    for (const ScriptedRfc2217Server::Command& c : server.commands())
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
    ScriptedRfc2217Server server;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(portName(server.name())));
    ASSERT_TRUE(line.configure(0x1FF, Parity::Mark)) << line.errorText();
    EXPECT_TRUE(contains(server.raw(), {IAC, SB, 44, 1, 0, 0, 1, IAC, IAC, IAC, SE}));
}

struct RefusalCase {
    const char* name;
    std::function<void(ScriptedRfc2217Server&)> script;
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
    ScriptedRfc2217Server server;
    GetParam().script(server);
    server.start();
    Rfc2217Line line;
    const bool opened = line.open(portName(server.name()));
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

using Script = ScriptedRfc2217Server;

const RefusalCase refusalCases[] = {
    {"ParityNoneForMark", [](Script& s) { s.answers[3] = {1}; }, true, LineFailure::ParityRefused},
    {"ParitySpaceForMark",
     [](Script& s) {
         // Takes space, then keeps answering space to mark.
         s.answers[3] = {5};
     },
     true, LineFailure::ParityRefused},
    // Space is taken; mark, in band before the address byte, is answered
    // with NONE.
    {"MarkAnsweredWithNone", [](Script& s) { s.parityAnswers[4] = 1; }, true, LineFailure::ParityRefused},
    {"ParityQueryNeverAnswered", [](Script& s) { s.parityAnswers[0] = std::nullopt; }, true, LineFailure::TimedOut},
    {"AnotherSpeed",
     [](Script& s) {
         s.answers[1] = {0, 0, 0x25, 0x80};
     },
     true, LineFailure::SpeedRefused},
    {"NoAnswerToTheSettings",
     [](Script& s) {
         s.unanswered = {1, 2, 3, 4};
     },
     true, LineFailure::TimedOut},
    {"NoAnswerToThePurge", [](Script& s) { s.unanswered = {12}; }, false, LineFailure::TimedOut},
    {"PortOptionRefused",
     [](Script& s) {
         s.greeting = {IAC, DONT, 44};
     },
     false, LineFailure::NoComPort},
    // It answers the other options, never this one.
    {"PortOptionNeverAgreed",
     [](Script& s) {
         s.greeting = {IAC, WILL, 3};
     },
     false, LineFailure::NoComPort},
    // A server that would agree, but answers at one byte per 900 ms, has not
    // answered in time: it is no server without port control.
    {"AByteEvery900Ms", [](Script& s) { s.bytePauseMs = 900; }, false, LineFailure::TimedOut},
};
INSTANTIATE_TEST_SUITE_P(Server, Rfc2217Refusal, testing::ValuesIn(refusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// 0xFF is doubled on the way out and undoubled on the way in; a command of
// the server between data bytes, with a doubled 0xFF of its own, is no data.
TEST(Rfc2217Line, EscapesDataBothWays)
{
    ScriptedRfc2217Server server;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(portName(server.name())));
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
    ScriptedRfc2217Server server;
    server.beforePurgeAnswer = {0x01, 0x02, IAC, IAC};
    server.afterPurgeAnswer = {0x05};
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(portName(server.name())));
    server.sendRaw({0x03});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t purgedBefore = line.purgedBytes();
    ASSERT_TRUE(line.purge()) << line.errorText();
    server.sendRaw({0x04});
    std::vector<uint8_t> got;
    uint8_t b = 0;
    while (got.size() < 2 && line.waitByte(b, 2000) == SerialBackend::Wait::Byte)
        got.push_back(b);
    EXPECT_EQ(got, (std::vector<uint8_t>{0x05, 0x04}));
    // Every data byte it dropped is counted: 0x05 behind the open's own
    // purge, 0x03, and the three before the answer.
    EXPECT_EQ(line.purgedBytes() - purgedBefore, 5u);
}

// The bus reads what is pending, with no time to wait, before it cleans the
// line for the next exchange: bytes that have arrived come at once, also
// those the line has not yet read from the connection.
TEST(Rfc2217Line, WaitingNoTimeTakesWhatHasArrived)
{
    ScriptedRfc2217Server server;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(portName(server.name())));
    uint8_t b = 0;
    EXPECT_EQ(line.waitByte(b, 0), SerialBackend::Wait::Nothing);
    server.sendRaw({0x41, IAC, IAC, 0x43});
    std::vector<uint8_t> got;
    for (int tries = 0; got.size() < 3 && tries < 5000; ++tries) {
        const SerialBackend::Wait w = line.waitByte(b, 0);
        ASSERT_NE(w, SerialBackend::Wait::Failed) << line.errorText();
        if (w == SerialBackend::Wait::Byte)
            got.push_back(b);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{0x41, 0xFF, 0x43}));
    EXPECT_EQ(line.waitByte(b, 0), SerialBackend::Wait::Nothing);
}

// A purge while the server has a backlog of any size behind its answer
// drops it as it comes, within the caps, and keeps what follows the answer.
TEST(Rfc2217Line, PurgeDrainsABacklogOfAnySize)
{
    const TelnetDecoder::Limits caps;
    ScriptedRfc2217Server server;
    server.floodBefore[12] = 2 * caps.data;
    server.afterPurgeAnswer = {0x42};
    server.start();
    Rfc2217Line line;
    size_t most = 0;
    line.setTurn([&] { most = std::max(most, line.heldBytes()); });
    ASSERT_TRUE(line.open(portName(server.name()))) << line.errorText();
    uint8_t b = 0;
    ASSERT_EQ(line.waitByte(b, 2000), SerialBackend::Wait::Byte);
    EXPECT_EQ(b, 0x42);
    EXPECT_EQ(line.waitByte(b, 0), SerialBackend::Wait::Nothing);
    EXPECT_GE(server.flooded(), 2 * caps.data);
    EXPECT_LE(most, caps.data);
}

struct FloodCase {
    const char* name;
    std::vector<uint8_t> prefix; // what goes ahead of the garbage
};
void PrintTo(const FloodCase& c, std::ostream* os)
{
    *os << c.name;
}

class Rfc2217Flood : public testing::TestWithParam<FloodCase> {};

// A server that floods the line while the line waits for an answer fails
// the call, and every later one, with a cause of its own; what the line
// holds never passes the decoder's caps.
TEST_P(Rfc2217Flood, FailsTheLineWithinTheCaps)
{
    const TelnetDecoder::Limits caps;
    const size_t allCaps = caps.subnegotiation + caps.data + caps.answers + caps.replies;
    ScriptedRfc2217Server server;
    server.floodPrefix = GetParam().prefix;
    server.floodBefore[3] = 4 * caps.data;
    server.start();
    Rfc2217Line line;
    size_t most = 0;
    line.setTurn([&] { most = std::max(most, line.heldBytes()); });
    ASSERT_TRUE(line.open(portName(server.name())));
    EXPECT_FALSE(line.configure(19200, Parity::Space));
    EXPECT_EQ(line.failure(), LineFailure::Flooded) << line.errorText();
    EXPECT_LE(most, allCaps);
    EXPECT_LE(line.heldBytes(), allCaps);
    EXPECT_EQ(lineErrorText(server.name(), line.failure(), "nelze nastavit parametry linky", line.errorText())
                  .find("port " + server.name() + ": síťový převodník zahltil spojení daty (podrobnosti: 127.0.0.1:"),
              0u)
        << line.errorText();

    uint8_t b = 0;
    EXPECT_FALSE(line.send(0x01));
    EXPECT_EQ(line.failure(), LineFailure::Flooded);
    EXPECT_EQ(line.waitByte(b, 0), SerialBackend::Wait::Failed);
    EXPECT_EQ(line.failure(), LineFailure::Flooded);
    EXPECT_FALSE(line.purge());
    EXPECT_EQ(line.failure(), LineFailure::Flooded);
    // The server sees the connection shut.
    EXPECT_TRUE(server.waitForClosed(1, 5000));
}

INSTANTIATE_TEST_SUITE_P(Server, Rfc2217Flood,
                         testing::Values(FloodCase{"DataBytes", {}},
                                         FloodCase{"SubnegotiationThatNeverEnds", {IAC, SB, 44, 107}}),
                         [](const testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

// A server that sets another parity for mark fails the step that asked for
// it: configure, when the speed is set with it, with the parity cause.
TEST(Rfc2217Line, MarkRefusedFailsConfigureWithTheParityCause)
{
    ScriptedRfc2217Server server;
    server.parityAnswers[4] = 1;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(portName(server.name())));
    EXPECT_FALSE(line.configure(19200, Parity::Mark));
    EXPECT_EQ(line.failure(), LineFailure::ParityRefused);
    EXPECT_EQ(line.errorText(), "server set parity NONE for MARK");
}

// A parity query the server never answers fails the address byte's send:
// the server did not answer in time.
TEST(Rfc2217Line, AParityQueryNeverAnsweredFailsTheSendInTime)
{
    ScriptedRfc2217Server server;
    server.parityAnswers[0] = std::nullopt;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(portName(server.name())));
    ASSERT_TRUE(line.configure(19200, Parity::Space));
    ASSERT_TRUE(line.configure(19200, Parity::Mark));
    EXPECT_FALSE(line.send(0x07));
    EXPECT_EQ(line.failure(), LineFailure::TimedOut);
    EXPECT_EQ(line.errorText().rfind("no answer to SET-PARITY from 127.0.0.1:", 0), 0u) << line.errorText();
}

// A server that closes the connection in the middle of an exchange (after
// the address and two bytes of the request) is a lost line.
TEST(Rfc2217Line, AConnectionClosedMidExchangeIsALostLine)
{
    ScriptedRfc2217Server server({SimDevice::unit(5, "VOQ ", 0x45, 1234)});
    server.closeAfterDataBytes = 3;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(portName(server.name())));
    ASSERT_TRUE(line.configure(19200, Parity::Mark));
    ASSERT_TRUE(line.send(5)) << line.errorText();
    ASSERT_TRUE(line.configure(19200, Parity::Space));
    bool sent = true;
    for (uint8_t b : BusLink::identificationRequest)
        if (!(sent = line.send(b)))
            break;
    uint8_t b = 0;
    if (sent) {
        EXPECT_EQ(line.waitByte(b, 2000), SerialBackend::Wait::Failed);
    }
    // Whichever the system sees first: the server's end of the connection
    // (read), or the connection reset under a send.
    EXPECT_TRUE(line.failure() == LineFailure::ServerClosed || line.failure() == LineFailure::Unplugged)
        << line.errorText();
    EXPECT_EQ(server.busBytes().size(), 3u);
}

// The address phase in band: mark, the address byte and a parity query in one
// piece of the stream; the send returns only after the query's answer and
// two character times more. Space then goes ahead of the first data byte.
TEST(Rfc2217Line, SwitchesToMarkForTheAddressBehindABarrier)
{
    ScriptedRfc2217Server server;
    server.queryDelayMs = 40;
    server.start();
    Rfc2217Line line;
    ASSERT_TRUE(line.open(portName(server.name())));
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
    ScriptedRfc2217Server server;
    server.queryDelayMs = 100;
    server.start();
    Rfc2217Line line;
    int turns = 0;
    line.setTurn([&] { ++turns; });
    ASSERT_TRUE(line.open(portName(server.name())));
    ASSERT_TRUE(line.configure(2400, Parity::Mark));
    ASSERT_TRUE(line.send(0x01));
    EXPECT_GE(turns, 5);

    struct Abort {};
    line.setTurn([] { throw Abort{}; });
    EXPECT_THROW(line.send(0x02), Abort);
    line.close();
}

// A connection the server ends is told once, as the server's doing: a
// converter ends a client's connection when it serves another. A server that
// is not there refuses.
TEST(Rfc2217Line, LostAndRefusedConnections)
{
    uint16_t port = 0;
    {
        ScriptedRfc2217Server server;
        port = server.port;
        server.start();
        Rfc2217Line line;
        ASSERT_TRUE(line.open(portName(server.name())));
        server.hangUp();
        uint8_t b = 0;
        EXPECT_EQ(line.waitByte(b, 2000), SerialBackend::Wait::Failed);
        EXPECT_EQ(line.failure(), LineFailure::ServerClosed);
        EXPECT_EQ(lineErrorText(server.name(), line.failure(), "chyba při příjmu", line.errorText())
                      .find("port " + server.name()
                            + ": síťový převodník ukončil spojení: jeho port nejspíš "
                              "převzal jiný program, nebo se převodník vypíná"),
                  0u);
    }
    Rfc2217Line line;
    EXPECT_FALSE(line.open(portName("rfc2217://127.0.0.1:" + std::to_string(port))));
    EXPECT_EQ(line.failure(), LineFailure::Refused);
}

// A name is looked up (off the window's thread) before connecting.
TEST(Rfc2217Line, ConnectsToANamedHost)
{
    ScriptedRfc2217Server server;
    server.start();
    Rfc2217Line line;
    EXPECT_TRUE(line.open(portName("rfc2217://localhost:" + std::to_string(server.port)))) << line.errorText();
}

// A bus exchange over the network line through the port router: the
// address is followed by an in-band switch, never a close and reopen; a COM
// name still goes to the system's ports.
TEST(PortRouter, SendsNetworkNamesToTheNetworkLine)
{
    ScriptedRfc2217Server server;
    server.start();
    struct NoLine : SerialBackend {
        bool openPort(const PortName&) override { return fail("no such port", LineFailure::Missing); }
        bool configure(int32_t, Parity) override { return false; }
        bool send(uint8_t) override { return false; }
        Wait waitByte(uint8_t&, int) override { return Wait::Failed; }
        bool purge() override { return false; }
        void close() override {}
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
    link.setPortName(server.name());
    link.baudRate = 19200;
    link.OtevriPort();
    ASSERT_TRUE(link.portOpen()) << link.lastOpenError;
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
    link.setPortName("COM1");
    link.OtevriPort();
    EXPECT_FALSE(link.portOpen());
    EXPECT_EQ(link.lastOpenFailure, LineFailure::Missing);
}
