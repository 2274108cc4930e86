#include "bus/BusLink.h"
#include "bus/ConverterDetection.h"
#include "bus/PortRouter.h"
#include "bus/PosixSerial.h"
#include "sim/PtySimulator.h"
#include "sim/Ser2net.h"

#include <gtest/gtest.h>

// The network line against a real ser2net on 127.0.0.1 in front of the bus
// simulator's pty. The tests start and stop ser2net themselves; without it
// they fail, they never skip.

namespace {

// The machine's own ports are none here: only network names reach a line.
class NoLocalPorts : public PosixPortSystem {
public:
    NoLocalPorts() : PosixPortSystem([](const std::string&) { return std::string(); }, [] { return std::string(); }) {}
};

struct Exchange {
    uint8_t address;
    std::vector<uint8_t> data;
    int bodyLength;
};

} // namespace

// Every address byte reaches the tty under mark parity and every data byte
// under space, by ser2net's own writes and line settings as strace saw
// them, over a few hundred exchanges whose addresses, requests and replies
// hold 0xFF, 0x0D and 0x00.
TEST(Ser2net, AddressBytesGoOutWithMarkAndDataWithSpace)
{
    PtySimulator sim({SimDevice::converter(), SimDevice::unit(0, "VOQ ", 0x45, 5, {0x00}),
                      SimDevice::unit(13, "KR6 ", 0x31, 0xFF0D, {0x0D})});
    Ser2net server(sim.slavePath(), {true, false});
    NoLocalPorts local;
    PortRouter ports(local);
    BusLink link(ports);
    link.baudRate = 19200;
    link.setPortName(server.portName());
    link.OtevriPort();
    ASSERT_TRUE(link.portOpen()) << link.lastOpenError;

    // Identification at 255 (0xFF), a general write at 13 (0x0D) with 0xFF,
    // 0x0D and 0x00 in its payload, a read at 0 and the serial number at 13
    // (its reply holds 0x0D and 0xFF).
    const std::vector<Exchange> exchanges = {
        {255, BusLink::identificationRequest, BusLink::identificationBodyLength},
        {13, {20, 0xFF, 0x0D, 0x00, 0xFF, 0x0D, requestChecksum({0xFF, 0x0D, 0x00, 0xFF, 0x0D})}, 1},
        {0, {21}, 2},
        {13, {9}, 3},
    };
    std::vector<TtyByte> expected;
    int valid = 0;
    for (int i = 0; i < 300; ++i) {
        const Exchange& e = exchanges[static_cast<size_t>(i) % exchanges.size()];
        BusRequest request;
        request.address = e.address;
        request.data = e.data;
        request.bodyLength = e.bodyLength;
        valid += link.exchange(request).valid();
        expected.push_back({e.address, 'M'});
        for (uint8_t b : e.data)
            expected.push_back({b, 'S'});
    }
    link.ZavriPort();
    server.stop();
    EXPECT_EQ(valid, 300);

    const std::vector<TtyByte> written = server.ttyWrites();
    ASSERT_EQ(written.size(), expected.size());
    int wrongParity = 0;
    int wrongByte = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        wrongByte += written[i].byte != expected[i].byte;
        if (written[i].parity != expected[i].parity && wrongParity++ < 5)
            ADD_FAILURE() << "byte " << i << " (" << int(written[i].byte) << ") went out with parity "
                          << written[i].parity;
    }
    EXPECT_EQ(wrongParity, 0);
    EXPECT_EQ(wrongByte, 0);
}

// Detection finds the converter behind ser2net; when ser2net goes away in
// the middle of the connection, the exchange ends with one line failure of
// the lost connection, and the next open is refused.
TEST(Ser2net, DetectsTheConverterAndReportsADroppedConnection)
{
    PtySimulator sim({SimDevice::converter("BYX ")});
    auto server = std::make_unique<Ser2net>(sim.slavePath());
    NoLocalPorts local;
    PortRouter ports(local);
    BusLink link(ports);
    link.baudRate = 19200;
    std::vector<TrafficEvent> events;
    link.tap = [&](const TrafficEvent& e) { events.push_back(e); };

    std::vector<PortProbe> probes;
    const PortRow row{server->portName(), server->portName()};
    EXPECT_EQ(detectConverter(link, {row}, &probes), ConverterKind::Rs232);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(portProbeText(probes[0], ports.describe(row.name)), server->portName() + ": převodník odpovídá");
    ASSERT_EQ(link.portName(), server->portName());

    link.OtevriPort();
    ASSERT_TRUE(link.portOpen()) << link.lastOpenError;
    link.sendAddress(255);
    server->kill();
    events.clear();
    std::string failure;
    try {
        link.sendData(BusLink::identificationRequest);
        BusRequest request;
        request.bodyLength = BusLink::identificationBodyLength;
        link.receiveReply(request);
    } catch (const ESynaSerError& e) {
        failure = e.what();
        // The server's end of the connection, or a reset when it went with
        // bytes unread: whichever the system sees first.
        EXPECT_TRUE(e.failure == LineFailure::ServerClosed || e.failure == LineFailure::Unplugged) << e.what();
    }
    int lineErrors = 0;
    for (const TrafficEvent& e : events) {
        if (e.kind == TrafficEvent::Kind::LineError) {
            ++lineErrors;
            failure = e.error;
        }
    }
    EXPECT_EQ(lineErrors, 1);
    EXPECT_TRUE(failure.rfind("port " + server->portName() + ": síťový převodník ukončil spojení", 0) == 0
                || failure.rfind("port " + server->portName() + ": zařízení bylo odpojeno", 0) == 0)
        << failure;
    link.ZavriPort();

    const std::string name = server->portName();
    server.reset();
    link.setPortName(name);
    link.OtevriPort();
    EXPECT_FALSE(link.portOpen());
    EXPECT_EQ(link.lastOpenFailure, LineFailure::Refused);
    EXPECT_EQ(link.lastOpenError.rfind("port " + name + ": síťový převodník odmítl spojení", 0), 0u)
        << link.lastOpenError;
}

namespace {

// A converter serves one client at a time: a second program that connects
// while the first holds the line is refused, and is told that another
// program has the port, not that the line was lost or timed out.
TEST(Ser2net, ASecondClientIsToldThatTheConverterServesAnother)
{
    PtySimulator sim({SimDevice::converter("BYX ")});
    Ser2net server(sim.slavePath());
    NoLocalPorts local;
    PortRouter ports(local);
    BusLink first(ports);
    BusLink second(ports);
    for (BusLink* link : {&first, &second}) {
        link->setPortName(server.portName());
        link->baudRate = 19200;
    }
    first.OtevriPort();
    ASSERT_TRUE(first.portOpen()) << first.lastOpenError;
    ASSERT_EQ(first.identify(255).outcome, BusReply::Outcome::Valid);

    second.OtevriPort();
    EXPECT_FALSE(second.portOpen());
    EXPECT_EQ(second.lastOpenFailure, LineFailure::ServerClosed) << second.lastOpenError;
    EXPECT_NE(second.lastOpenError.find("převzal jiný program"), std::string::npos) << second.lastOpenError;

    // The first goes on undisturbed.
    EXPECT_EQ(first.identify(255).outcome, BusReply::Outcome::Valid);
    first.ZavriPort();
    second.ZavriPort();
}

} // namespace
