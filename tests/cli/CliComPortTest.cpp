#include "CliTestFixture.h"
#include "cli/CliDispatcher.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"

#include <gtest/gtest.h>

#include <sstream>

// Ports numbered 100 and above, as Windows gives them to the adapters of a
// machine that has seen many: the system lists COM12, COM100 and COM120,
// with the converter on COM120. kavor-cli offers them in ascending number,
// finds the converter there, and reaches the bus through it by name.

namespace {

class CliHighComPort : public ::testing::Test {
protected:
    CliHighComPort()
    {
        bus.addPort(120, {SimDevice::converter("KZV ", 7), SimDevice::unit(2, "VOQ ", 0x45, 1234, {0xDE})});
        bus.addPort(12);
        bus.addPort(100);
    }

    int run(const QStringList& args, QString& out)
    {
        const CliRun r = runCliOn(bus, args);
        out = r.out;
        EXPECT_EQ(r.err, "");
        return r.exit;
    }

    // The ports opened, in order, each once for a run of opens.
    std::vector<int> portsOpened() const
    {
        std::vector<int> ports;
        for (const SimBus::Event& e : bus.events())
            if (e.kind == SimBus::Event::Kind::Open && (ports.empty() || ports.back() != e.port))
                ports.push_back(e.port);
        return ports;
    }

    TempWorkDir work;
    SimBus bus;
};

TEST_F(CliHighComPort, IsOfferedFoundAndUsedByName)
{
    QString out;
    ASSERT_EQ(run({"ports"}, out), exitOk);
    EXPECT_EQ(out, "COM12  simulovaný port\nCOM100  simulovaný port\nCOM120  simulovaný port\n");
    ASSERT_EQ(run({"complete", "ports"}, out), exitOk);
    EXPECT_EQ(out, "COM12\nCOM100\nCOM120\n");

    ASSERT_EQ(run({"detect"}, out), exitOk);
    EXPECT_EQ(out, "převodník USB na portu COM120\n");
    EXPECT_EQ(portsOpened(), (std::vector<int>{12, 100, 120}));

    bus.clearEvents();
    ASSERT_EQ(run({"scan", "--port", "COM120", "--to", "2"}, out), exitOk);
    EXPECT_EQ(out, "adresa  typ   firmware  sériové číslo\n"
                   "002     VOQA  4.5.0     20301234\n"
                   "255     KZVO  2.1.0     31500007\n"
                   "nalezeno jednotek: 2\n");
    EXPECT_EQ(portsOpened(), std::vector<int>{120});
}

} // namespace
