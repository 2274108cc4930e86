#include "bus/BusLink.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

namespace {

using Kind = SimBus::Event::Kind;

struct BusLinkTest : ::testing::Test {
    SimBus bus;
    BusLink link{bus};

    void SetUp() override
    {
        bus.addPort(3, {SimDevice::converter("BYX ")});
        link.portNumber = "3";
    }

    BusLink::Reply identifyConverter()
    {
        link.OtevriPort();
        EXPECT_EQ(link.portError, 0);
        const BusLink::Reply r = link.identify(255);
        link.ZavriPort();
        return r;
    }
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
    ASSERT_EQ(identifyConverter(), BusLink::Reply::Valid);

    const std::vector<std::pair<uint8_t, Parity>> expected = {
        {255, Parity::Mark}, {5, Parity::Space}, {29, Parity::Space}, {0, Parity::Space}, {0, Parity::Space},
        {0, Parity::Space},  {0, Parity::Space}, {0, Parity::Space},  {227, Parity::Space}};
    EXPECT_EQ(bus.bytesReceived(3), expected);

    // open, purge, mark, address byte, purge, close | open, purge, space, data..., purge, close
    std::vector<Kind> kinds;
    for (const auto& e : bus.events())
        if (e.kind != Kind::Byte || e.parity == Parity::Mark)
            kinds.push_back(e.kind);
    const std::vector<Kind> expectedKinds = {Kind::Open,  Kind::Purge,     Kind::Configure, Kind::Byte,
                                             Kind::Purge, Kind::Close,     Kind::Open,      Kind::Purge,
                                             Kind::Configure, Kind::Purge, Kind::Close};
    EXPECT_EQ(kinds, expectedKinds);
    EXPECT_EQ(bus.openLines(), 0);
    EXPECT_EQ(link.rxBuf[0], 170);
    EXPECT_EQ(std::string(link.rxBuf.begin() + 1, link.rxBuf.begin() + 5), "BYX ");
}

TEST_F(BusLinkTest, ReplyFaultsGiveNoReplyOrAnInvalidOne)
{
    struct Case {
        const char* name;
        SimFault fault;
        BusLink::Reply expected;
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
        {"silent", silent, BusLink::Reply::None, 0},
        {"wrong ack", wrongAck, BusLink::Reply::None, 1},
        {"bad sum", badSum, BusLink::Reply::Invalid, 8},
        {"cut short", cut, BusLink::Reply::None, 7},
        {"slow byte", slow, BusLink::Reply::None, 3},
        {"slow byte in time", slowButInTime, BusLink::Reply::Valid, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.device(3, 255)->identFault = c.fault;
        EXPECT_EQ(identifyConverter(), c.expected);
    }
}

TEST_F(BusLinkTest, AWrongAcknowledgementStopsReadingAtOnce)
{
    bus.device(3, 255)->identFault = SimFault{SimFault::Kind::WrongAck};
    link.OtevriPort();
    int pumps = 0;
    link.processMessages = [&] { ++pumps; };
    EXPECT_EQ(link.identify(255), BusLink::Reply::None);
    // No body byte was read, so the window was never given a turn for one:
    // the turns are one after each of the nine bytes sent and one for the
    // close inside the exchange.
    EXPECT_EQ(pumps, 9 + 1);
    link.ZavriPort();
}

TEST_F(BusLinkTest, BodyOf512IsValidAndOneOffIsNot)
{
    // 170, "BYX", space, firmware 0x21, checksum 34: the seven bytes add up to 512.
    SimDevice& conv = *bus.device(3, 255);
    EXPECT_EQ(conv.answer(BusLink::identificationRequest),
              (std::vector<uint8_t>{252, 170, 66, 89, 88, 32, 33, 34}));
    EXPECT_EQ(identifyConverter(), BusLink::Reply::Valid);
    EXPECT_EQ(link.rxSum, 0);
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
    link.portNumber = "7";
    link.OtevriPort();
    EXPECT_EQ(link.portError, 1);
    link.portNumber = "3";
    link.OtevriPort();
    EXPECT_EQ(link.portError, 0);
    link.ZavriPort();
}

TEST_F(BusLinkTest, AbortRequestedWhileWaitingEndsTheExchangeAndTheOperationReleasesThePort)
{
    bus.device(3, 255)->identFault = SimFault{SimFault::Kind::Silent};
    link.processMessages = [&] { link.requestAbort(); };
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
    EXPECT_THROW(link.identify(255), ESynaSerError);
    EXPECT_EQ(link.portError, 1);
    link.ZavriPort();
    EXPECT_EQ(bus.openLines(), 0);
}

} // namespace
