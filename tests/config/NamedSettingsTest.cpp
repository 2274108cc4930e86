/*
 * Checks the named settings in both directions between names, control values and configuration
 * bytes. The parameterized suites build a layout from a unit type and firmware number, then either
 * encode values into bytes, parse and apply named changes, or turn a reply's bytes into shown
 * names and texts. A change passes through two stages that can each refuse it: parseChanges, which
 * is given the type and firmware, and applyChanges, which also sees the unit's present values. The
 * remaining tests cover which settings a firmware offers, where two firmwares count as one band,
 * and how dependent settings follow their trigger.
 */
#include "config/NamedSettings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The named settings against the codec: every name reaches its control's
// bits and comes back from them, reads are limited as the controls limit
// them, and bands are told apart where the bytes or the settings differ.

namespace {

struct Band {
    const char* name;
    // Four characters, so the short name keeps its trailing blank: "OXF " and not "OXF".
    const char* type;
    int firmware;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Band.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const Band& b, std::ostream* os)
{
    *os << b.name;
}

// One firmware for each range in which a type's layout or settings may differ, mostly the first of
// its range. A new boundary needs a row here and a pair in NamedSettingsSameBand.
const Band bands[] = {
    {"VoqaFw400", "VOQA", 400}, {"VoqaFw420", "VOQA", 420}, {"VoqaFw450", "VOQA", 450}, {"VoqiFw100", "VOQI", 100},
    {"VoqiFw110", "VOQI", 110}, {"VoqiFw140", "VOQI", 140}, {"Zelk", "ZELK", 100},      {"Kr06Fw300", "KR06", 300},
    {"Kr06Fw310", "KR06", 310}, {"Oxf", "OXF ", 120},
};

class NamedSettingsBand : public testing::TestWithParam<Band> {};

// Each setting at each value of its range, the others at their start
// values: encoded and read back, every setting shows what was set. A name
// tied to the wrong Setting, a wrong range or a wrong scale shows here.
TEST_P(NamedSettingsBand, EveryValueOfEverySettingSurvivesEncodeAndRead)
{
    const std::optional<UnitKind> kind = unitKindOf(QString::fromLatin1(GetParam().type));
    ASSERT_TRUE(kind);
    const std::optional<ConfigLayout> layout = configLayout(*kind, GetParam().firmware);
    // Reading an empty configuration gives initial values, and the trip through encode and back
    // turns them into values that bytes have already carried. A later mismatch then comes from the
    // setting being moved, not from the starting point.
    const ConfigValues start = valuesFromConfig(*layout, layout->encode(valuesFromConfig(*layout, {})));
    const std::vector<const NamedSetting*> settings = settingsOf(layout->kind, layout->firmware);
    // Without settings the loops below would not run and the test would pass having checked
    // nothing.
    ASSERT_FALSE(settings.empty());
    for (const NamedSetting* s : settings) {
        // Both ends of the range are included, because limiting and scaling errors show there
        // first.
        for (int position = s->minPosition; position <= s->maxPosition; ++position) {
            ConfigValues values = start;
            values[s->setting] = position;
            const ConfigValues read = valuesFromConfig(*layout, layout->encode(values));
            // Looks at the other settings as well as the moved one, so two settings that share a
            // bit by mistake are caught when one disturbs the other.
            for (const NamedSetting* other : settings)
                EXPECT_EQ(read[other->setting], values[other->setting])
                    << s->name << " at " << position << ", looking at " << other->name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Config, NamedSettingsBand, testing::ValuesIn(bands),
                         [](const testing::TestParamInfo<Band>& info) { return std::string(info.param.name); });

// Each name reaches its own bits: from a unit with everything off, the
// change alone gives these configuration bytes.
struct BitsCase {
    const char* name;
    const char* type;
    int firmware;
    // "Off" is not one byte value. VOQA, VOQI and KR06 switch a setting on by clearing its bit, so
    // they start from set bits, while ZELK sets the bit and starts from 0. VOQI's 241 also holds
    // the lowest time limit in its low four bits.
    std::vector<uint8_t> before;
    std::vector<std::pair<QString, QString>> changes;
    std::vector<uint8_t> after;
};
void PrintTo(const BitsCase& c, std::ostream* os)
{
    *os << c.name;
}

class NamedSettingsBits : public testing::TestWithParam<BitsCase> {};

TEST_P(NamedSettingsBits, ChangeGivesTheBytesOfItsControl)
{
    const BitsCase& c = GetParam();
    const ConfigLayout layout = configLayout(*unitKindOf(QString::fromLatin1(c.type)), c.firmware);
    ConfigValues values = valuesFromConfig(layout, c.before);
    const ParsedChanges parsed = parseChanges(layout.kind, layout.firmware, c.changes);
    ASSERT_TRUE(parsed.refusals.isEmpty()) << parsed.refusals.join('\n').toStdString();
    // applyChanges alters values in place and returns its refusals, so an empty list means the
    // changes were made.
    ASSERT_TRUE(applyChanges(layout.kind, values, parsed.changes).isEmpty());
    // Compares whole bytes, so a change that also touched a neighbouring bit fails.
    EXPECT_EQ(layout.encode(values), c.after);
}

// Door contact clears bit 5: 255 - 32 = 223. The alarm sound depends on it, so its row switches
// both on: 255 - 32 - 2 = 221. VOQI keeps tens of minutes in the low four bits: 90 turns 0xF1 into
// 0xF9, 249. Brightness is stored as its distance from 7: for KR06, 4 gives 3 in the low three
// bits and 31 becomes 27. OXF's display time is 560 counts a second, low byte first: 3 s is 1680 =
// 6 * 256 + 144, hence {144, 6}.
INSTANTIATE_TEST_SUITE_P(
    Config, NamedSettingsBits,
    testing::Values(
        BitsCase{"DoorContact", "VOQA", 450, {255}, {{"door_contact", "on"}}, {223}},
        BitsCase{"ButtonInput1", "VOQA", 450, {255}, {{"button_input1", "on"}}, {239}},
        BitsCase{"ButtonInput2", "VOQA", 450, {255}, {{"button_input2", "on"}}, {247}},
        BitsCase{"ToggleMode", "VOQA", 450, {255}, {{"toggle_mode", "on"}}, {251}},
        BitsCase{"AlarmSound", "VOQA", 450, {255}, {{"door_contact", "on"}, {"alarm_sound", "on"}}, {221}},
        BitsCase{"VoqaIdleLed", "VOQA", 450, {255}, {{"idle_led_blink", "on"}}, {254}},
        BitsCase{"VoqaWiegand", "VOQA", 450, {255}, {{"wiegand32", "on"}}, {191}},
        BitsCase{"VoqaPin", "VOQA", 450, {255}, {{"pin_code", "on"}}, {127}},
        BitsCase{"RepeatEntryBan", "VOQI", 150, {241, 3}, {{"repeat_entry_ban", "on"}}, {113, 3}},
        BitsCase{
            "BanTimeLimit", "VOQI", 150, {241, 3}, {{"repeat_entry_ban", "on"}, {"ban_time_limit", "on"}}, {49, 3}},
        BitsCase{"TimeLimit", "VOQI", 150, {241, 3}, {{"time_limit_min", "90"}}, {249, 3}},
        BitsCase{"SingleRelay", "VOQI", 150, {241, 3}, {{"single_relay", "on"}}, {209, 3}},
        BitsCase{"VoqiIdleLed", "VOQI", 150, {241, 3}, {{"idle_led_blink", "on"}}, {225, 3}},
        BitsCase{"VoqiWiegand", "VOQI", 150, {241, 3}, {{"wiegand32", "on"}}, {241, 2}},
        BitsCase{"VoqiPin", "VOQI", 150, {241, 3}, {{"pin_code", "on"}}, {241, 1}},
        BitsCase{"Modules", "ZELK", 100, {0}, {{"modules", "3"}}, {3}},
        BitsCase{"InverseRelay", "ZELK", 100, {0}, {{"inverse_relay", "on"}}, {8}},
        BitsCase{"UniqueAccess", "ZELK", 100, {0}, {{"unique_access", "on"}}, {16}},
        BitsCase{"SignalActivates", "ZELK", 100, {0}, {{"signal_activates_buttons", "on"}}, {32}},
        BitsCase{"SignalDeactivates", "ZELK", 100, {0}, {{"signal_deactivates_buttons", "on"}}, {64}},
        BitsCase{"Kr06Brightness", "KR06", 320, {31}, {{"brightness", "4"}}, {27}},
        BitsCase{"ReaderAuxRelay", "KR06", 320, {31}, {{"reader_aux_relay", "on"}}, {15}},
        BitsCase{"ReaderIdleLed", "KR06", 320, {31}, {{"reader_idle_led_blink", "on"}}, {23}},
        BitsCase{"OxfBrightness", "OXF ", 120, {7, 48, 2}, {{"brightness", "6"}}, {1, 48, 2}},
        BitsCase{"DisplayTime", "OXF ", 120, {7, 48, 2}, {{"display_time_s", "3"}}, {7, 144, 6}}),
    [](const testing::TestParamInfo<BitsCase>& info) { return std::string(info.param.name); });

// A read shows what the panel's controls would show: the up-downs and
// track bars limit what a reply holds to their ranges.
struct ReadCase {
    const char* name;
    const char* type;
    int firmware;
    std::vector<uint8_t> config;
    std::vector<std::pair<QString, QString>> expected; // the settings named here; the others are not looked at
};
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class NamedSettingsRead : public testing::TestWithParam<ReadCase> {};

TEST_P(NamedSettingsRead, ShowsTheValuesTheControlsWouldShow)
{
    const ReadCase& c = GetParam();
    const ConfigLayout layout = configLayout(*unitKindOf(QString::fromLatin1(c.type)), c.firmware);
    const std::vector<std::pair<QString, QString>> shown = namedValues(layout, valuesFromConfig(layout, c.config));
    for (const auto& [name, value] : c.expected) {
        // Found by name, so the expectations do not depend on the order in which namedValues lists
        // the settings.
        const auto it = std::find_if(shown.begin(), shown.end(), [&](const auto& p) { return p.first == name; });
        // Has to stop the test here: the next line dereferences the iterator.
        ASSERT_NE(it, shown.end()) << name.toStdString();
        EXPECT_EQ(it->second, value) << name.toStdString();
    }
}

// These replies hold values outside a control's range. VOQI's low four bits give 0 or 15, shown as
// 10 and 90 minutes. ZELK's 0x4F has 7 in its low three bits, shown as 4 modules, and bit 6 set.
// KR06's 24 has 0 there, which would be brightness 7 and is shown as 6. OXF's {47, 2} is 559
// counts, one short of a second, yet shows 1; {0xA0, 0x0F} is 4000, just over 7 seconds, and shows
// 5.
INSTANTIATE_TEST_SUITE_P(
    Config, NamedSettingsRead,
    testing::Values(
        ReadCase{"VoqiLimitZeroShowsTheLowest", "VOQI", 150, {0xF0, 3}, {{"time_limit_min", "10"}}},
        ReadCase{"VoqiLimitFifteenShowsTheHighest", "VOQI", 150, {0xFF, 3}, {{"time_limit_min", "90"}}},
        ReadCase{"VoqiSecondByteBothChecked", "VOQI", 150, {0xF5, 0}, {{"pin_code", "on"}, {"wiegand32", "on"}}},
        ReadCase{
            "ZelkSevenModulesShowsFour", "ZELK", 100, {0x4F}, {{"modules", "4"}, {"signal_deactivates_buttons", "on"}}},
        ReadCase{
            "Kr06BothBitsSetShowsBrightnessSix", "KR06", 320, {24}, {{"brightness", "6"}, {"reader_aux_relay", "off"}}},
        ReadCase{"OxfBrightnessAboveSevenShowsZero", "OXF ", 120, {9, 48, 2}, {{"brightness", "0"}}},
        ReadCase{"OxfTimeJustUnderOneSecondShowsOne", "OXF ", 120, {0, 47, 2}, {{"display_time_s", "1"}}},
        ReadCase{"OxfTimeAboveFiveShowsFive", "OXF ", 120, {0, 0xA0, 0x0F}, {{"display_time_s", "5"}}},
        // Below 4.5.0 the high bits mean nothing and the settings are not shown.
        ReadCase{"VoqaFw410HighBitsClear", "VOQA", 410, {0x1E}, {{"door_contact", "on"}, {"idle_led_blink", "on"}}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(NamedSettings, SettingsOfABandFollowItsFirmware)
{
    auto names = [](UnitKind kind, int firmware) {
        QStringList list;
        for (const NamedSetting* s : settingsOf(kind, firmware))
            list << QLatin1String(s->name);
        return list;
    };
    // Each boundary is tried from both sides, so a comparison that is off by one firmware number
    // fails.
    EXPECT_FALSE(names(UnitKind::Voqa, 449).contains("pin_code"));
    EXPECT_TRUE(names(UnitKind::Voqa, 450).contains("pin_code"));
    EXPECT_FALSE(names(UnitKind::Voqi, 139).contains("wiegand32"));
    EXPECT_TRUE(names(UnitKind::Voqi, 140).contains("wiegand32"));
    // Comparing the whole list fixes the order of the names too.
    EXPECT_EQ(names(UnitKind::Oxf, 120), (QStringList{"brightness", "display_time_s"}));
}

struct BandPair {
    const char* name;
    UnitKind kind;
    int a, b;
    bool same;
};
void PrintTo(const BandPair& c, std::ostream* os)
{
    *os << c.name;
}

class NamedSettingsSameBand : public testing::TestWithParam<BandPair> {};

TEST_P(NamedSettingsSameBand, TellsBandsApartWhereBytesOrSettingsDiffer)
{
    const BandPair& c = GetParam();
    EXPECT_EQ(sameBand(c.kind, c.a, c.b), c.same);
    // The answer must not depend on which firmware is given first.
    EXPECT_EQ(sameBand(c.kind, c.b, c.a), c.same);
}

// The pairs sit right at the boundaries: 420 and 450 for VOQA, 110 and 140 for VOQI, 310 for KR06.
// The pairs expected to match span the stretch between boundaries, such as 420 to 449, or for ZELK
// 100 to 990.
INSTANTIATE_TEST_SUITE_P(Config, NamedSettingsSameBand,
                         testing::Values(BandPair{"VoqaOwnCommands", UnitKind::Voqa, 400, 419, true},
                                         BandPair{"VoqaCommandsChange", UnitKind::Voqa, 419, 420, false},
                                         BandPair{"VoqaGeneralCommands", UnitKind::Voqa, 420, 449, true},
                                         BandPair{"VoqaPinAndWiegandCome", UnitKind::Voqa, 449, 450, false},
                                         BandPair{"VoqaNewerFirmware", UnitKind::Voqa, 450, 460, true},
                                         BandPair{"VoqiCommandsChange", UnitKind::Voqi, 109, 110, false},
                                         BandPair{"VoqiSecondByteComes", UnitKind::Voqi, 139, 140, false},
                                         BandPair{"ZelkAnyFirmware", UnitKind::Zelk, 100, 990, true},
                                         BandPair{"Kr06CommandsChange", UnitKind::Kr06, 309, 310, false}),
                         [](const testing::TestParamInfo<BandPair>& info) { return std::string(info.param.name); });

// The panel's rules on a VOQA unit read with door contact, alarm sound and
// idle LED on.
TEST(NamedSettings, ChangesFollowThePanelsRules)
{
    const ConfigLayout layout = configLayout(UnitKind::Voqa, 450);
    // 0xDC is 1101 1100: bits 5, 1 and 0 are clear, which on VOQA means door contact, alarm sound
    // and idle LED are on.
    const ConfigValues read = valuesFromConfig(layout, {0xDC});
    ASSERT_TRUE(read.checked(Setting::VoqaAlarm));
    // Parsing must succeed here, so what the lambda returns are the refusals of applyChanges
    // alone. It uses EXPECT because GoogleTest's ASSERT macros need a function that returns void.
    auto change = [&](const std::vector<std::pair<QString, QString>>& pairs, ConfigValues& values) {
        const ParsedChanges parsed = parseChanges(layout.kind, layout.firmware, pairs);
        EXPECT_TRUE(parsed.refusals.isEmpty()) << parsed.refusals.join('\n').toStdString();
        return applyChanges(layout.kind, values, parsed.changes);
    };

    // Switching the trigger off clears what depends on it.
    ConfigValues values = read;
    EXPECT_TRUE(change({{"door_contact", "off"}}, values).isEmpty());
    EXPECT_FALSE(values.checked(Setting::VoqaAlarm));

    // Switching a dependent on without its trigger is refused, and nothing
    // changes.
    values = valuesFromConfig(layout, {0xFE});
    const ConfigValues before = values;
    // From 0xFE, door contact and alarm sound are both off. toggle_mode has no part in the
    // refusal, so a single message is expected.
    EXPECT_EQ(change({{"alarm_sound", "on"}, {"toggle_mode", "on"}}, values),
              QStringList{"alarm_sound=on: vyžaduje door_contact=on"});
    // Changes are applied together or not at all: the acceptable toggle_mode must not have been
    // set either.
    EXPECT_EQ(values.v, before.v);

    // A state the unit was read in is left alone when its trigger does not
    // change: the alarm sound stays on with the door contact off.
    values = valuesFromConfig(layout, {0xFD});
    // In 0xFD just bit 1 is clear, a state that could not be reached through changes but that a
    // unit may report.
    ASSERT_TRUE(values.checked(Setting::VoqaAlarm));
    EXPECT_TRUE(change({{"toggle_mode", "on"}}, values).isEmpty());
    EXPECT_TRUE(values.checked(Setting::VoqaAlarm));
}

} // namespace
