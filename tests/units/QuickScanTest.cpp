#include "UnitRowPrinter.h"
#include "bus/PosixSerial.h"
#include "sim/PtySimulator.h"
#include "sim/SimBus.h"
#include "units/UnitScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

// The quick scan on the simulated bus, beside the exact scan of the same
// installation: units that answer within the receive time, however slowly,
// are listed by both alike; a reply heard with the short wait never lists a
// unit until its own address confirms it.

namespace {

struct Placed {
    uint8_t address;
    const char* ident;
    uint16_t serial;
    int delayMs = 0;          // every reply this late (0: at once)
    const char* answers = ""; // SimDevice::answers
};

struct Installation {
    std::vector<Placed> units;
    std::vector<int> listed; // the saved list's addresses
    int highest = 40;
    // A device that answers every request with a wrong acknowledgement and
    // the rest: bytes no exchange takes, in the middle of the quick pass.
    int noisyAddress = -1;
};

Installation site(std::vector<Placed> units, std::vector<int> listed = {}, int noisyAddress = -1)
{
    Installation made;
    made.units = std::move(units);
    made.listed = std::move(listed);
    made.noisyAddress = noisyAddress;
    return made;
}

std::vector<SimDevice> devicesOf(const Installation& installed)
{
    std::vector<SimDevice> devices{SimDevice::converter("KZV ", 1502)};
    for (const Placed& u : installed.units) {
        SimDevice device = SimDevice::unit(u.address, u.ident, 0x45, u.serial);
        if (u.delayMs > 0)
            device.setFault(SimFault::late(u.delayMs));
        device.answers = u.answers;
        devices.push_back(device);
    }
    if (installed.noisyAddress >= 0) {
        // More bytes than a refused answer has: a refused answer alone
        // would be no noise.
        SimDevice noise = SimDevice::unit(uint8_t(installed.noisyAddress), "VOQ ", 0x45, 1);
        noise.setFault(SimFault::of(SimFault::Kind::Declined));
        devices.push_back(noise);
    }
    return devices;
}

struct ScanRun {
    ScanResult result;
    QuickScanInfo info;
};

// One scan on a bus of its own, so that each starts from the same devices.
ScanRun scanOn(const Installation& installed, bool quick, const ScanCallbacks& callbacks = {})
{
    SimBus bus;
    bus.addPort(3, devicesOf(installed));
    BusLink link{bus};
    link.setPortName("COM3");
    link.OtevriPort();
    EXPECT_TRUE(link.portOpen());
    ScanRun run;
    run.result = quick ? quickScanBus(link, installed.highest, installed.listed, callbacks, &run.info)
                       : scanBus(link, installed.highest, callbacks);
    link.ZavriPort();
    return run;
}

std::vector<int> addressesOf(const std::vector<Unit>& units)
{
    std::vector<int> addresses;
    for (const Unit& unit : units)
        addresses.push_back(unit.address);
    return addresses;
}

bool contains(const std::vector<int>& addresses, int address)
{
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

struct TimelyCase {
    const char* name;
    Installation site;
};

void PrintTo(const TimelyCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuickScanOfTimelyUnits : public ::testing::TestWithParam<TimelyCase> {};

// Every unit answers within the receive time, whenever asked: the quick scan
// lists exactly what the exact scan lists, and each slow unit was settled by
// asking its address again with the full wait.
TEST_P(QuickScanOfTimelyUnits, ListsWhatTheExactScanLists)
{
    const Installation& installed = GetParam().site;
    const ScanRun exact = scanOn(installed, false);
    const ScanRun quick = scanOn(installed, true);
    ASSERT_EQ(exact.result.end, ScanResult::End::Completed) << exact.result.lineError;
    ASSERT_EQ(quick.result.end, ScanResult::End::Completed) << quick.result.lineError;
    EXPECT_EQ(addressesOf(quick.result.units), addressesOf(exact.result.units));
    EXPECT_EQ(quick.result.units, exact.result.units);
    EXPECT_EQ(quick.result.units.size(), installed.units.size() + 1); // and the converter
    EXPECT_EQ(quick.result.units.back().address, 255);
    EXPECT_GT(quick.info.waitMs, 0);
    EXPECT_LT(quick.info.waitMs, BusLink::receiveTimeoutMs);
    for (const Placed& u : installed.units) {
        if (u.delayMs >= quick.info.waitMs) {
            EXPECT_TRUE(contains(quick.info.askedAgain, u.address))
                << "the slow unit at " << int(u.address) << " was not asked again";
        }
    }
    // Clean where the exact scan is clean: once the suspects were asked
    // exactly, nothing is left unaccounted for.
    EXPECT_EQ(replacesSavedList(quick.result), replacesSavedList(exact.result)) << lateBytesText(quick.result.late);
}

const std::vector<Placed> fastNeighbours = {{3, "VOQ ", 31, 0, ""}, {6, "VQI ", 61, 0, ""}, {30, "ZLK ", 301, 0, ""}};

std::vector<Placed> withSlowUnitAt(uint8_t address, int delayMs)
{
    std::vector<Placed> units = fastNeighbours;
    units.push_back({address, "VOQ ", static_cast<uint16_t>(1000 + delayMs), delayMs, ""});
    std::sort(units.begin(), units.end(), [](const Placed& a, const Placed& b) { return a.address < b.address; });
    return units;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickScanOfTimelyUnits,
    ::testing::Values(TimelyCase{"FastUnitsOnly", site(fastNeighbours)},
                      TimelyCase{"FirstByteAfter2ms", site(withSlowUnitAt(10, 2))},
                      TimelyCase{"FirstByteAfter20ms", site(withSlowUnitAt(10, 20))},
                      TimelyCase{"FirstByteAfter150ms", site(withSlowUnitAt(10, 150))},
                      TimelyCase{"FirstByteAfter600ms", site(withSlowUnitAt(10, 600))},
                      TimelyCase{"FirstByteAfter990ms", site(withSlowUnitAt(10, 990))},
                      TimelyCase{"SlowUnitJustBeforeAFastOne", site(withSlowUnitAt(5, 150))},
                      TimelyCase{"SlowUnitAtTheHighestAddress", site(withSlowUnitAt(40, 990))},
                      TimelyCase{"SlowUnitNamedBySavedList", site(withSlowUnitAt(12, 600), {3, 6, 12, 30, 255})},
                      TimelyCase{"SeveralSlowUnits", site({{2, "VOQ ", 2, 150, ""},
                                                           {9, "VQI ", 9, 600, ""},
                                                           {17, "ZLK ", 17, 990, ""},
                                                           {30, "VOQ ", 30, 0, ""}})},
                      TimelyCase{"NoiseDuringTheQuickPass", site(withSlowUnitAt(20, 600), {}, 15)},
                      // Five speeds on one bus, the slow ones asked while
                      // the replies of the others are still on their way.
                      TimelyCase{"FirstBytesAfter2To900ms", site({{3, "VOQ ", 3, 2, ""},
                                                                  {11, "VQI ", 11, 20, ""},
                                                                  {19, "ZLK ", 19, 150, ""},
                                                                  {26, "VOQ ", 26, 600, ""},
                                                                  {33, "VQI ", 33, 900, ""}})},
                      // The same with every unit of one type: only the delays
                      // tell their replies apart.
                      TimelyCase{"FirstBytesAfter2To900msOneType", site({{3, "VOQ ", 3, 2, ""},
                                                                         {11, "VOQ ", 11, 20, ""},
                                                                         {19, "VOQ ", 19, 150, ""},
                                                                         {26, "VOQ ", 26, 600, ""},
                                                                         {33, "VOQ ", 33, 900, ""}})}),
    [](const testing::TestParamInfo<TimelyCase>& info) { return std::string(info.param.name); });

struct UntimelyCase {
    const char* name;
    Installation site;
    // The rows the quick scan lists, beside the converter.
    std::vector<int> listed;
    bool clean; // whether the quick scan replaces the saved list
};

void PrintTo(const UntimelyCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuickScanOfUntimelyUnits : public ::testing::TestWithParam<UntimelyCase> {};

// Units that answer only sometimes, or after the receive time: the quick
// scan lists a unit only at its own address and only where the exact scan of
// the same bus lists one too or the saved list asked for it; where a reply
// stays unexplained the saved list is kept.
TEST_P(QuickScanOfUntimelyUnits, NeverListsAPhantom)
{
    const UntimelyCase& c = GetParam();
    const ScanRun quick = scanOn(c.site, true);
    ASSERT_EQ(quick.result.end, ScanResult::End::Completed) << quick.result.lineError;
    std::vector<int> expected = c.listed;
    expected.push_back(255);
    EXPECT_EQ(addressesOf(quick.result.units), expected);
    // Each row is the unit at that address, as an exact scan of the same
    // units answering at once and always lists it.
    Installation steady = c.site;
    for (Placed& u : steady.units) {
        u.delayMs = 0;
        u.answers = "";
    }
    const std::vector<Unit> truth = scanOn(steady, false).result.units;
    for (const Unit& row : quick.result.units)
        EXPECT_NE(std::find(truth.begin(), truth.end(), row), truth.end())
            << "a row that is not the unit at " << int(row.address);
    EXPECT_EQ(replacesSavedList(quick.result), c.clean) << lateBytesText(quick.result.late);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickScanOfUntimelyUnits,
    ::testing::Values(
        // Heard quickly, then silent when asked exactly: not listed, and the
        // reply it gave stays unexplained.
        UntimelyCase{"AnswersOnlyTheFirstAsk", site({{3, "VOQ ", 31, 0, ""}, {8, "VQI ", 81, 0, "+-"}}), {3}, false},
        // Silent in the quick pass, steady after: the saved list names it,
        // and the exact ask finds it.
        UntimelyCase{"SilentOnceButNamedBySavedList",
                     site({{3, "VOQ ", 31, 0, ""}, {8, "VQI ", 81, 0, "-+"}}, {8}),
                     {3, 8},
                     true},
        // Answers every other ask: never the same identity twice in a row.
        UntimelyCase{
            "AnswersEveryOtherAsk", site({{3, "VOQ ", 31, 0, ""}, {8, "VQI ", 81, 0, "+-+-+-+-+-"}}, {8}), {3}, false},
        // Past the receive time its reply comes while later addresses are
        // asked: listed nowhere, and the list is kept.
        UntimelyCase{
            "AnswersAfterTheReceiveTime", site({{3, "VOQ ", 31, 0, ""}, {10, "VQI ", 101, 1300, ""}}), {3}, false}),
    [](const testing::TestParamInfo<UntimelyCase>& info) { return std::string(info.param.name); });

// The short wait grows with the first-byte delays of the units heard with
// it: a unit that answers after 20 ms lengthens it enough that one taking
// 35 ms, further on, is heard at once and need not be asked again.
TEST(QuickScanWait, IsLearnedFromTheUnitsHeard)
{
    const ScanRun alone = scanOn(site({{20, "VQI ", 201, 35, ""}}), true);
    const ScanRun learned = scanOn(site({{3, "VOQ ", 31, 20, ""}, {20, "VQI ", 201, 35, ""}}), true);
    ASSERT_EQ(alone.result.end, ScanResult::End::Completed);
    ASSERT_EQ(learned.result.end, ScanResult::End::Completed);
    EXPECT_LT(alone.info.waitMs, 35);
    EXPECT_TRUE(contains(alone.info.askedAgain, 20));
    EXPECT_EQ(addressesOf(alone.result.units), (std::vector<int>{20, 255}));
    EXPECT_GE(learned.info.waitMs, 2 * 20);
    EXPECT_GT(learned.info.waitMs, 35);
    EXPECT_TRUE(learned.info.askedAgain.empty());
    EXPECT_EQ(addressesOf(learned.result.units), (std::vector<int>{3, 20, 255}));
}

// Stopped while it runs, or with the line gone, it ends as the exact scan
// does: what was confirmed is told, the saved list stays.
TEST(QuickScanEnd, AnAbortOrALostLineEndsItWithoutReplacingTheList)
{
    const Installation twoUnits = site({{3, "VOQ ", 31, 0, ""}, {20, "VQI ", 201, 0, ""}});
    SimBus bus;
    bus.addPort(3, devicesOf(twoUnits));
    BusLink link{bus};
    link.setPortName("COM3");
    link.OtevriPort();
    ScanCallbacks callbacks;
    std::vector<int> told;
    callbacks.stepStarted = [&](int, int address) {
        if (address == 10)
            link.requestAbort();
    };
    callbacks.unitFound = [&](const Unit& unit) { told.push_back(unit.address); };
    const ScanResult aborted = quickScanBus(link, twoUnits.highest, {}, callbacks);
    link.ZavriPort();
    EXPECT_EQ(aborted.end, ScanResult::End::Aborted);
    EXPECT_FALSE(replacesSavedList(aborted));
    EXPECT_EQ(addressesOf(aborted.units), (std::vector<int>{3, 255}));
    EXPECT_EQ(told, addressesOf(aborted.units));

    SimBus lost;
    lost.addPort(3, devicesOf(twoUnits));
    lost.port(3)->vanishAfterBytes = 200;
    BusLink lostLink{lost};
    lostLink.setPortName("COM3");
    lostLink.OtevriPort();
    const ScanResult failed = quickScanBus(lostLink, twoUnits.highest, {});
    lostLink.ZavriPort();
    EXPECT_EQ(failed.end, ScanResult::End::LineFailed);
    EXPECT_FALSE(failed.lineError.empty());
    EXPECT_FALSE(replacesSavedList(failed));
}

// The same on a real pty, paced like a wire at both speeds, where the
// units answer in real time while the scan goes on: units whose first byte
// comes after 2, 20, 150, 600 and 900 ms, and one 600 ms unit among fast
// ones, are listed as the exact scan of the same installation lists them,
// and no unit anywhere else.
//
// And with noise during the quick pass: at address 3, where no unit is,
// something answers every request with bytes that no reply begins with,
// and none was asked before it that could have sent them. Nothing is listed
// at 3, the saved list is kept as it was, and the units after it are listed
// as ever.
struct PtyCase {
    const char* name;
    int32_t baud;
    enum class Bus { FiveSpeeds, One600ms, Noise } bus;
};

void PrintTo(const PtyCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuickScanOnAPty : public testing::TestWithParam<PtyCase> {};

TEST_P(QuickScanOnAPty, ListsWhatTheExactScanListsAndNothingElse)
{
    const PtyCase& c = GetParam();
    const bool noise = c.bus == PtyCase::Bus::Noise;
    Installation installed =
        noise                             ? site({{6, "VOQ ", 66, 2}, {9, "VQI ", 99, 20}}, {}, 3)
        : c.bus == PtyCase::Bus::One600ms ? site(
              {{1, "VOQ ", 11, 2}, {4, "VQI ", 44, 5}, {6, "VOQ ", 66, 600}, {7, "ZLK ", 77, 3}, {12, "VOQ ", 122, 2}})
                                          : site({{1, "VOQ ", 11, 2},
                                                  {3, "VQI ", 33, 20},
                                                  {5, "ZLK ", 55, 150},
                                                  {8, "KR6 ", 88, 600},
                                                  {10, "VOQ ", 100, 900}});
    installed.highest = noise ? 10 : 14;
    const std::vector<Unit> exact = scanOn(installed, false).result.units;
    ASSERT_EQ(exact.size(), installed.units.size() + 1);

    PtySimulator sim(devicesOf(installed));
    sim.setWirePacing(true);
    PosixPortSystem ports([&](const std::string&) { return sim.slavePath(); }, [] { return std::string("COM1"); });
    BusLink link{ports};
    link.setPortName("COM1");
    link.baudRate = c.baud;
    ASSERT_TRUE(link.OtevriPort()) << link.lastOpenError;
    QuickScanInfo info;
    const ScanResult quick = quickScanBus(link, installed.highest, {}, {}, &info);
    link.ZavriPort();

    ASSERT_EQ(quick.end, ScanResult::End::Completed) << quick.lineError;
    // The slow units' replies came while later addresses were asked: they
    // are listed all the same, each at its own address, and nothing else.
    EXPECT_EQ(quick.units, exact) << quickScanText(info);
    EXPECT_LT(info.waitMs, BusLink::receiveTimeoutMs);
    // Their replies are accounted for by the units found; the noise is not.
    EXPECT_EQ(replacesSavedList(quick), !noise) << lateBytesText(quick.late);
}

INSTANTIATE_TEST_SUITE_P(QuickScan, QuickScanOnAPty,
                         testing::Values(PtyCase{"At19200", 19200, PtyCase::Bus::FiveSpeeds},
                                         PtyCase{"At2400", 2400, PtyCase::Bus::FiveSpeeds},
                                         PtyCase{"One600msUnitAt19200", 19200, PtyCase::Bus::One600ms},
                                         PtyCase{"One600msUnitAt2400", 2400, PtyCase::Bus::One600ms},
                                         PtyCase{"NoiseAt2400", 2400, PtyCase::Bus::Noise}),
                         [](const testing::TestParamInfo<PtyCase>& info) { return std::string(info.param.name); });

// A unit whose bytes only the exact scan would have heard as late bytes is
// never left out with the saved list replaced: the quick scan either lists
// it or says that bytes came that no reply explains, as the exact scan does.
// On the simulated bus and on the paced pty.
//
// - A unit that answers in 150 ms only every second ask, beside another
//   150 ms unit (of another type, and of its own type, whose replies are
//   the same bytes): its reply is excused only by its own unit, never by
//   the other one.
// - A unit that answers 1.05 s late at the highest address, and one 1.2 s
//   late early in a short range: their replies come after the quick pass,
//   while the line is still watched.
struct MissingCase {
    const char* name;
    Installation site;
    int address; // the unit that must be listed or reported
};

void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* everySecondAsk()
{
    static const std::string answers = [] {
        std::string made;
        for (int i = 0; i < 200; ++i)
            made += "+-";
        return made;
    }();
    return answers.c_str();
}

Installation inRange(std::vector<Placed> units, int highest)
{
    Installation made = site(std::move(units));
    made.highest = highest;
    return made;
}

const std::vector<MissingCase>& missingCases()
{
    static const std::vector<MissingCase> cases = {
        {"EverySecondAskBesideAnotherType",
         inRange({{3, "VOQ ", 31, 0, ""}, {8, "VQI ", 81, 150, everySecondAsk()}, {10, "ZLK ", 101, 150, ""}}, 14), 8},
        {"EverySecondAskBesideTheSameType",
         inRange({{3, "VQI ", 31, 0, ""}, {8, "VOQ ", 81, 150, everySecondAsk()}, {10, "VOQ ", 101, 150, ""}}, 14), 8},
        {"LateAtTheHighestAddress", inRange({{3, "VOQ ", 31, 0, ""}, {14, "VQI ", 141, 1050, ""}}, 14), 14},
        {"LateEarlyInAShortRange", inRange({{1, "VQI ", 11, 1200, ""}, {4, "VOQ ", 41, 0, ""}}, 5), 1},
    };
    return cases;
}

void expectListedOrReported(const ScanResult& quick, const MissingCase& c, const QuickScanInfo& info)
{
    ASSERT_EQ(quick.end, ScanResult::End::Completed) << quick.lineError;
    const std::vector<int> listed = addressesOf(quick.units);
    EXPECT_TRUE(contains(listed, c.address) || quick.late.any()) << quickScanText(info);
    if (!contains(listed, c.address)) {
        EXPECT_FALSE(replacesSavedList(quick));
        EXPECT_TRUE(contains(quick.late.suspects, c.address)) << lateBytesText(quick.late);
    }
    // Every row is the unit at its address.
    Installation steady = c.site;
    for (Placed& u : steady.units) {
        u.delayMs = 0;
        u.answers = "";
    }
    const std::vector<Unit> truth = scanOn(steady, false).result.units;
    for (const Unit& row : quick.units)
        EXPECT_NE(std::find(truth.begin(), truth.end(), row), truth.end())
            << "a row that is not the unit at " << int(row.address);
}

class QuickScanNeverExcusesAMissingUnit : public testing::TestWithParam<MissingCase> {};

TEST_P(QuickScanNeverExcusesAMissingUnit, OnTheSimulatedBus)
{
    const ScanRun quick = scanOn(GetParam().site, true);
    expectListedOrReported(quick.result, GetParam(), quick.info);
    // The exact scan of the same bus does not list it cleanly either.
    const ScanRun exact = scanOn(GetParam().site, false);
    EXPECT_FALSE(contains(addressesOf(exact.result.units), GetParam().address) && replacesSavedList(exact.result));
}

TEST_P(QuickScanNeverExcusesAMissingUnit, OnThePacedPty)
{
    for (int32_t baud : {19200, 2400}) {
        SCOPED_TRACE(baud);
        PtySimulator sim(devicesOf(GetParam().site));
        sim.setWirePacing(true);
        PosixPortSystem ports([&](const std::string&) { return sim.slavePath(); }, [] { return std::string("COM1"); });
        BusLink link{ports};
        link.setPortName("COM1");
        link.baudRate = baud;
        ASSERT_TRUE(link.OtevriPort()) << link.lastOpenError;
        QuickScanInfo info;
        const ScanResult quick = quickScanBus(link, GetParam().site.highest, {}, {}, &info);
        link.ZavriPort();
        expectListedOrReported(quick, GetParam(), info);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuickScanNeverExcusesAMissingUnit, testing::ValuesIn(missingCases()),
                         [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

} // namespace
