#include "config/UnitSelection.h"
#include "units/UnitList.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

static void PrintTo(UnitSelection::Panel panel, std::ostream* os)
{
    static const char* const names[] = {"Prazdny", "Voqa", "Voqi", "Zelk", "Kr06", "Oxf"};
    *os << names[static_cast<int>(panel)];
}

namespace {

using Panel = UnitSelection::Panel;

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

std::optional<int> asInt(const std::optional<uint8_t>& v)
{
    return v ? std::optional<int>(*v) : std::nullopt;
}

// ---------------------------------------------------------------------------
// Rows that parse: which panel shows and which buttons are enabled.

struct ValidCase {
    const char* name;
    const char* addr;
    const char* type;
    const char* firmware;
    int busAddr;
    int fwNumber;
    Panel panel;
    bool notice;
    bool readWrite;
    bool checkButtons;
};

class ValidRow : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidRow, PanelAndButtons)
{
    const ValidCase& c = GetParam();
    const UnitSelection s = selectUnit(
        ListedUnit::ofRow({QLatin1String(c.addr), QLatin1String(c.type), QLatin1String(c.firmware), {}}).unit);
    ASSERT_TRUE(s.unit);
    EXPECT_EQ(int(s.unit->address), c.busAddr);
    EXPECT_EQ(s.unit->firmwareNumber, c.fwNumber);
    EXPECT_EQ(s.panel, c.panel);
    EXPECT_EQ(s.notice, c.notice);
    EXPECT_EQ(s.readWrite(), c.readWrite);
    // The layout the panel's unit is read and written with is the one
    // every other front end takes for it.
    EXPECT_EQ(s.layout.has_value(), configLayoutOf(*s.unit).has_value());
    EXPECT_EQ(s.checkButtons, c.checkButtons);
}

// A type panel with all four buttons, OXF's panel with reading and writing
// only, and the empty panel with its notice and no buttons.
constexpr bool on = true;
constexpr bool off = false;

const ValidCase validCases[] = {
    // KR06 is configurable from firmware 3.0.0.
    {"Kr06Fw300", "001", "KR06", "3.0.0", 1, 300, Panel::Kr06, off, on, on},
    {"Kr06Fw999", "001", "KR06", "9.9.9", 1, 999, Panel::Kr06, off, on, on},
    {"Kr06Fw299", "001", "KR06", "2.9.9", 1, 299, Panel::Prazdny, on, off, off},
    {"Kr06Fw000", "001", "KR06", "0.0.0", 1, 0, Panel::Prazdny, on, off, off},
    // VOQA from firmware 4.0.0.
    {"VoqaFw400", "002", "VOQA", "4.0.0", 2, 400, Panel::Voqa, off, on, on},
    {"VoqaFw450", "002", "VOQA", "4.5.0", 2, 450, Panel::Voqa, off, on, on},
    {"VoqaFw399", "002", "VOQA", "3.9.9", 2, 399, Panel::Prazdny, on, off, off},
    {"VoqaFw100", "002", "VOQA", "1.0.0", 2, 100, Panel::Prazdny, on, off, off},
    // VOQI and ZELK with any firmware.
    {"VoqiFw000", "003", "VOQI", "0.0.0", 3, 0, Panel::Voqi, off, on, on},
    {"VoqiFw150", "003", "VOQI", "1.5.0", 3, 150, Panel::Voqi, off, on, on},
    {"VoqiFw999", "003", "VOQI", "9.9.9", 3, 999, Panel::Voqi, off, on, on},
    {"ZelkFw000", "004", "ZELK", "0.0.0", 4, 0, Panel::Zelk, off, on, on},
    {"ZelkFw999", "004", "ZELK", "9.9.9", 4, 999, Panel::Zelk, off, on, on},
    // OXF has no check boxes, so only reading and writing are enabled.
    {"OxfFw000", "005", "OXF ", "0.0.0", 5, 0, Panel::Oxf, off, on, off},
    {"OxfFw999", "005", "OXF ", "9.9.9", 5, 999, Panel::Oxf, off, on, off},
    // Type texts are compared in full.
    {"OxfWithoutBlank", "005", "OXF", "1.0.0", 5, 100, Panel::Prazdny, on, off, off},
    {"VoqaLowerCase", "002", "voqa", "4.5.0", 2, 450, Panel::Prazdny, on, off, off},
    {"UnknownThreeLetters", "006", "KR6", "3.0.0", 6, 300, Panel::Prazdny, on, off, off},
    // Units that cannot be configured at all, whatever their firmware.
    {"KzvoFw100", "255", "KZVO", "1.0.0", 255, 100, Panel::Prazdny, on, off, off},
    {"KzvoFw999", "255", "KZVO", "9.9.9", 255, 999, Panel::Prazdny, on, off, off},
    {"QibFw450", "010", "QIB ", "4.5.0", 10, 450, Panel::Prazdny, on, off, off},
    {"ByxFw000", "011", "BYX ", "0.0.0", 11, 0, Panel::Prazdny, on, off, off},
    // Address texts: leading blanks and zeros are allowed, 0 to 255.
    {"AddrLeadingBlanks", "  7", "VOQI", "1.5.0", 7, 150, Panel::Voqi, off, on, on},
    {"AddrLeadingZeros", "007", "VOQI", "1.5.0", 7, 150, Panel::Voqi, off, on, on},
    {"AddrManyZeros", "000000012", "VOQI", "1.5.0", 12, 150, Panel::Voqi, off, on, on},
    {"AddrZero", "000", "ZELK", "1.0.0", 0, 100, Panel::Zelk, off, on, on},
    {"AddrNoPadding", "42", "ZELK", "1.0.0", 42, 100, Panel::Zelk, off, on, on},
    {"Addr255", "255", "ZELK", "1.0.0", 255, 100, Panel::Zelk, off, on, on},
    // Only the 1st, 3rd and 5th firmware characters are read.
    {"FirmwareLongerText", "001", "KR06", "3.1.0x", 1, 310, Panel::Kr06, off, on, on},
};

INSTANTIATE_TEST_SUITE_P(Selection, ValidRow, testing::ValuesIn(validCases), caseName<ValidCase>);

// ---------------------------------------------------------------------------
// Damaged rows: the empty panel without its notice, and no unit. What fails:
// the address, or, for a sound address, the firmware.

struct DamagedCase {
    const char* name;
    const char* addr;
    const char* type;
    const char* firmware;
    std::optional<int> busAddr;
    std::optional<int> fwNumber;
};

class DamagedRow : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedRow, EmptyPanelWithoutNotice)
{
    const DamagedCase& c = GetParam();
    const UnitSelection s = selectUnit(
        ListedUnit::ofRow({QLatin1String(c.addr), QLatin1String(c.type), QLatin1String(c.firmware), {}}).unit);
    EXPECT_FALSE(s.unit);
    EXPECT_FALSE(s.readWrite());
    EXPECT_EQ(asInt(busAddressOf(QLatin1String(c.addr))), c.busAddr);
    if (c.busAddr)
        EXPECT_EQ(firmwareNumberOf(QLatin1String(c.firmware)), c.fwNumber);
    EXPECT_EQ(s.panel, Panel::Prazdny);
    EXPECT_FALSE(s.notice);
}

const DamagedCase damagedCases[] = {
    {"FirmwareHexDigit", "012", "VOQA", "4.A.0", 12, std::nullopt},
    {"FirmwareHexFirst", "012", "VOQI", "A.B.0", 12, std::nullopt},
    {"FirmwareRevisionLetter", "012", "VOQA", "4.5.B", 12, std::nullopt},
    {"FirmwareShort", "012", "VOQA", "4.5", 12, std::nullopt},
    {"FirmwareFourChars", "012", "VOQA", "4.5.", 12, std::nullopt},
    {"FirmwareEmpty", "012", "ZELK", "", 12, std::nullopt},
    {"FirmwareLeadingBlank", "012", "ZELK", " 4.5.0", 12, std::nullopt},
    // A damaged firmware is damaged also for a type that cannot be configured.
    {"KzvoFirmwareHexDigit", "255", "KZVO", "4.A.0", 255, std::nullopt},
    {"OxfFirmwareShort", "005", "OXF ", "4.5", 5, std::nullopt},
    {"Addr300", "300", "VOQA", "4.5.0", std::nullopt, std::nullopt},
    {"Addr256", "256", "VOQA", "4.5.0", std::nullopt, std::nullopt},
    {"AddrLetters", "A12", "VOQA", "4.5.0", std::nullopt, std::nullopt},
    {"AddrHex", "0x1", "VOQA", "4.5.0", std::nullopt, std::nullopt},
    {"AddrNegative", "-1", "VOQA", "4.5.0", std::nullopt, std::nullopt},
    {"AddrInnerBlank", "1 2", "VOQA", "4.5.0", std::nullopt, std::nullopt},
    {"AddrEmpty", "", "VOQA", "4.5.0", std::nullopt, std::nullopt},
    {"AddrBlanksOnly", "   ", "VOQA", "4.5.0", std::nullopt, std::nullopt},
    {"AddrAndFirmwareBad", "A12", "VOQA", "4.A.0", std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Selection, DamagedRow, testing::ValuesIn(damagedCases), caseName<DamagedCase>);

// ---------------------------------------------------------------------------

struct FirmwareCase {
    const char* name;
    const char* text;
    std::optional<int> number;
};

class FirmwareNumber : public testing::TestWithParam<FirmwareCase> {};

TEST_P(FirmwareNumber, FirstThirdAndFifthCharacters)
{
    const FirmwareCase& c = GetParam();
    EXPECT_EQ(firmwareNumberOf(QLatin1String(c.text)), c.number) << "'" << c.text << "'";
}

const FirmwareCase firmwareCases[] = {
    {"Fw450", "4.5.0", 450},
    {"Fw300", "3.0.0", 300},
    {"Fw999", "9.9.9", 999},
    {"Fw000", "0.0.0", 0},
    {"LeadingZeros", "0.0.7", 7},
    {"SeparatorsNotRead", "4x5y0", 450},
    {"LongerText", "1.4.0 beta", 140},
    {"HexDigit", "4.A.0", std::nullopt},
    {"HexFirst", "F.F.0", std::nullopt},
    {"RevisionLetter", "4.5.B", std::nullopt},
    {"Short", "4.5", std::nullopt},
    {"FourChars", "4.5.", std::nullopt},
    {"Empty", "", std::nullopt},
    {"BlankInPlace", "4. .0", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Selection, FirmwareNumber, testing::ValuesIn(firmwareCases), caseName<FirmwareCase>);

} // namespace
