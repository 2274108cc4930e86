#include "bus/TBlockSerial.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A line on a clock of its own: every byte sent takes a character time,
// and a byte comes in every byteMs while the reply lasts.
class PacedLine : public SerialBackend {
public:
    PacedLine(int64_t& clock, int byteMs, int& opens) : clock_(clock), byteMs_(byteMs), opens_(opens) {}
    bool openPort(const PortName&) override
    {
        ++opens_;
        return true;
    }
    bool configure(int32_t, Parity) override { return true; }
    bool send(uint8_t) override
    {
        clock_ += byteMs_;
        return true;
    }
    Wait waitByte(uint8_t& byte, int maxMs) override
    {
        if (nextByteAt_ < 0)
            nextByteAt_ = clock_ + byteMs_;
        if (nextByteAt_ > clock_ + maxMs) {
            clock_ += maxMs;
            return Wait::Nothing;
        }
        clock_ = std::max(clock_, nextByteAt_);
        nextByteAt_ = clock_ + byteMs_;
        byte = 0x55;
        return Wait::Byte;
    }
    bool purge() override { return true; }
    void close() override {}
    int64_t nowMs() const override { return clock_; }
    std::string errorText() const override { return {}; }

private:
    int64_t& clock_;
    int byteMs_;
    int& opens_;
    int64_t nextByteAt_ = -1;
};

class PacedPorts : public PortSystem {
public:
    explicit PacedPorts(int byteMs) : byteMs_(byteMs) {}
    std::string portList() override { return "COM1"; }
    std::unique_ptr<SerialBackend> newLine() override { return std::make_unique<PacedLine>(clock, byteMs_, opens); }
    int64_t clock = 0;
    int opens = 0; // the opens that reached a line

private:
    int byteMs_;
};

} // namespace

// At 2400 Bd a byte takes 4.6 ms. Bytes that come one after the other never
// make a receive wait long, yet the window must still get its turn at least
// every slice, and after every byte sent.
TEST(TBlockSerialTurns, TheWindowGetsItsTurnWhileBytesKeepComing)
{
    PacedPorts ports(5);
    TBlockSerial serial(ports);
    serial.openPort("COM1");
    std::vector<int64_t> turns;
    serial.setTurn([&] { turns.push_back(ports.clock); });

    for (int i = 0; i < 8; ++i)
        serial.sendByte(0x20);
    EXPECT_EQ(turns.size(), 8u);

    turns.clear();
    const int64_t start = ports.clock;
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(serial.receiveByte(1000), 0x55);
    const int64_t took = ports.clock - start;
    ASSERT_FALSE(turns.empty());
    // No stretch of the 200 ms without a turn longer than a slice and a byte.
    int64_t last = start;
    for (int64_t t : turns) {
        EXPECT_LE(t - last, TBlockSerial::waitSliceMs + 5);
        last = t;
    }
    EXPECT_LE(ports.clock - last, TBlockSerial::waitSliceMs + 5);
    EXPECT_EQ(took, 200);
}

// A name that is no port's fails as a missing device, says what a port's
// name is, and reaches no line.
TEST(TBlockSerialOpen, ANameThatIsNoPortReachesNoLine)
{
    const char* const comForm = "port se píše COM1 až COM255 nebo rfc2217://POČÍTAČ:PORT";
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"COM0", comForm},
        {"COM256", comForm},
        {"COM03", comForm},
        {"com3", comForm},
        {"LPT1", comForm},
        {"", comForm},
        {"rfc2217://riser-3", "za počítačem chybí dvojtečka a číslo portu"},
    };
    PacedPorts ports(5);
    for (const auto& c : cases) {
        TBlockSerial serial(ports);
        try {
            serial.openPort(c.name);
            ADD_FAILURE() << c.name << " opened";
        } catch (const ESynaSerError& e) {
            EXPECT_EQ(e.errorCode, ESynaSerError::OpenFailed) << c.name;
            EXPECT_EQ(e.failure, LineFailure::Missing) << c.name;
            // An empty name is shown as "?".
            const std::string shown = *c.name ? c.name : "?";
            EXPECT_EQ(std::string(e.what()),
                      "port " + shown + ": zařízení nebylo nalezeno (podrobnosti: " + c.why + ")");
        }
        EXPECT_FALSE(serial.isOpen());
    }
    EXPECT_EQ(ports.opens, 0);
    TBlockSerial serial(ports);
    serial.openPort("COM255");
    EXPECT_EQ(ports.opens, 1);
}
