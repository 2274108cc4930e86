#include "bus/ConverterDetection.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<PortRow> sorted(std::vector<PortRow> rows)
{
    std::sort(rows.begin(), rows.end(), [](const PortRow& a, const PortRow& b) { return a.caption < b.caption; });
    return rows;
}

TEST(PortList, ParsesOneAndTwoDigitPortsAndSkipsOtherEntries)
{
    EXPECT_EQ(parsePortList("COM1,COM3"), (std::vector<PortRow>{{"01", "1"}, {"03", "3"}}));
    EXPECT_EQ(parsePortList("COM12,COM3"), (std::vector<PortRow>{{"12", "12"}, {"03", "3"}}));
    EXPECT_EQ(parsePortList(""), std::vector<PortRow>{});
    EXPECT_EQ(parsePortList("COM"), std::vector<PortRow>{});
    EXPECT_EQ(parsePortList("COM100,LPT1,COMx,COM7,"), (std::vector<PortRow>{{"07", "7"}}));
}

struct DetectionTest : ::testing::Test {
    SimBus bus;
    BusLink link{bus};

    std::vector<int> portsOpened() const
    {
        std::vector<int> ports;
        for (const auto& e : bus.events())
            if (e.kind == SimBus::Event::Kind::Open || e.kind == SimBus::Event::Kind::OpenFailed)
                if (ports.empty() || ports.back() != e.port)
                    ports.push_back(e.port);
        return ports;
    }

    ConverterKind detect() { return detectConverter(link, sorted(parsePortList(bus.portList()))); }
};

TEST_F(DetectionTest, ProbesInAscendingOrderAndTheFirstConverterWins)
{
    bus.addPort(12, {SimDevice::converter("KZV ")});
    bus.addPort(5, {SimDevice::converter("BYX ")});
    bus.addPort(3, {});
    EXPECT_EQ(detect(), ConverterKind::Rs232);
    EXPECT_EQ(link.portNumber, "5");
    EXPECT_EQ(portsOpened(), (std::vector<int>{3, 5}));
    EXPECT_EQ(bus.openLines(), 0);
}

TEST_F(DetectionTest, UsbConverterOnATwoDigitPort)
{
    bus.addPort(12, {SimDevice::converter("KZV ")});
    bus.addPort(3, {});
    EXPECT_EQ(detect(), ConverterKind::Usb);
    EXPECT_EQ(link.portNumber, "12");
    EXPECT_EQ(portsOpened(), (std::vector<int>{3, 12}));
}

TEST_F(DetectionTest, SkipsUnitsBadSumsUnopenablePortsAndFailingProbes)
{
    SimDevice badSum = SimDevice::converter("KZV ");
    badSum.identFault = SimFault{SimFault::Kind::BadSum};
    SimDevice unitAt255 = SimDevice::unit(255, "VOQ ", 0x45, 1); // a valid reply with a unit's code
    SimDevice noMarker = SimDevice::converter("BYX ");
    noMarker.marker = 0x55;
    bus.addPort(1, {badSum});
    bus.addPort(2, {unitAt255});
    bus.addPort(4, {noMarker});
    bus.addPort(6, {SimDevice::converter("BYX ")}).opens = false;
    bus.addPort(7, {SimDevice::converter("BYX ")}).vanishAfterBytes = 1;
    bus.addPort(9, {SimDevice::converter("KZV ")});
    EXPECT_EQ(detect(), ConverterKind::Usb);
    EXPECT_EQ(link.portNumber, "9");
    EXPECT_EQ(bus.openLines(), 0);
}

TEST_F(DetectionTest, NoConverterLeavesTheLastPortProbedAndAnEmptyListKeepsPortNumber)
{
    bus.addPort(8, {});
    bus.addPort(2, {});
    EXPECT_EQ(detect(), ConverterKind::None);
    EXPECT_EQ(link.portNumber, "8");
    EXPECT_STREQ(converterStatusText(ConverterKind::None), "  CHYBA!");

    SimBus empty;
    BusLink other{empty};
    other.portNumber = "4";
    EXPECT_EQ(detectConverter(other, parsePortList(empty.portList())), ConverterKind::None);
    EXPECT_EQ(other.portNumber, "4");
    EXPECT_TRUE(empty.events().empty());
}

TEST_F(DetectionTest, FollowsAConverterMovedToAnotherPort)
{
    bus.addPort(3, {SimDevice::converter("BYX ")});
    bus.addPort(4, {});
    EXPECT_EQ(detect(), ConverterKind::Rs232);
    EXPECT_EQ(link.portNumber, "3");
    std::swap(bus.port(3)->devices, bus.port(4)->devices);
    EXPECT_EQ(detect(), ConverterKind::Rs232);
    EXPECT_EQ(link.portNumber, "4");
}

} // namespace
