#include "bus/BusLink.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Kind = SimBus::Event::Kind;

struct BusLinkTest : ::testing::Test {
    SimBus bus;
    BusLink link{bus};

    void SetUp() override
    {
        bus.addPort(3, {SimDevice::converter("BYX ")});
        link.setPortName("COM3");
    }

    BusReply::Outcome identifyConverter()
    {
        EXPECT_TRUE(link.OtevriPort());
        last = link.identify(255);
        link.ZavriPort();
        return last.outcome;
    }
    BusReply last;
};

TEST(RequestChecksum, ExcludesTheCommandByteAndWraps)
{
    EXPECT_EQ(requestChecksum({29, 0, 0, 0, 0, 0}), 227);
    EXPECT_EQ(requestChecksum({51, 51, 51, 51, 255}), 53);
    EXPECT_EQ(requestChecksum({0}), 0);
    EXPECT_EQ(requestChecksum({}), 0);
}

TEST_F(BusLinkTest, IdentificationSendsAddressWithMarkAndDataWithSpaceAcrossAReopen)
{
    ASSERT_EQ(identifyConverter(), BusReply::Outcome::Valid);

    const std::vector<std::pair<uint8_t, Parity>> expected = {
        {255, Parity::Mark}, {5, Parity::Space}, {29, Parity::Space}, {0, Parity::Space},  {0, Parity::Space},
        {0, Parity::Space},  {0, Parity::Space}, {0, Parity::Space},  {227, Parity::Space}};
    EXPECT_EQ(bus.bytesReceived(3), expected);

    // open, purge | the clean line's purge, mark, address byte, purge, close | open, purge, space,
    // data..., purge, close
    std::vector<Kind> kinds;
    for (const auto& e : bus.events())
        if (e.kind != Kind::Byte || e.parity == Parity::Mark)
            kinds.push_back(e.kind);
    const std::vector<Kind> expectedKinds = {Kind::Open,  Kind::Purge,     Kind::Purge, Kind::Configure,
                                             Kind::Byte,  Kind::Purge,     Kind::Close, Kind::Open,
                                             Kind::Purge, Kind::Configure, Kind::Purge, Kind::Close};
    EXPECT_EQ(kinds, expectedKinds);
    EXPECT_EQ(bus.openLines(), 0);
    ASSERT_EQ(last.body.size(), 7u);
    EXPECT_EQ(last.body[0], 170);
    EXPECT_EQ(std::string(last.body.begin() + 1, last.body.begin() + 5), "BYX ");
}

TEST_F(BusLinkTest, ReplyFaultsGiveNoReplyOrAnInvalidOne)
{
    struct Case {
        const char* name;
        SimFault fault;
        BusReply::Outcome expected;
        size_t bytesRead; // reply bytes taken off the line
    };
    SimFault silent{SimFault::Kind::Silent};
    SimFault wrongAck{SimFault::Kind::WrongAck};
    SimFault badSum{SimFault::Kind::BadSum};
    SimFault cut{SimFault::Kind::CutShort};
    cut.cutAfter = 7; // ack and six of the seven body bytes
    SimFault slow{SimFault::Kind::SlowByte};
    slow.slowIndex = 3;
    slow.delayMs = 1200;
    SimFault slowButInTime = slow;
    slowButInTime.delayMs = 900;
    const Case cases[] = {
        {"silent", silent, BusReply::Outcome::None, 0},
        {"wrong ack", wrongAck, BusReply::Outcome::None, 1},
        {"bad sum", badSum, BusReply::Outcome::Invalid, 8},
        {"cut short", cut, BusReply::Outcome::None, 7},
        {"slow byte", slow, BusReply::Outcome::None, 3},
        {"slow byte in time", slowButInTime, BusReply::Outcome::Valid, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.device(3, 255)->identFault = c.fault;
        EXPECT_EQ(identifyConverter(), c.expected);
        // What a slow reply still had on its way has come and gone.
        bus.sleepMs(5000);
    }
}

TEST_F(BusLinkTest, AWrongAcknowledgementIsARefusedAnswerReadWithItsRest)
{
    bus.device(3, 255)->identFault = SimFault{SimFault::Kind::WrongAck};
    link.OtevriPort();
    int pumps = 0;
    link.setTurn([&] { ++pumps; });
    const BusReply reply = link.identify(255);
    EXPECT_EQ(reply.outcome, BusReply::Outcome::None);
    EXPECT_TRUE(reply.wrongAck);
    EXPECT_FALSE(reply.spoiled());
    // The rest behind the wrong byte is that answer's: no late byte, and
    // the exchange is not run again.
    EXPECT_FALSE(link.lateBytes().any());
    // No body byte was taken, so the window was never given a turn for one:
    // the turns are one after each of the nine bytes sent, one for the close
    // inside the exchange, two while the line is watched to be quiet before
    // it (every 8 ms of 20), and three while it is watched for more behind
    // the rest (20 ms).
    EXPECT_EQ(pumps, 9 + 1 + 2 + 3);
    link.ZavriPort();
}

TEST_F(BusLinkTest, BodyOf512IsValidAndOneOffIsNot)
{
    // 170, "BYX", space, firmware 0x21, checksum 34: the seven bytes add up to 512.
    SimDevice& conv = *bus.device(3, 255);
    EXPECT_EQ(conv.answer(BusLink::identificationRequest), (std::vector<uint8_t>{252, 170, 66, 89, 88, 32, 33, 34}));
    EXPECT_EQ(identifyConverter(), BusReply::Outcome::Valid);
}

TEST_F(BusLinkTest, ZavriPortTwiceOrWithoutAPortDoesNothing)
{
    link.ZavriPort();
    link.OtevriPort();
    link.ZavriPort();
    link.ZavriPort();
    EXPECT_EQ(bus.countEvents(Kind::Close), 1);
    EXPECT_EQ(link.blockSerial, nullptr);
}

TEST_F(BusLinkTest, OpeningAMissingPortSetsPortErrorSilently)
{
    link.setPortName("COM7");
    link.OtevriPort();
    EXPECT_FALSE(link.portOpen());
    link.setPortName("COM3");
    link.OtevriPort();
    EXPECT_TRUE(link.portOpen());
    link.ZavriPort();
}

TEST_F(BusLinkTest, AbortRequestedWhileWaitingEndsTheExchangeAndTheOperationReleasesThePort)
{
    bus.device(3, 255)->identFault = SimFault{SimFault::Kind::Silent};
    link.setTurn([&] { link.requestAbort(); });
    {
        BusLink::Operation op(link);
        link.OtevriPort();
        EXPECT_THROW(link.identify(255), BusAborted);
        link.ZavriPort();
    }
    EXPECT_FALSE(link.busy());
    EXPECT_FALSE(link.abortRequested());
    EXPECT_EQ(bus.openLines(), 0);
}

TEST_F(BusLinkTest, APortThatVanishesMidExchangeFailsTheDataPhase)
{
    bus.port(3)->vanishAfterBytes = 1; // the address byte goes out, then the adapter is gone
    link.OtevriPort();
    try {
        link.identify(255);
        ADD_FAILURE() << "the exchange went on";
    } catch (const ESynaSerError& e) {
        EXPECT_EQ(e.failure, LineFailure::Unplugged);
    }
    EXPECT_FALSE(link.requestMayHaveGoneOut());
    link.ZavriPort();
    EXPECT_EQ(bus.openLines(), 0);
}

// Replies carry no address: what keeps one unit's reply from being taken
// for another's is that every exchange starts on a clean line and takes a
// reply only when nothing follows it.
struct CleanLineTest : ::testing::Test {
    SimBus bus;
    BusLink link{bus};
    std::vector<TrafficEvent> log;

    void SetUp() override
    {
        bus.addPort(3, {SimDevice::unit(1, "VOQ ", 0x45, 1234), SimDevice::unit(2, "VQI ", 0x15, 20077)});
        link.setPortName("COM3");
        link.tap = [this](const TrafficEvent& e) { log.push_back(e); };
        link.OtevriPort();
        ASSERT_TRUE(link.portOpen());
    }
    void TearDown() override { link.ZavriPort(); }

    // The identifier of an identification reply's body.
    static std::string identified(const BusReply& reply)
    {
        return reply.body.size() < 5 ? std::string() : std::string(reply.body.begin() + 1, reply.body.begin() + 5);
    }
    int replies(TrafficEvent::Outcome outcome) const
    {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const TrafficEvent& e) {
            return e.kind == TrafficEvent::Kind::Reply && e.outcome == outcome;
        }));
    }
    bool logged(TrafficEvent::Kind kind) const
    {
        return std::any_of(log.begin(), log.end(), [&](const TrafficEvent& e) { return e.kind == kind; });
    }
};

TEST_F(CleanLineTest, AReplyThatCameAfterItsTimeOutIsNeverTakenForTheNextUnits)
{
    // Unit 1 answers 1.3 s late: during the exchange with unit 2, whose own
    // reply the converter passes on right after it.
    bus.device(3, 1)->identFault = SimFault::late(1300);
    EXPECT_EQ(link.identify(1).outcome, BusReply::Outcome::None);
    const BusReply second = link.identify(2);
    ASSERT_EQ(second.outcome, BusReply::Outcome::Valid);
    EXPECT_EQ(identified(second), "VQI ");
    // The first try got unit 1's reply with unit 2's behind it and took
    // neither; the second was clean, after the late bytes were dropped.
    EXPECT_EQ(replies(TrafficEvent::Outcome::Trailing), 1);
    EXPECT_TRUE(logged(TrafficEvent::Kind::LateBytes));
}

TEST_F(CleanLineTest, BytesWaitingBeforeAnExchangeAreDroppedAndShown)
{
    // A late reply that is whole before the next exchange begins.
    bus.device(3, 1)->identFault = SimFault::late(1300);
    EXPECT_EQ(link.identify(1).outcome, BusReply::Outcome::None);
    bus.sleepMs(1000);
    const BusReply second = link.identify(2);
    ASSERT_EQ(second.outcome, BusReply::Outcome::Valid);
    EXPECT_EQ(identified(second), "VQI ");
    const auto late = std::find_if(log.begin(), log.end(),
                                   [](const TrafficEvent& e) { return e.kind == TrafficEvent::Kind::LateBytes; });
    ASSERT_NE(late, log.end());
    EXPECT_EQ(late->bytes.size(), 8u); // unit 1's whole identification reply
    EXPECT_EQ(late->bytes[0], BusLink::ackByte);
    EXPECT_EQ(replies(TrafficEvent::Outcome::Trailing), 0);
}

TEST_F(CleanLineTest, ALineThatKeepsAddingBytesToRepliesFailsAsALineError)
{
    struct Case {
        const char* name;
        SimFault fault;
    };
    SimFault flood = SimFault::of(SimFault::Kind::Trailing);
    flood.stray.assign(200, 0x55);
    const Case cases[] = {
        {"every reply twice", SimFault::of(SimFault::Kind::Doubled)},
        {"stray bytes after every reply", SimFault::of(SimFault::Kind::Trailing)},
        {"a flood after the reply", flood},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.device(3, 2)->setFault(c.fault);
        log.clear();
        try {
            link.identify(2);
            ADD_FAILURE() << "a reply was taken";
        } catch (const ESynaSerError& e) {
            EXPECT_EQ(e.failure, LineFailure::StrayBytes);
            EXPECT_NE(std::string(e.what()).find("port COM3: "), std::string::npos) << e.what();
        }
        EXPECT_EQ(replies(TrafficEvent::Outcome::Valid), 0);
        bus.sleepMs(100);
        link.OtevriPort();
    }
}

TEST_F(CleanLineTest, AWrongAcknowledgementWithTheRealReplyBehindItIsTriedAgain)
{
    // A stray byte ahead of the reply: the first try sees it as the
    // acknowledgement and the reply behind it, the second is clean.
    bus.device(3, 1)->identFault = SimFault::late(1300);
    bus.device(3, 1)->identFault.slowIndex = 1; // the ack in time, the body 1.3 s late
    EXPECT_EQ(link.identify(1).outcome, BusReply::Outcome::None);
    const BusReply second = link.identify(2);
    ASSERT_EQ(second.outcome, BusReply::Outcome::Valid);
    EXPECT_EQ(identified(second), "VQI ");
}

TEST_F(CleanLineTest, ALineFailureWhileTheReplyComesIsRaisedNotTakenForSilence)
{
    bus.port(3)->vanishAfterBytes = 9; // the whole request goes out, then the adapter is gone
    try {
        link.identify(2);
        ADD_FAILURE() << "the lost line was taken for a silent unit";
    } catch (const ESynaSerError& e) {
        EXPECT_EQ(e.failure, LineFailure::Unplugged);
    }
    EXPECT_TRUE(link.requestMayHaveGoneOut());
}

TEST_F(CleanLineTest, AnAddressPhaseThatFailsIsALineError)
{
    bus.port(3)->noMarkSpace = true;
    try {
        link.identify(2);
        ADD_FAILURE() << "the exchange went on";
    } catch (const ESynaSerError& e) {
        EXPECT_EQ(e.failure, LineFailure::NoMarkSpace);
    }
    EXPECT_FALSE(link.requestMayHaveGoneOut());
}

} // namespace
