#include "sim/SimBus.h"
#include "units/UnitScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

// The scan on the simulated bus: a reply carries no address, so a unit's
// late reply can come alone while the next address is asked. Only an
// identity that the address gives again is listed, and a scan that heard
// bytes it could not account for is no clean success.

namespace {

struct Installed {
    uint8_t address;
    const char* ident;
    uint8_t firmware;
    uint16_t serial;
};

class UnitScanTest : public ::testing::Test {
protected:
    void install(const std::vector<Installed>& units)
    {
        std::vector<SimDevice> devices{SimDevice::converter("KZV ", 1502)};
        for (const Installed& u : units) {
            devices.push_back(SimDevice::unit(u.address, u.ident, u.firmware, u.serial));
            types_[u.address] = Unit::fromReplies(u.address, identOf(devices.back()).data(), u.serial).type;
        }
        bus.addPort(3, devices);
        link.setPortName("COM3");
    }

    static std::array<uint8_t, 7> identOf(SimDevice& device)
    {
        const std::vector<uint8_t> reply = device.answer(BusLink::identificationRequest);
        std::array<uint8_t, 7> body{};
        std::copy(reply.begin() + 1, reply.end(), body.begin());
        return body;
    }

    ScanResult scan(int highest)
    {
        link.OtevriPort();
        EXPECT_TRUE(link.portOpen());
        ScanResult result = scanBus(link, highest);
        link.ZavriPort();
        return result;
    }

    // Every row is the unit really at its address.
    void expectTrueRows(const ScanResult& result)
    {
        for (const Unit& listed : result.units) {
            if (listed.address == BusLink::converterAddress)
                continue;
            const auto unit = types_.find(listed.address);
            ASSERT_NE(unit, types_.end()) << "a unit listed where there is none: " << int(listed.address);
            EXPECT_EQ(listed.type, unit->second) << "at " << int(listed.address);
        }
    }

    // Identification requests sent to an address.
    int identificationsTo(uint8_t address) const
    {
        int count = 0;
        const auto bytes = bus.bytesReceived(3);
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
            if (bytes[i] == std::make_pair(address, Parity::Mark) && bytes[i + 1].first == 5)
                ++count;
        return count;
    }

    SimBus bus;
    BusLink link{bus};
    std::map<uint8_t, QString> types_;
};

TEST_F(UnitScanTest, AQuietBusIsListedWholeWithEachIdentityConfirmedTwice)
{
    install({{1, "VOQ ", 0x45, 1234}, {2, "VQI ", 0x15, 20077}, {4, "ZLK ", 0x10, 411}});
    const ScanResult result = scan(5);
    ASSERT_EQ(result.end, ScanResult::End::Completed);
    ASSERT_EQ(result.units.size(), 4u); // 1, 2, 4 and the converter
    expectTrueRows(result);
    EXPECT_FALSE(result.late.any());
    EXPECT_TRUE(replacesSavedList(result));
    EXPECT_EQ(identificationsTo(1), 3);
    EXPECT_EQ(identificationsTo(3), 1);
    EXPECT_EQ(identificationsTo(255), 3);
}

// A unit that refuses a request answers with a first byte other than 252
// and sends the rest of its answer behind it. That is no reply, and the
// rest is that answer's, not bytes from elsewhere: a refused serial number
// lists the unit without one, a refused identification lists nothing, and
// the scan is clean. More bytes behind it than the answer has are not.
struct RefusedCase {
    const char* name;
    bool serial;    // the serial-number request is refused; else the identification
    int extraBytes; // bytes behind the refused answer's rest
    bool listed;    // the unit at 1 is listed
    bool clean;     // the scan heard nothing it cannot account for
};

class RefusedAnswerScan : public UnitScanTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedAnswerScan, TheRestOfARefusedAnswerIsNoLateByte)
{
    const RefusedCase& c = GetParam();
    install({{1, "VOQ ", 0x45, 1234}, {2, "VQI ", 0x15, 20077}});
    SimFault refused = SimFault::of(SimFault::Kind::WrongAck);
    if (c.extraBytes > 0) {
        // The wrong acknowledgement and its rest, then bytes from elsewhere.
        refused.kind = SimFault::Kind::Declined;
        refused.stray.assign(size_t(c.extraBytes), 0x3C);
    }
    SimDevice& unit = *bus.device(3, 1);
    (c.serial ? unit.serialFault : unit.identFault) = refused;
    const ScanResult result = scan(2);
    ASSERT_EQ(result.end, ScanResult::End::Completed) << result.lineError;
    expectTrueRows(result);
    const bool atOne = std::any_of(result.units.begin(), result.units.end(),
                                   [](const Unit& u) { return u.address == 1; });
    EXPECT_EQ(atOne, c.listed);
    EXPECT_EQ(result.late.any(), !c.clean) << lateBytesText(result.late);
    EXPECT_EQ(replacesSavedList(result), c.clean);
    for (const Unit& u : result.units)
        if (u.address == 1)
            EXPECT_EQ(u.serial == noSerialText(), c.serial);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedAnswerScan,
                         ::testing::Values(RefusedCase{"SerialNumberRefused", true, 0, true, true},
                                           RefusedCase{"IdentificationRefused", false, 0, false, true},
                                           RefusedCase{"SerialNumberRefusedWithBytesBeyondIt", true, 2, true, false}),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A device that repeats every reply of the unit at 1 after a gap (a unit
// whose firmware answers twice, a repeater): the copies come while the
// next, empty address is asked, spaced as the unit's own replies were. No
// unit is ever listed at 2, and the copies are heard: as bytes that no
// reply explains, or, when they spoil an exchange twice, as a line that
// cannot be trusted. Either way the saved list stays.
class RepeatingUnitScan : public UnitScanTest, public ::testing::WithParamInterface<int> {};

TEST_P(RepeatingUnitScan, ItsCopiesAreNeverAUnitAtTheNextAddress)
{
    install({{0, "KR6 ", 0x31, 100}, {1, "VOQ ", 0x45, 1234}, {3, "ZLK ", 0x10, 411}});
    SimFault copy = SimFault::of(SimFault::Kind::Copied);
    copy.delayMs = GetParam();
    bus.device(3, 1)->setFault(copy);
    const ScanResult result = scan(3);
    expectTrueRows(result);
    EXPECT_FALSE(replacesSavedList(result));
    EXPECT_TRUE(std::any_of(result.units.begin(), result.units.end(), [](const Unit& u) { return u.address == 0; }));
    if (result.end == ScanResult::End::Completed) {
        EXPECT_TRUE(result.late.any());
        EXPECT_TRUE(
            std::any_of(result.units.begin(), result.units.end(), [](const Unit& u) { return u.address == 3; }));
    } else {
        EXPECT_EQ(result.end, ScanResult::End::LineFailed);
    }
}

// The quick scan confirms what it lists the same way: the copies never make
// a unit at 2 there either.
TEST_P(RepeatingUnitScan, NorInTheQuickScan)
{
    install({{0, "KR6 ", 0x31, 100}, {1, "VOQ ", 0x45, 1234}, {3, "ZLK ", 0x10, 411}});
    SimFault copy = SimFault::of(SimFault::Kind::Copied);
    copy.delayMs = GetParam();
    bus.device(3, 1)->setFault(copy);
    link.OtevriPort();
    ASSERT_TRUE(link.portOpen());
    const ScanResult result = quickScanBus(link, 3, {});
    link.ZavriPort();
    expectTrueRows(result);
    EXPECT_FALSE(replacesSavedList(result));
}

INSTANTIATE_TEST_SUITE_P(Gaps, RepeatingUnitScan, ::testing::Range(150, 801, 50),
                         [](const testing::TestParamInfo<int>& info) {
                             return "CopiedAfter" + std::to_string(info.param) + "ms";
                         });

struct LateCase {
    const char* name;
    std::vector<Installed> units;
    std::vector<uint8_t> late; // the addresses whose units answer late
    int delayMs;
};

void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.name;
}

class LateUnitsScan : public UnitScanTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateUnitsScan, NeverListsAUnitAtAnotherAddress)
{
    const LateCase& c = GetParam();
    install(c.units);
    for (uint8_t address : c.late)
        bus.device(3, address)->identFault = SimFault::late(c.delayMs);
    const ScanResult result = scan(5);
    ASSERT_EQ(result.end, ScanResult::End::Completed) << result.lineError;
    expectTrueRows(result);
    // The late reply is evidence of a unit that the rows may miss.
    EXPECT_TRUE(result.late.any());
    EXPECT_FALSE(replacesSavedList(result));
    for (uint8_t address : c.late)
        EXPECT_NE(std::find(result.late.suspects.begin(), result.late.suspects.end(), address),
                  result.late.suspects.end())
            << "address " << int(address) << " is not named";
}

const std::vector<Installed> voqaAndVoqi = {{1, "VOQ ", 0x45, 1234}, {2, "VQI ", 0x15, 20077}};
const std::vector<Installed> threeVoqa = {{1, "VOQ ", 0x45, 1}, {2, "VOQ ", 0x45, 2}, {3, "VOQ ", 0x45, 3}};

INSTANTIATE_TEST_SUITE_P(
    Delays, LateUnitsScan,
    ::testing::Values(LateCase{"BothLateBy1020ms", voqaAndVoqi, {1, 2}, 1020},
                      LateCase{"BothLateBy1500ms", voqaAndVoqi, {1, 2}, 1500},
                      LateCase{"OneLateBeforeAnEmptyAddress", {{1, "VOQ ", 0x45, 1234}}, {1}, 1300},
                      LateCase{"ThreeOfOneTypeAllLate", threeVoqa, {1, 2, 3}, 1300},
                      LateCase{"TheLastBeforeTheConverterLate", {{5, "ZLK ", 0x10, 411}}, {5}, 1200}),
    [](const testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

} // namespace
