/*
 * Translates between panel values and the bytes a unit sends and accepts, by type and firmware
 * band. A unit's type text and firmware number select a layout; on a read the layout strips the
 * reply down to C1.. and decodes it into steps, and on a write it encodes values and wraps them in
 * a request. Encoding and decoding mirror each other bit by bit, so a change to one needs the same
 * change in the other. The tables are constant and the functions share no other state.
 */
#include "config/ConfigPayload.h"

#include "bus/BusLink.h"

#include <limits>

namespace {

// Indexed by the number of the Setting, so the order must follow the enumeration exactly; a
// missing entry would leave a null pointer at the end.
const char* const controlNames[settingCount] = {
    "checkBoxVoqaKont",     "checkBoxVoqaTlac1",      "checkBoxVoqaTlac2",   "checkBoxVoqaPrep",
    "checkBoxVoqaAlarm",    "checkBoxVoqaLed",        "checkBoxVoqaWgd",     "checkBoxVoqaPin",
    "checkBoxVoqiZakaz",    "checkBoxVoqiOmezeni",    "checkBoxVoqiRele",    "checkBoxVoqiLed",
    "checkBoxVoqiWgd",      "checkBoxVoqiPin",        "checkBoxZelkInvRele", "checkBoxZelkJedinecny",
    "checkBoxZelkAktivace", "checkBoxZelkDeaktivace", "checkBoxKr06Rele",    "checkBoxKr06Led",
    "UpDownVoqiOmezeni",    "UpDownZelkPocetMod",     "trackBarJas",         "trackBarJasOxf",
    "trackBarDobaOxf",
};

// The type text of each configurable kind, as a unit sends it: four
// characters, OXF's with a blank.
struct KindType {
    UnitKind kind;
    const char* type;
};
const KindType kindTypes[] = {
    {UnitKind::Voqa, "VOQA"}, {UnitKind::Voqi, "VOQI"}, {UnitKind::Zelk, "ZELK"},
    {UnitKind::Kr06, "KR06"}, {UnitKind::Oxf, "OXF "},
};

// One firmware band of a type: from its lowest firmware number up to the
// next band of the same type.
struct Band {
    UnitKind kind;
    int fromFirmware;
    uint8_t readCommand;
    uint8_t writeCommand;
    int configBytes;
    bool zelkSpareByte;
};

// Bands of a type stand in ascending order; the first one of each type
// takes every firmware number below the next.
constexpr int anyFirmware = std::numeric_limits<int>::min();
const Band bands[] = {
    {UnitKind::Voqa, anyFirmware, 10, 8, 1, false},  {UnitKind::Voqa, 420, 21, 20, 1, false},
    {UnitKind::Voqi, anyFirmware, 19, 18, 1, false}, {UnitKind::Voqi, 110, 21, 20, 1, false},
    {UnitKind::Voqi, 140, 21, 20, 2, false},         {UnitKind::Zelk, anyFirmware, 21, 20, 1, true},
    {UnitKind::Kr06, anyFirmware, 12, 11, 1, false}, {UnitKind::Kr06, 310, 21, 20, 1, false},
    {UnitKind::Oxf, anyFirmware, 21, 20, 3, false},
};

// The general write carries this many bytes between command and checksum.
constexpr int generalWriteLength = 5;
// Bands with this write command get a request of fixed length, padded with fill bytes; the other
// write commands send just their configuration bytes and checksum.
constexpr uint8_t generalWriteCommand = 20;

// OXF's display time travels in these units per second.
constexpr int oxfTimeUnit = 560;

// Active-low check-box bits: a checked box clears its bit.
struct Bit {
    Setting setting;
    int value;
};

// Each bit table runs from the highest value down, because decoding finds the bits by comparing
// and subtracting.
const Bit voqaHighBits[] = {{Setting::VoqaPin, 128}, {Setting::VoqaWgd, 64}};
const Bit voqaBits[] = {{Setting::VoqaKont, 32}, {Setting::VoqaTlac1, 16}, {Setting::VoqaTlac2, 8},
                        {Setting::VoqaPrep, 4},  {Setting::VoqaAlarm, 2},  {Setting::VoqaLed, 1}};
const Bit voqiBits[] = {
    {Setting::VoqiZakaz, 128}, {Setting::VoqiOmezeni, 64}, {Setting::VoqiRele, 32}, {Setting::VoqiLed, 16}};
const Bit kr06Bits[] = {{Setting::Kr06Rele, 16}, {Setting::Kr06Led, 8}};
// Active-high, in the order decoding takes them.
const Bit zelkBits[] = {{Setting::ZelkDeaktivace, 64},
                        {Setting::ZelkAktivace, 32},
                        {Setting::ZelkJedinecny, 16},
                        {Setting::ZelkInvRele, 8}};

// The base must contain every bit of the table as set, since a checked box is subtracted, not
// masked. From 63 with VoqaKont and VoqaLed checked the result is 63 - 32 - 1 = 30.
template <size_t N>
int clearCheckedBits(int base, const Bit (&bits)[N], const ConfigValues& values)
{
    for (const Bit& b : bits)
        if (values.checked(b.setting))
            base -= b.value;
    return base;
}

// Active-low decoding: a bit that is set is taken away, a bit that is clear
// checks its box. Returns what remains.
template <size_t N>
int checkClearBits(int b, const Bit (&bits)[N], std::vector<DecodeStep>& steps, bool apply = true)
{
    // Comparing works as a bit test only while the values descend and the higher bits are already
    // gone. For 30 and voqaBits: 30 is below 32, so VoqaKont is checked; 16, 8, 4 and 2 are taken
    // away in turn; 0 is below 1, so VoqaLed is checked.
    for (const Bit& bit : bits) {
        if (b >= bit.value)
            b -= bit.value;
        else if (apply)
            steps.push_back({bit.setting, 1});
    }
    return b;
}

uint8_t byte(int value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

} // namespace

const char* controlName(Setting s)
{
    return controlNames[static_cast<int>(s)];
}

std::optional<UnitKind> unitKindOf(const QString& unitType)
{
    for (const KindType& k : kindTypes)
        if (unitType == QLatin1String(k.type))
            return k.kind;
    return std::nullopt;
}

QString kindName(UnitKind kind)
{
    for (const KindType& k : kindTypes)
        if (k.kind == kind)
            return QString::fromLatin1(k.type).trimmed();
    return QString();
}

ConfigLayout configLayout(UnitKind kind, int firmware)
{
    const Band* chosen = nullptr;
    // The last matching row wins, which is why the bands must ascend. VOQI firmware 120 ends at
    // the 110 row with one byte, 140 at the next with two. Each kind has an anyFirmware row, so
    // chosen is not null after the loop.
    for (const Band& band : bands)
        if (band.kind == kind && firmware >= band.fromFirmware)
            chosen = &band;
    return ConfigLayout{
        kind, firmware, chosen->readCommand, chosen->writeCommand, chosen->configBytes, chosen->zelkSpareByte};
}

namespace {

// The lowest firmware number from which a kind can be configured.
int configurableFrom(UnitKind kind)
{
    switch (kind) {
    case UnitKind::Kr06:
        return 300;
    case UnitKind::Voqa:
        return 400;
    default:
        return 0;
    }
}

} // namespace

std::optional<ConfigLayout> configLayoutOf(const Unit& unit)
{
    const std::optional<UnitKind> kind = unitKindOf(unit.type);
    // The kind is tested first because configurableFrom needs it, and the number must be present
    // before it is compared.
    if (!kind || !unit.firmwareNumber || *unit.firmwareNumber < configurableFrom(*kind))
        return std::nullopt;
    return configLayout(*kind, *unit.firmwareNumber);
}

std::vector<uint8_t> ConfigLayout::configFromReply(const uint8_t* body) const
{
    std::vector<uint8_t> config;
    const int spare = uncountedReplyIndex();
    // Stops before the checksum, the last byte of the body. The body must hold replyBodyLength()
    // bytes; of ZELK's three only the first is kept.
    for (int i = 0; i < replyBodyLength() - 1; ++i)
        if (i != spare)
            config.push_back(body[i]);
    return config;
}

std::vector<uint8_t> ConfigLayout::encode(const ConfigValues& values) const
{
    switch (kind) {
    case UnitKind::Voqa: {
        // All existing bits start as set: eight from voqaHighBitsFrom on, the lower six before it.
        int c1 = firmware >= voqaHighBitsFrom ? 255 : 63;
        if (firmware >= voqaHighBitsFrom)
            c1 = clearCheckedBits(c1, voqaHighBits, values);
        return {byte(clearCheckedBits(c1, voqaBits, values))};
    }
    case UnitKind::Voqi: {
        // The upper four bits are the boxes and the lower four the limit. VoqiZakaz checked with
        // limit 3 gives 240 - 128 + 3 = 115; a limit above 15 would spill into the boxes.
        std::vector<uint8_t> config{byte(clearCheckedBits(240, voqiBits, values) + values[Setting::VoqiLimit])};
        if (configBytes >= 2) {
            // Both bits start as set and are active-low like those of C1: VoqiPin alone leaves 1,
            // VoqiWgd alone leaves 2.
            int c2 = 3;
            if (values.checked(Setting::VoqiPin))
                c2 -= 2;
            if (values.checked(Setting::VoqiWgd))
                c2 -= 1;
            config.push_back(byte(c2));
        }
        return config;
    }
    case UnitKind::Zelk: {
        // The module count takes the low three bits, below the lowest box value of 8, so 4 modules
        // with ZelkInvRele make 12.
        int c1 = values[Setting::ZelkModules];
        for (const Bit& b : zelkBits)
            if (values.checked(b.setting))
                c1 += b.value;
        return {byte(c1)};
    }
    case UnitKind::Kr06:
        // The base 31 is 16 + 8 for the boxes plus 7, from which the brightness is subtracted.
        // Kr06Rele checked with brightness 2 gives 31 - 16 - 2 = 13.
        return {byte(clearCheckedBits(31, kr06Bits, values) - values[Setting::Kr06Brightness])};
    case UnitKind::Oxf: {
        // The time goes low byte first: 5 seconds make 2800, sent as 240 and 10.
        const int t = values[Setting::OxfTime] * oxfTimeUnit;
        return {byte(7 - values[Setting::OxfBrightness]), byte(t % 256), byte(t / 256)};
    }
    }
    return {};
}

std::vector<DecodeStep> ConfigLayout::decode(const std::vector<uint8_t>& config) const
{
    std::vector<DecodeStep> steps;
    // A byte missing from a short config reads as 0 instead of running past the end.
    auto at = [&](size_t i) { return i < config.size() ? int(config[i]) : 0; };
    switch (kind) {
    case UnitKind::Voqa: {
        // Older firmware reports no high settings, yet those bits are still taken away; left in,
        // they would make every lower comparison succeed and hide the checked boxes.
        int b = checkClearBits(at(0), voqaHighBits, steps, firmware >= voqaHighBitsFrom);
        checkClearBits(b, voqaBits, steps);
        break;
    }
    case UnitKind::Voqi: {
        const int b = checkClearBits(at(0), voqiBits, steps);
        steps.push_back({Setting::VoqiLimit, b});
        if (configBytes >= 2) {
            int c = at(1);
            if (c >= 2)
                c -= 2;
            else
                steps.push_back({Setting::VoqiPin, 1});
            // Once the 2 is gone, only the lowest bit remains, and a clear one means checked.
            if (c == 0)
                steps.push_back({Setting::VoqiWgd, 1});
        }
        break;
    }
    case UnitKind::Zelk: {
        int b = at(0);
        for (const Bit& bit : zelkBits) {
            if (b >= bit.value) {
                steps.push_back({bit.setting, 1});
                b -= bit.value;
            }
        }
        // What is left after the boxes is the module count: 12 gives ZelkInvRele and 4.
        steps.push_back({Setting::ZelkModules, b});
        break;
    }
    case UnitKind::Kr06: {
        const int b = checkClearBits(at(0), kr06Bits, steps);
        steps.push_back({Setting::Kr06Brightness, 7 - b});
        break;
    }
    case UnitKind::Oxf:
        steps.push_back({Setting::OxfBrightness, 7 - at(0)});
        // Whole division drops a part of a second; 10 * 256 + 240 = 2800 gives 5 again.
        steps.push_back({Setting::OxfTime, (at(2) * 256 + at(1)) / oxfTimeUnit});
        break;
    }
    return steps;
}

std::vector<uint8_t> ConfigLayout::writeRequest(const std::vector<uint8_t>& config) const
{
    std::vector<uint8_t> request{writeCommand};
    if (writeCommand == generalWriteCommand) {
        const int carried = configBytes + (zelkSpareByte ? 1 : 0);
        // Fill stands between the command and the configuration, so C1.. always ends right before
        // the checksum. OXF carries 3 bytes and gets 2 of fill, ZELK carries 2 with its spare and
        // gets 3; both requests come to 7 bytes.
        request.resize(static_cast<size_t>(1 + generalWriteLength - carried), fillByte);
    }
    for (size_t i = 0; i < config.size(); ++i) {
        request.push_back(config[i]);
        if (i == 0 && zelkSpareByte)
            request.push_back(0);
    }
    // The checksum covers everything after the command byte.
    request.push_back(requestChecksum(std::vector<uint8_t>(request.begin() + 1, request.end())));
    return request;
}
