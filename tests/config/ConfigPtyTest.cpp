#include "bus/BusLink.h"
#include "bus/PosixSerial.h"
#include "config/ConfigExchange.h"
#include "config/ConfigPayload.h"
#include "sim/PtySimulator.h"

#include <gtest/gtest.h>

#include <termios.h>

// The configuration read and write through the real termios line, with the
// simulated unit on the far end of a pty. A pty carries no parity bit, so
// only the bytes are checked here; the parity of each byte is checked on the
// simulated bus.

namespace {

// Bounds a test that has gone wrong; a passing test never comes near it.
constexpr int generousMs = 5000;
constexpr uint8_t unitAddress = 23;

// "COM1" is the pty's slave; the port is opened as the window opens it.
class ConfigPty : public ::testing::Test {
protected:
    explicit ConfigPty(SimDevice unit)
        : sim({std::move(unit)}),
          ports([this](const std::string& name) { return name == "COM1" ? sim.slavePath() : std::string(); },
                [] { return std::string("COM1"); }),
          link(ports)
    {
        link.setPortName("COM1");
        link.baudRate = 19200;
    }

    void SetUp() override
    {
        link.OtevriPort();
        ASSERT_TRUE(link.portOpen());
    }

    void TearDown() override { link.ZavriPort(); }

    std::vector<uint8_t> received(size_t count) const
    {
        EXPECT_TRUE(sim.waitForReceived(count, generousMs));
        std::vector<uint8_t> bytes;
        for (const PtySimulator::Arrival& a : sim.received())
            bytes.push_back(a.byte);
        return bytes;
    }

    // After an exchange the line stays at the data phase's settings: space
    // parity (CMSPAR without PARODD on a pty) at the link's speed.
    void expectDataPhaseLine() const
    {
        const std::optional<termios> tio = sim.slaveSettings();
        ASSERT_TRUE(tio);
        EXPECT_EQ(cfgetospeed(&*tio), speed_t(B19200));
        EXPECT_TRUE(tio->c_cflag & CMSPAR);
        EXPECT_FALSE(tio->c_cflag & PARODD);
    }

    PtySimulator sim;
    PosixPortSystem ports;
    BusLink link;
};

class ConfigPtyOxf : public ConfigPty {
protected:
    ConfigPtyOxf() : ConfigPty(SimDevice::unit(unitAddress, "OXF ", 0x12, std::nullopt, {1, 144, 6})) {}
    const ConfigLayout layout = configLayout(UnitKind::Oxf, 120);
};

TEST_F(ConfigPtyOxf, ReadReturnsTheUnitsConfiguration)
{
    const ConfigReadResult result = readConfiguration(link, unitAddress, layout);

    EXPECT_EQ(result.outcome, ConfigReadResult::Outcome::Valid);
    EXPECT_EQ(result.config, (std::vector<uint8_t>{1, 144, 6}));
    EXPECT_EQ(received(2), (std::vector<uint8_t>{unitAddress, 21}));
    EXPECT_EQ(sim.requestsAnswered(), 1);
    expectDataPhaseLine();
}

TEST_F(ConfigPtyOxf, WriteIsAcceptedAndReadsBack)
{
    EXPECT_EQ(writeConfiguration(link, unitAddress, layout.writeRequest({4, 96, 4})), ConfigWriteOutcome::Accepted);
    EXPECT_EQ(received(8), (std::vector<uint8_t>{unitAddress, 20, 51, 51, 4, 96, 4, 50}));
    expectDataPhaseLine();

    // A second exchange on the same open port finds the written bytes.
    const ConfigReadResult result = readConfiguration(link, unitAddress, layout);
    EXPECT_EQ(result.outcome, ConfigReadResult::Outcome::Valid);
    EXPECT_EQ(result.config, (std::vector<uint8_t>{4, 96, 4}));
    EXPECT_EQ(sim.requestsAnswered(), 2);
}

} // namespace
