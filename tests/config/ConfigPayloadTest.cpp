/*
 * Checks the conversion between panel settings and device configuration bytes in both directions,
 * for five unit types and the firmware bands in which their byte layout changes. Tables of literal
 * bytes pin the write requests, the command bytes and lengths, the extraction of configuration
 * from a reply body, and the ordered decode steps. A last group encodes combinations of boxes and
 * positions and decodes them again, so that encoder and decoder must agree. Each test gets its
 * layout from a type text and a firmware number through one helper. The constants near the top
 * feed tables further down, so they have to stay defined before them.
 */
#include "config/ConfigPayload.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Failures name the control a step sets, not its enum number.
static void PrintTo(const DecodeStep& step, std::ostream* os)
{
    *os << "{" << controlName(step.setting) << ", " << step.value << "}";
}

namespace {

using Bytes = std::vector<uint8_t>;
using Steps = std::vector<DecodeStep>;
using S = Setting;

// The type text has to match in full, so OXF needs its trailing blank here. A mistyped table entry
// ends in the exception, which names the text, instead of running a case against a wrong layout.
ConfigLayout layoutFor(const char* type, int firmware)
{
    // An empty optional means the text is not one of the configurable types; it must be tested
    // before the dereference below.
    const std::optional<UnitKind> kind = unitKindOf(QLatin1String(type));
    if (!kind)
        throw std::runtime_error(std::string("no layout for '") + type + "'");
    return configLayout(*kind, firmware);
}

// A panel state: the listed check boxes checked (value 1) or positions set.
ConfigValues panel(std::initializer_list<std::pair<Setting, int>> set)
{
    // Settings that are not listed keep the value a default ConfigValues gives them. The all-clear
    // cases rely on that default meaning unchecked, and position 0.
    ConfigValues values;
    for (const auto& [setting, value] : set)
        values[setting] = value;
    return values;
}

// The decode step expected for a checked box. A clear box produces no step at all, so there is no
// counterpart with value 0.
DecodeStep check(Setting s)
{
    return {s, 1};
}

// The position in this list is also the box's bit number in the round-trip mask, not its bit in
// the configuration byte. Eight boxes give 256 combinations there.
const std::vector<Setting> voqaBoxes = {S::VoqaKont,  S::VoqaTlac1, S::VoqaTlac2, S::VoqaPrep,
                                        S::VoqaAlarm, S::VoqaLed,   S::VoqaWgd,   S::VoqaPin};
// The six boxes held in bits 5 to 0, which are the ones written and decoded below firmware 450.
const std::vector<Setting> voqaLowBoxes = {S::VoqaKont, S::VoqaTlac1, S::VoqaTlac2,
                                           S::VoqaPrep, S::VoqaAlarm, S::VoqaLed};
// The last two, WIEGAND 32 and PIN, live in a second configuration byte that exists from firmware
// 140; the other four are in the first byte in every band.
const std::vector<Setting> voqiBoxes = {S::VoqiZakaz, S::VoqiOmezeni, S::VoqiRele, S::VoqiLed, S::VoqiWgd, S::VoqiPin};
const std::vector<Setting> voqiC1Boxes = {S::VoqiZakaz, S::VoqiOmezeni, S::VoqiRele, S::VoqiLed};
// This is not the decode order: decoding yields Deaktivace, Aktivace, Jedinecny and InvRele, for
// bits 64, 32, 16 and 8.
const std::vector<Setting> zelkBoxes = {S::ZelkInvRele, S::ZelkJedinecny, S::ZelkAktivace, S::ZelkDeaktivace};
const std::vector<Setting> kr06Boxes = {S::Kr06Rele, S::Kr06Led};

// Checks just the boxes given; positions such as a limit or brightness stay at their default.
ConfigValues allChecked(const std::vector<Setting>& boxes)
{
    ConfigValues values;
    for (Setting s : boxes)
        values[s] = 1;
    return values;
}

// ---------------------------------------------------------------------------
// Whole write requests built from panel values.

struct RequestCase {
    // Becomes the last part of the test name through caseName, so it must be unique within the
    // table and hold only characters that googletest accepts in names.
    const char* name;
    const char* type;
    int firmware;
    ConfigValues values;
    // The expected bytes in sending order: command first, checksum last. The address byte that
    // precedes them on the line is not included.
    Bytes request;
};

class WriteRequest : public testing::TestWithParam<RequestCase> {};

// Runs the encoder and the request framing together and compares with literal bytes. An error
// shared by encode and decode would pass the round trip, but is caught here.
TEST_P(WriteRequest, EncodedPanelGivesRequestBytes)
{
    const RequestCase& c = GetParam();
    const ConfigLayout layout = layoutFor(c.type, c.firmware);
    EXPECT_EQ(layout.writeRequest(layout.encode(c.values)), c.request);
}

// These boxes are active low: from the base 63, Kont clears bit 5 and Led clears bit 0, so the
// byte is 63 - 32 - 1 = 30.
const ConfigValues voqaKontLed = panel({{S::VoqaKont, 1}, {S::VoqaLed, 1}});
// The first byte starts from 240; Zakaz clears 128, Omezeni clears 64 and the limit is added in
// the low bits: 240 - 128 - 64 + 5 = 53. From firmware 140 a second byte starts from 3 and Pin
// clears bit 1, which leaves 1. In earlier bands that byte is absent and the Pin setting has no
// effect.
const ConfigValues voqiBanLimitPin = panel(
    {{S::VoqiZakaz, 1}, {S::VoqiOmezeni, 1}, {S::VoqiPin, 1}, {S::VoqiLimit, 5}});
// Rele clears bit 4 and the low three bits hold 7 minus the brightness. With Led unchecked, bit 3
// stays set, so the byte is 8 + (7 - 4) = 11.
const ConfigValues kr06ReleBright4 = panel({{S::Kr06Rele, 1}, {S::Kr06Brightness, 4}});

// The checksum makes the bytes after the command sum to 0 modulo 256. For Voqa450AllClear, 4 * 51
// + 255 = 459, which is 203 modulo 256, so the checksum is 53. In the seven-byte form, bytes of 51
// fill the front and the configuration follows them; ZELK has an extra 0 before its checksum. OXF
// sends 7 minus the brightness, then the time times 560 with the low byte first: time 3 is 1680 =
// 6 * 256 + 144, giving 144, 6.
const RequestCase requestCases[] = {
    {"Voqa450AllClear", "VOQA", 450, {}, {20, 51, 51, 51, 51, 255, 53}},
    {"Voqa450AllChecked", "VOQA", 450, allChecked(voqaBoxes), {20, 51, 51, 51, 51, 0, 52}},
    // Only PIN and WIEGAND 32 checked: bits 7 and 6 cleared.
    {"Voqa450PinWgd", "VOQA", 450, panel({{S::VoqaPin, 1}, {S::VoqaWgd, 1}}), {20, 51, 51, 51, 51, 63, 245}},
    // Below 450 the base is 63 and PIN / WIEGAND 32 are not written.
    {"Voqa449AllClear", "VOQA", 449, {}, {20, 51, 51, 51, 51, 63, 245}},
    {"Voqa449AllChecked", "VOQA", 449, allChecked(voqaBoxes), {20, 51, 51, 51, 51, 0, 52}},
    {"Voqa449PinWgdIgnored", "VOQA", 449, panel({{S::VoqaPin, 1}, {S::VoqaWgd, 1}}), {20, 51, 51, 51, 51, 63, 245}},
    {"Voqa410KontLed", "VOQA", 410, voqaKontLed, {8, 30, 226}},
    {"Voqa419KontLed", "VOQA", 419, voqaKontLed, {8, 30, 226}},
    {"Voqa420KontLed", "VOQA", 420, voqaKontLed, {20, 51, 51, 51, 51, 30, 22}},
    {"Voqa430KontLed", "VOQA", 430, voqaKontLed, {20, 51, 51, 51, 51, 30, 22}},
    {"Voqa430KontLedPinWgdIgnored",
     "VOQA",
     430,
     panel({{S::VoqaKont, 1}, {S::VoqaLed, 1}, {S::VoqaPin, 1}, {S::VoqaWgd, 1}}),
     {20, 51, 51, 51, 51, 30, 22}},
    {"Voqa410PinWgdIgnored", "VOQA", 410, panel({{S::VoqaPin, 1}, {S::VoqaWgd, 1}}), {8, 63, 193}},

    {"Voqi150BanLimit5Pin", "VOQI", 150, voqiBanLimitPin, {20, 51, 51, 51, 53, 1, 49}},
    {"Voqi140BanLimit5Pin", "VOQI", 140, voqiBanLimitPin, {20, 51, 51, 51, 53, 1, 49}},
    {"Voqi150PinWgd",
     "VOQI",
     150,
     panel({{S::VoqiZakaz, 1}, {S::VoqiOmezeni, 1}, {S::VoqiPin, 1}, {S::VoqiWgd, 1}, {S::VoqiLimit, 5}}),
     {20, 51, 51, 51, 53, 0, 50}},
    {"Voqi150AllClearLimit1", "VOQI", 150, panel({{S::VoqiLimit, 1}}), {20, 51, 51, 51, 241, 3, 115}},
    {"Voqi139BanLimit5Pin", "VOQI", 139, voqiBanLimitPin, {20, 51, 51, 51, 51, 53, 255}},
    {"Voqi120BanLimit5Pin", "VOQI", 120, voqiBanLimitPin, {20, 51, 51, 51, 51, 53, 255}},
    {"Voqi110BanLimit5Pin", "VOQI", 110, voqiBanLimitPin, {20, 51, 51, 51, 51, 53, 255}},
    {"Voqi109BanLimit5Pin", "VOQI", 109, voqiBanLimitPin, {18, 53, 203}},
    {"Voqi100BanLimit5Pin", "VOQI", 100, voqiBanLimitPin, {18, 53, 203}},

    {"Zelk2ModulesInvDeakt",
     "ZELK",
     100,
     panel({{S::ZelkModules, 2}, {S::ZelkInvRele, 1}, {S::ZelkDeaktivace, 1}}),
     {20, 51, 51, 51, 74, 0, 29}},
    {"ZelkAllCheckedFourModules",
     "ZELK",
     100,
     panel({{S::ZelkModules, 4},
            {S::ZelkInvRele, 1},
            {S::ZelkJedinecny, 1},
            {S::ZelkAktivace, 1},
            {S::ZelkDeaktivace, 1}}),
     {20, 51, 51, 51, 124, 0, 235}},

    {"Kr06Fw320ReleBright4", "KR06", 320, kr06ReleBright4, {20, 51, 51, 51, 51, 11, 41}},
    {"Kr06Fw310ReleBright4", "KR06", 310, kr06ReleBright4, {20, 51, 51, 51, 51, 11, 41}},
    {"Kr06Fw309ReleBright4", "KR06", 309, kr06ReleBright4, {11, 11, 245}},
    {"Kr06Fw305ReleBright4", "KR06", 305, kr06ReleBright4, {11, 11, 245}},
    {"Kr06Fw305AllClear", "KR06", 305, {}, {11, 31, 225}},

    {"OxfBright6Time3", "OXF ", 100, panel({{S::OxfBrightness, 6}, {S::OxfTime, 3}}), {20, 51, 51, 1, 144, 6, 3}},
    {"OxfBright0Time1", "OXF ", 100, panel({{S::OxfBrightness, 0}, {S::OxfTime, 1}}), {20, 51, 51, 7, 48, 2, 97}},
    {"OxfBright0Time5", "OXF ", 100, panel({{S::OxfBrightness, 0}, {S::OxfTime, 5}}), {20, 51, 51, 7, 240, 10, 153}},
};

// One name generator serves all the parameter tables; it needs nothing from the case type but a
// name member.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Without an instantiation the TEST_P body would run for no case. The table's names end up in full
// test names such as Config/WriteRequest.EncodedPanelGivesRequestBytes/Voqa450AllClear.
INSTANTIATE_TEST_SUITE_P(Config, WriteRequest, testing::ValuesIn(requestCases), caseName<RequestCase>);

// Panels of other types never leak into a request: the same request comes
// out when every other control of every panel is set as well.
TEST(WriteRequestOtherPanels, ChangeNothing)
{
    for (const RequestCase& c : requestCases) {
        const ConfigLayout layout = layoutFor(c.type, c.firmware);
        // Dereferencing this is fine further down because layoutFor has already thrown for a text
        // without a kind.
        const std::optional<UnitKind> kind = unitKindOf(QLatin1String(c.type));
        // Start from the case's own panel, so the expected request still applies after foreign
        // controls are added.
        ConfigValues values = c.values;
        // Skips the boxes of the unit under test: checking those could rightly change the request
        // and make the comparison meaningless.
        auto fill = [&](const std::vector<Setting>& boxes, UnitKind owner) {
            if (owner != *kind)
                for (Setting s : boxes)
                    values[s] = 1;
        };
        fill(voqaBoxes, UnitKind::Voqa);
        fill(voqiBoxes, UnitKind::Voqi);
        fill(zelkBoxes, UnitKind::Zelk);
        fill(kr06Boxes, UnitKind::Kr06);
        // Position controls need the same ownership guard as the boxes. Their values are non-zero,
        // so a leak would not be hidden by the default.
        if (*kind != UnitKind::Voqi)
            values[S::VoqiLimit] = 9;
        if (*kind != UnitKind::Zelk)
            values[S::ZelkModules] = 3;
        if (*kind != UnitKind::Kr06)
            values[S::Kr06Brightness] = 5;
        if (*kind != UnitKind::Oxf) {
            values[S::OxfBrightness] = 2;
            values[S::OxfTime] = 4;
        }
        // This loop is one single test, so the case name has to be added to the message to tell
        // which row failed.
        EXPECT_EQ(layout.writeRequest(layout.encode(values)), c.request) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Commands, reply shape and band boundaries.

struct BandCase {
    const char* name;
    const char* type;
    int firmware;
    uint8_t readCommand;
    uint8_t writeCommand;
    // Counts configuration bytes alone, without filler, checksum or ZELK's skipped reply byte.
    int configBytes;
    int replyBodyLength; // reply data plus checksum, after the acknowledgement
    int uncountedIndex;  // -1 when every body byte counts
    int requestLength;   // write request after the address byte
};

class Band : public testing::TestWithParam<BandCase> {};

// Checks the layout's fields against the table, then builds a real request to confirm that the
// encoder and the framing keep to those lengths.
TEST_P(Band, CommandsAndLengths)
{
    const BandCase& c = GetParam();
    const ConfigLayout layout = layoutFor(c.type, c.firmware);
    EXPECT_EQ(layout.readCommand, c.readCommand);
    EXPECT_EQ(layout.writeCommand, c.writeCommand);
    EXPECT_EQ(layout.configBytes, c.configBytes);
    EXPECT_EQ(layout.replyBodyLength(), c.replyBodyLength);
    EXPECT_EQ(layout.uncountedReplyIndex(), c.uncountedIndex);
    EXPECT_EQ(layout.firmware, c.firmware);

    // Default values are enough here, since the number of bytes depends on the layout and not on
    // which controls are set.
    const Bytes config = layout.encode(ConfigValues{});
    EXPECT_EQ(static_cast<int>(config.size()), c.configBytes);
    const Bytes request = layout.writeRequest(config);
    // ASSERT rather than EXPECT: a request of the wrong length, possibly empty, must not reach
    // front() below.
    ASSERT_EQ(static_cast<int>(request.size()), c.requestLength);
    EXPECT_EQ(request.front(), c.writeCommand);
    // Everything after the command byte, checksum included, sums to 0.
    uint8_t sum = 0;
    // Starts at 1 because the command byte is left out of the checksum. For the request 8, 30, 226
    // the sum is 30 + 226 = 256, which wraps to 0 in a uint8_t.
    for (size_t i = 1; i < request.size(); ++i)
        sum = static_cast<uint8_t>(sum + request[i]);
    EXPECT_EQ(sum, 0);
}

// Rows sit on both sides of each firmware switch: 420 and 450 for VOQA, 110 and 140 for VOQI, 310
// for KR06. ZELK and OXF have one layout, checked at 0 and 999. The read command is one above the
// write command except in the early VOQA band, where they are 10 and 8, so neither can be derived
// from the other. A reply body is the configuration plus one checksum byte, and ZELK adds one
// more: 1 + 1 + 1 = 3.
const BandCase bandCases[] = {
    {"Voqa0", "VOQA", 0, 10, 8, 1, 2, -1, 3},        {"Voqa400", "VOQA", 400, 10, 8, 1, 2, -1, 3},
    {"Voqa419", "VOQA", 419, 10, 8, 1, 2, -1, 3},    {"Voqa420", "VOQA", 420, 21, 20, 1, 2, -1, 7},
    {"Voqa449", "VOQA", 449, 21, 20, 1, 2, -1, 7},   {"Voqa450", "VOQA", 450, 21, 20, 1, 2, -1, 7},
    {"Voqa999", "VOQA", 999, 21, 20, 1, 2, -1, 7},   {"Voqi0", "VOQI", 0, 19, 18, 1, 2, -1, 3},
    {"Voqi109", "VOQI", 109, 19, 18, 1, 2, -1, 3},   {"Voqi110", "VOQI", 110, 21, 20, 1, 2, -1, 7},
    {"Voqi139", "VOQI", 139, 21, 20, 1, 2, -1, 7},   {"Voqi140", "VOQI", 140, 21, 20, 2, 3, -1, 7},
    {"Voqi999", "VOQI", 999, 21, 20, 2, 3, -1, 7},   {"Zelk0", "ZELK", 0, 21, 20, 1, 3, 1, 7},
    {"Zelk999", "ZELK", 999, 21, 20, 1, 3, 1, 7},    {"Kr06Fw0", "KR06", 0, 12, 11, 1, 2, -1, 3},
    {"Kr06Fw300", "KR06", 300, 12, 11, 1, 2, -1, 3}, {"Kr06Fw309", "KR06", 309, 12, 11, 1, 2, -1, 3},
    {"Kr06Fw310", "KR06", 310, 21, 20, 1, 2, -1, 7}, {"Kr06Fw999", "KR06", 999, 21, 20, 1, 2, -1, 7},
    {"Oxf0", "OXF ", 0, 21, 20, 3, 4, -1, 7},        {"Oxf999", "OXF ", 999, 21, 20, 3, 4, -1, 7},
};

INSTANTIATE_TEST_SUITE_P(Config, Band, testing::ValuesIn(bandCases), caseName<BandCase>);

TEST(ConfigLayout, OnlyTheFiveTypeTextsAreConfigurable)
{
    // The second member is empty for texts that must be rejected, so accepted and rejected texts
    // share one comparison in the loop.
    const std::pair<const char*, std::optional<UnitKind>> cases[] = {
        {"VOQA", UnitKind::Voqa},
        {"VOQI", UnitKind::Voqi},
        {"ZELK", UnitKind::Zelk},
        {"KR06", UnitKind::Kr06},
        {"OXF ", UnitKind::Oxf},
        // Compared in full: blank and case count.
        {"OXF", std::nullopt},
        {"voqa", std::nullopt},
        {"VOQA ", std::nullopt},
        {"KZVO", std::nullopt},
        {"QIB ", std::nullopt},
        {"BYX ", std::nullopt},
        {"KR6", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [type, kind] : cases) {
        EXPECT_EQ(unitKindOf(QLatin1String(type)), kind) << "'" << type << "'";
        // Only an engaged kind may be dereferenced; rejected texts have no layout or name to
        // compare.
        if (kind) {
            EXPECT_EQ(configLayout(*kind, 450).kind, *kind) << "'" << type << "'";
            // The kind's name is its type text without the blank.
            EXPECT_EQ(kindName(*kind), QLatin1String(type).trimmed()) << "'" << type << "'";
        }
    }
}

// The configuration bytes come out of a reply body in order; ZELK's second
// byte is skipped, whatever it holds, and is the one byte the sum leaves out.
TEST(ConfigLayout, ConfigFromReplyBody)
{
    struct Case {
        const char* type;
        int firmware;
        Bytes body;
        Bytes config;
    };
    // In the OXF row 1 + 144 + 6 + 105 = 256, so the sum wraps to 0. The two ZELK rows differ only
    // in the middle byte, 99 or 0, and expect the same result: 74 + 182 = 256 without it.
    const Case cases[] = {
        {"VOQA", 410, {30, 226}, {30}},
        {"VOQI", 120, {53, 203}, {53}},
        {"VOQI", 150, {53, 1, 202}, {53, 1}},
        {"ZELK", 100, {74, 99, 182}, {74}},
        {"ZELK", 100, {74, 0, 182}, {74}},
        {"KR06", 320, {11, 245}, {11}},
        {"OXF ", 100, {1, 144, 6, 105}, {1, 144, 6}},
    };
    for (const Case& c : cases) {
        const ConfigLayout layout = layoutFor(c.type, c.firmware);
        // configFromReply takes a bare pointer and no length, so the body must be known to have
        // the layout's size before it is passed on.
        ASSERT_EQ(static_cast<int>(c.body.size()), layout.replyBodyLength()) << c.type;
        EXPECT_EQ(layout.configFromReply(c.body.data()), c.config) << c.type << " " << c.firmware;
        // Each body above is valid: the counted bytes sum to 0.
        uint8_t sum = 0;
        // For layouts without a skipped byte the index is -1, which i never equals, so every byte
        // is added.
        for (int i = 0; i < layout.replyBodyLength(); ++i)
            if (i != layout.uncountedReplyIndex())
                sum = static_cast<uint8_t>(sum + c.body[i]);
        EXPECT_EQ(sum, 0) << c.type << " " << c.firmware;
    }
}

// ---------------------------------------------------------------------------
// Decoding: the steps and their order.

struct DecodeCase {
    const char* name;
    const char* type;
    int firmware;
    Bytes config;
    // Both order and number matter: a missing, extra or swapped step fails the case.
    Steps steps;
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, StepsInOrder)
{
    const DecodeCase& c = GetParam();
    // The vectors are compared element by element, and PrintTo above makes a mismatch readable by
    // control name.
    EXPECT_EQ(layoutFor(c.type, c.firmware).decode(c.config), c.steps);
}

// Traced by hand, ZELK's 200 goes 200 - 64 = 136, 136 - 32 = 104, 104 - 16 = 88, 88 - 8 = 80: each
// box's value still fits into what remains, so all four are checked and 80 is left as the count.
// KR06's 17 has bit 4 set and bit 3 clear, so only Led is checked, and the brightness is 7 - 1 =
// 6. OXF's 160, 15 is 15 * 256 + 160 = 4000, and 4000 / 560 gives 7. Out-of-range results are
// expected here unchanged, as the decoder does not limit them.
const DecodeCase decodeCases[] = {
    // VOQA from 450: PIN and WIEGAND 32 first, then bits 5 to 0.
    {"Voqa450AllClear", "VOQA", 450, {255}, {}},
    {"Voqa450AllChecked",
     "VOQA",
     450,
     {0},
     {check(S::VoqaPin), check(S::VoqaWgd), check(S::VoqaKont), check(S::VoqaTlac1), check(S::VoqaTlac2),
      check(S::VoqaPrep), check(S::VoqaAlarm), check(S::VoqaLed)}},
    {"Voqa450KontLed",
     "VOQA",
     450,
     {30},
     {check(S::VoqaPin), check(S::VoqaWgd), check(S::VoqaKont), check(S::VoqaLed)}},
    {"Voqa450PinOnly", "VOQA", 450, {127}, {check(S::VoqaPin)}},
    {"Voqa450WgdOnly", "VOQA", 450, {191}, {check(S::VoqaWgd)}},
    {"Voqa450TlacPrep", "VOQA", 450, {227}, {check(S::VoqaTlac1), check(S::VoqaTlac2), check(S::VoqaPrep)}},
    // Below 450 bits 7 and 6 never check PIN or WIEGAND 32, whatever they hold.
    {"Voqa449AllZero",
     "VOQA",
     449,
     {0},
     {check(S::VoqaKont), check(S::VoqaTlac1), check(S::VoqaTlac2), check(S::VoqaPrep), check(S::VoqaAlarm),
      check(S::VoqaLed)}},
    {"Voqa449KontLed", "VOQA", 449, {30}, {check(S::VoqaKont), check(S::VoqaLed)}},
    {"Voqa449AllClear", "VOQA", 449, {63}, {}},
    {"Voqa410AllClear", "VOQA", 410, {63}, {}},
    {"Voqa410KontLed", "VOQA", 410, {30}, {check(S::VoqaKont), check(S::VoqaLed)}},
    {"Voqa410HighBitsSet", "VOQA", 410, {255}, {}},
    {"Voqa410Bit7Only",
     "VOQA",
     410,
     {128},
     {check(S::VoqaKont), check(S::VoqaTlac1), check(S::VoqaTlac2), check(S::VoqaPrep), check(S::VoqaAlarm),
      check(S::VoqaLed)}},
    {"Voqa430Bit6Only",
     "VOQA",
     430,
     {64},
     {check(S::VoqaKont), check(S::VoqaTlac1), check(S::VoqaTlac2), check(S::VoqaPrep), check(S::VoqaAlarm),
      check(S::VoqaLed)}},
    {"Voqa430Bits7And6", "VOQA", 430, {192 + 30}, {check(S::VoqaKont), check(S::VoqaLed)}},

    // VOQI: four boxes, then the time limit as it remains, then C2 from 140.
    {"Voqi150SecondByte3", "VOQI", 150, {241, 3}, {{S::VoqiLimit, 1}}},
    {"Voqi150SecondByte2", "VOQI", 150, {241, 2}, {{S::VoqiLimit, 1}, check(S::VoqiWgd)}},
    {"Voqi150SecondByte1", "VOQI", 150, {241, 1}, {{S::VoqiLimit, 1}, check(S::VoqiPin)}},
    {"Voqi150SecondByte0", "VOQI", 150, {241, 0}, {{S::VoqiLimit, 1}, check(S::VoqiPin), check(S::VoqiWgd)}},
    {"Voqi150BanLimit5Pin",
     "VOQI",
     150,
     {53, 1},
     {check(S::VoqiZakaz), check(S::VoqiOmezeni), {S::VoqiLimit, 5}, check(S::VoqiPin)}},
    {"Voqi140AllChecked",
     "VOQI",
     140,
     {9, 0},
     {check(S::VoqiZakaz),
      check(S::VoqiOmezeni),
      check(S::VoqiRele),
      check(S::VoqiLed),
      {S::VoqiLimit, 9},
      check(S::VoqiPin),
      check(S::VoqiWgd)}},
    // Before 140 there is no C2, so PIN and WIEGAND 32 stay as they are.
    {"Voqi139BanLimit5", "VOQI", 139, {53}, {check(S::VoqiZakaz), check(S::VoqiOmezeni), {S::VoqiLimit, 5}}},
    {"Voqi100ReleLed", "VOQI", 100, {207}, {check(S::VoqiRele), check(S::VoqiLed), {S::VoqiLimit, 15}}},
    // The remainder goes to the up-down unchanged; the up-down limits it.
    {"Voqi120LowBits0", "VOQI", 120, {240}, {{S::VoqiLimit, 0}}},
    {"Voqi120LowBits15", "VOQI", 120, {255}, {{S::VoqiLimit, 15}}},
    {"Voqi120LowBits10", "VOQI", 120, {250}, {{S::VoqiLimit, 10}}},

    // ZELK: active-high bits from 64 down to 8, then the module count.
    {"Zelk74", "ZELK", 100, {74}, {check(S::ZelkDeaktivace), check(S::ZelkInvRele), {S::ZelkModules, 2}}},
    {"ZelkNone", "ZELK", 100, {0}, {{S::ZelkModules, 0}}},
    {"ZelkAllChecked",
     "ZELK",
     100,
     {124},
     {check(S::ZelkDeaktivace),
      check(S::ZelkAktivace),
      check(S::ZelkJedinecny),
      check(S::ZelkInvRele),
      {S::ZelkModules, 4}}},
    {"ZelkJedinecny3", "ZELK", 100, {19}, {check(S::ZelkJedinecny), {S::ZelkModules, 3}}},
    {"ZelkModules7", "ZELK", 100, {7}, {{S::ZelkModules, 7}}},
    // Bit 7 set: every box is checked and the rest is left as the count.
    {"ZelkBit7Set",
     "ZELK",
     100,
     {200},
     {check(S::ZelkDeaktivace),
      check(S::ZelkAktivace),
      check(S::ZelkJedinecny),
      check(S::ZelkInvRele),
      {S::ZelkModules, 80}}},

    // KR06: active-low relay and LED, then 7 minus the rest.
    {"Kr06Reply24", "KR06", 320, {24}, {{S::Kr06Brightness, 7}}},
    {"Kr06Reply0", "KR06", 320, {0}, {check(S::Kr06Rele), check(S::Kr06Led), {S::Kr06Brightness, 7}}},
    {"Kr06Reply11", "KR06", 320, {11}, {check(S::Kr06Rele), {S::Kr06Brightness, 4}}},
    {"Kr06Reply31", "KR06", 305, {31}, {{S::Kr06Brightness, 0}}},
    {"Kr06Reply17", "KR06", 305, {17}, {check(S::Kr06Led), {S::Kr06Brightness, 6}}},

    // OXF: 7 minus C1 as a signed number; T divided by 560, rounded down.
    // The track bars limit both later.
    {"OxfC1Is0", "OXF ", 100, {0, 144, 6}, {{S::OxfBrightness, 7}, {S::OxfTime, 3}}},
    {"OxfC1Is1", "OXF ", 100, {1, 144, 6}, {{S::OxfBrightness, 6}, {S::OxfTime, 3}}},
    {"OxfC1Is9", "OXF ", 100, {9, 144, 6}, {{S::OxfBrightness, -2}, {S::OxfTime, 3}}},
    {"OxfC1Is255", "OXF ", 100, {255, 144, 6}, {{S::OxfBrightness, -248}, {S::OxfTime, 3}}},
    {"OxfTime559", "OXF ", 100, {7, 47, 2}, {{S::OxfBrightness, 0}, {S::OxfTime, 0}}},
    {"OxfTime1119", "OXF ", 100, {7, 95, 4}, {{S::OxfBrightness, 0}, {S::OxfTime, 1}}},
    {"OxfTime1120", "OXF ", 100, {7, 96, 4}, {{S::OxfBrightness, 0}, {S::OxfTime, 2}}},
    {"OxfTime4000", "OXF ", 100, {7, 160, 15}, {{S::OxfBrightness, 0}, {S::OxfTime, 7}}},
};

INSTANTIATE_TEST_SUITE_P(Config, Decode, testing::ValuesIn(decodeCases), caseName<DecodeCase>);

// ---------------------------------------------------------------------------
// Encoding and decoding agree: every combination of a type's check boxes and
// every position of its controls comes back, with only the boxes the band
// carries.

struct Position {
    // Both ends of the range are included in the combinations.
    Setting setting;
    int from;
    int to;
};

struct RoundTripCase {
    const char* name;
    const char* type;
    int firmware;
    std::vector<Setting> boxes;   // every check box of the type's panel
    std::vector<Setting> carried; // the ones this band's bytes hold
    // Empty for a type that has only check boxes; such a case still runs once for every box mask.
    std::vector<Position> positions;
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Every position combination, the first position varying slowest.
std::vector<std::map<Setting, int>> positionCombinations(const std::vector<Position>& positions)
{
    // Begins with one empty map, not with an empty list. Otherwise nothing could be extended, and
    // a case without positions would run no checks at all.
    std::vector<std::map<Setting, int>> out{{}};
    for (const Position& p : positions) {
        std::vector<std::map<Setting, int>> next;
        // Each partial combination is copied once for every value of the current control. For OXF,
        // 7 brightness values and 5 times grow the list from 1 to 7 to 35 maps.
        for (const auto& partial : out)
            for (int v = p.from; v <= p.to; ++v) {
                auto m = partial;
                m[p.setting] = v;
                next.push_back(m);
            }
        out = next;
    }
    return out;
}

// Compares sets and maps instead of the step sequence, because the order is already pinned by the
// Decode cases; what counts here is that nothing is lost, added or repeated.
TEST_P(RoundTrip, DecodeGivesBackCheckedBoxesAndPositions)
{
    const RoundTripCase& c = GetParam();
    const ConfigLayout layout = layoutFor(c.type, c.firmware);
    const std::set<Setting> carried(c.carried.begin(), c.carried.end());

    // Everything on this type's panel, including boxes the band does not carry. A decoded step
    // outside this set belongs to another type; an uncarried box is caught later, by the
    // comparison with expectedChecks.
    std::set<Setting> own(c.boxes.begin(), c.boxes.end());
    for (const Position& p : c.positions)
        own.insert(p.setting);

    for (const auto& positions : positionCombinations(c.positions)) {
        // Bit i of the mask stands for c.boxes[i]. With no boxes, as for OXF, the bound is 1 and
        // the body runs once with mask 0. VOQI makes 64 masks for each of 9 limits, 576 runs in
        // all.
        for (unsigned mask = 0; mask < (1u << c.boxes.size()); ++mask) {
            // Controls of the other panels are all set, to show they do not
            // leak into this type's bytes.
            ConfigValues values;
            // Fills every control first, the unit's own included; the loops below then overwrite
            // the own ones, so this has to come before them. It relies on the settings being
            // numbered from 0 to settingCount - 1.
            for (int i = 0; i < settingCount; ++i)
                values.v[static_cast<size_t>(i)] = isCheckBox(static_cast<Setting>(i)) ? 1 : 3;
            std::set<Setting> expectedChecks;
            for (size_t i = 0; i < c.boxes.size(); ++i) {
                const bool on = (mask >> i) & 1u;
                // Written for uncarried boxes too, so that a checked PIN on VOQA 449, for example,
                // is shown to vanish in the encoding.
                values[c.boxes[i]] = on ? 1 : 0;
                if (on && carried.count(c.boxes[i]))
                    expectedChecks.insert(c.boxes[i]);
            }
            // Replaces the filler 3 with the position under test; without this step each
            // combination would encode the same positions.
            for (const auto& [setting, value] : positions)
                values[setting] = value;

            const Bytes config = layout.encode(values);
            const Steps steps = layout.decode(config);

            std::set<Setting> checks;
            std::map<Setting, int> gotPositions;
            for (const DecodeStep& step : steps) {
                EXPECT_TRUE(own.count(step.setting)) << "foreign control " << controlName(step.setting);
                if (isCheckBox(step.setting)) {
                    EXPECT_EQ(step.value, 1) << controlName(step.setting);
                    // insert reports false in second when the box is already in the set, which
                    // exposes a repeated step that the set comparison alone would hide.
                    EXPECT_TRUE(checks.insert(step.setting).second) << "checked twice " << controlName(step.setting);
                } else {
                    // emplace keeps the first value and reports false on a repeat, so a second
                    // step for the same control cannot pass unnoticed.
                    EXPECT_TRUE(gotPositions.emplace(step.setting, step.value).second)
                        << "set twice " << controlName(step.setting);
                }
            }
            EXPECT_EQ(checks, expectedChecks) << "box mask " << mask;
            // Also fails if a position step is missing, since the decoder must report each
            // position even when its value is 0.
            EXPECT_EQ(gotPositions, positions) << "box mask " << mask;
            // Stops at the first failing combination; otherwise one fault could repeat its message
            // for hundreds of masks.
            if (HasFailure())
                return;
        }
    }
}

// The ranges are the positions that must survive the trip, not all that the bytes can express:
// KR06 stops at brightness 6, though low bits of 0 decode to 7, and VOQI runs from 1 to 9, though
// its four bits reach 15. Firmware numbers sit at the edges of the bands, so carried changes from
// the short to the full box list at 450 for VOQA and at 140 for VOQI.
const RoundTripCase roundTripCases[] = {
    {"Voqa400", "VOQA", 400, voqaBoxes, voqaLowBoxes, {}},
    {"Voqa419", "VOQA", 419, voqaBoxes, voqaLowBoxes, {}},
    {"Voqa420", "VOQA", 420, voqaBoxes, voqaLowBoxes, {}},
    {"Voqa449", "VOQA", 449, voqaBoxes, voqaLowBoxes, {}},
    {"Voqa450", "VOQA", 450, voqaBoxes, voqaBoxes, {}},
    {"Voqi100", "VOQI", 100, voqiBoxes, voqiC1Boxes, {{S::VoqiLimit, 1, 9}}},
    {"Voqi109", "VOQI", 109, voqiBoxes, voqiC1Boxes, {{S::VoqiLimit, 1, 9}}},
    {"Voqi110", "VOQI", 110, voqiBoxes, voqiC1Boxes, {{S::VoqiLimit, 1, 9}}},
    {"Voqi139", "VOQI", 139, voqiBoxes, voqiC1Boxes, {{S::VoqiLimit, 1, 9}}},
    {"Voqi140", "VOQI", 140, voqiBoxes, voqiBoxes, {{S::VoqiLimit, 1, 9}}},
    {"Zelk", "ZELK", 100, zelkBoxes, zelkBoxes, {{S::ZelkModules, 0, 4}}},
    {"Kr06Fw300", "KR06", 300, kr06Boxes, kr06Boxes, {{S::Kr06Brightness, 0, 6}}},
    {"Kr06Fw309", "KR06", 309, kr06Boxes, kr06Boxes, {{S::Kr06Brightness, 0, 6}}},
    {"Kr06Fw310", "KR06", 310, kr06Boxes, kr06Boxes, {{S::Kr06Brightness, 0, 6}}},
    {"Oxf", "OXF ", 100, {}, {}, {{S::OxfBrightness, 0, 6}, {S::OxfTime, 1, 5}}},
};

INSTANTIATE_TEST_SUITE_P(Config, RoundTrip, testing::ValuesIn(roundTripCases), caseName<RoundTripCase>);

} // namespace
