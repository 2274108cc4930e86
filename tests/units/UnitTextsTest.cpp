/*
 * Checks how the raw values of a unit's replies become the texts shown in its row. The first tests
 * take one conversion at a time from a table of inputs and expected texts: address, type,
 * firmware, serial digits, serial prefix and image. The later ones use reply bodies built by
 * identBody, first to test which replies are accepted and then to run the conversions together
 * through Unit::fromReplies. The last test goes the other way and checks which finished texts have
 * a valid form for a type, a firmware or a serial number.
 */
#include "UnitRowPrinter.h"
#include "units/Unit.h"
#include "units/UnitTexts.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// An identification reply body: byte 0, the four identifier bytes, the
// version byte and a check byte that makes the sum 0.
std::array<uint8_t, 7> identBody(uint8_t first, const char identifier[4], uint8_t version)
{
    // The array parameter is really a pointer, so the text must supply four readable characters. A
    // three-letter literal would pass its terminating zero as the fourth, which is not the same
    // identifier as one ending in a space.
    std::array<uint8_t, 7> body{first,
                                static_cast<uint8_t>(identifier[0]),
                                static_cast<uint8_t>(identifier[1]),
                                static_cast<uint8_t>(identifier[2]),
                                static_cast<uint8_t>(identifier[3]),
                                version,
                                0};
    uint8_t sum = 0;
    // The check byte is left out of the sum. For 170, "VOQ " and 0x45 the six bytes add up to 517,
    // which is 5 modulo 256, so the check byte becomes 251.
    for (int i = 0; i < 6; ++i)
        sum = static_cast<uint8_t>(sum + body[i]);
    body[6] = static_cast<uint8_t>(-sum);
    return body;
}

} // namespace

TEST(UnitTexts, AddressHasThreeDigits)
{
    const std::pair<int, const char*> cases[] = {
        {0, "000"}, {7, "007"}, {10, "010"}, {42, "042"}, {99, "099"}, {100, "100"}, {249, "249"}, {255, "255"},
    };
    for (const auto& [address, text] : cases)
        EXPECT_EQ(addressText(address), QLatin1String(text)) << "address " << address;
}

TEST(UnitTexts, TypeFromCodeComparesExactly)
{
    // Two codes can share a type: HWZ and KR6 both give KR06, GQP and VOQ both give VOQA. QIB, OXF
    // and BYX gain a trailing space that belongs to the type, and the prefix and image lookups
    // below depend on it.
    const std::pair<const char*, const char*> cases[] = {
        {"HWZ", "KR06"},
        {"KR6", "KR06"},
        {"GQP", "VOQA"},
        {"VOQ", "VOQA"},
        {"VQI", "VOQI"},
        {"ZLK", "ZELK"},
        {"QIB", "QIB "},
        {"OXF", "OXF "},
        {"BYX", "BYX "},
        {"KZV", "KZVO"},
        // Not in the table, so kept as received: case and spaces count.
        {"JQV", "JQV"},
        {"voq", "voq"},
        {"VO ", "VO "},
        {"XYZ", "XYZ"},
    };
    for (const auto& [code, type] : cases)
        EXPECT_EQ(typeText(QLatin1String(code)), QLatin1String(type)) << "code " << code;
}

TEST(UnitTexts, FirmwareFromVersionByteAndRevision)
{
    // The high half of the version byte is the first part and the low half the second, each as one
    // upper-case hexadecimal digit: 0xAB gives "A.B". A space as revision becomes 0; other
    // revisions keep their character and case, so 'c' stays 'c'.
    struct Case {
        uint8_t version;
        char revision;
        const char* text;
    };
    const Case cases[] = {
        {0x10, ' ', "1.0.0"}, {0xAB, 'c', "A.B.c"}, {0x45, ' ', "4.5.0"}, {0x45, 'B', "4.5.B"},
        {0x3A, ' ', "3.A.0"}, {0x00, '0', "0.0.0"}, {0xFF, 'z', "F.F.z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firmwareText(c.version, QLatin1Char(c.revision)), QLatin1String(c.text))
            << "version " << int(c.version) << " revision '" << c.revision << "'";
}

TEST(UnitTexts, SerialDigitsArePaddedToFive)
{
    // 65535, the largest 16-bit serial number, already fills five digits, so a number from a reply
    // never needs more.
    const std::pair<unsigned, const char*> cases[] = {
        {0, "00000"}, {5, "00005"}, {42, "00042"}, {999, "00999"}, {1234, "01234"}, {12345, "12345"}, {65535, "65535"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(serialDigits(n), QLatin1String(text)) << "n " << n;
}

TEST(UnitTexts, SerialPrefixByType)
{
    struct Case {
        const char* type;
        const char* digits;
        const char* text;
    };
    // A known type puts three digits before the five, which makes eight. For KR06 the leading
    // digit is lost: 03456 and 23456 both end as 40503456, so the number cannot be recovered from
    // the text. The dashes must be recognised before the KR06 rule is applied, or it would turn
    // them into "4050-------".
    const Case cases[] = {
        {"VOQA", "00005", "20300005"},
        {"VOQI", "00000", "20400000"},
        {"ZELK", "65535", "20565535"},
        {"QIB ", "12345", "22412345"},
        {"OXF ", "00042", "46600042"},
        {"BYX ", "00001", "30100001"},
        {"KZVO", "01234", "31501234"},
        // KR06: "401" when the digits begin with 1, else "405"; the first of
        // the five digits then becomes 0.
        {"KR06", "12345", "40102345"},
        {"KR06", "19999", "40109999"},
        {"KR06", "23456", "40503456"},
        {"KR06", "00005", "40500005"},
        {"KR06", "65535", "40505535"},
        // No prefix for a type outside the table (exact comparison).
        {"JQV", "00042", "00042"},
        {"QIB", "12345", "12345"},
        {"kr06", "12345", "12345"},
        // A missing serial number stays as it is, KR06 included.
        {"KR06", "--------", "--------"},
        {"VOQA", "--------", "--------"},
        {"JQV", "--------", "--------"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serialText(QLatin1String(c.type), QLatin1String(c.digits)), QLatin1String(c.text))
            << "type '" << c.type << "' digits " << c.digits;
}

TEST(UnitTexts, ImageByType)
{
    // Image 4 is also the answer for a type that is not known, the empty one included. The
    // trailing space decides here too: "OXF " has image 3, "OXF" falls back to 4.
    const std::pair<const char*, int> cases[] = {
        {"KR06", 3}, {"OXF ", 3}, {"ZELK", 5}, {"KZVO", 7}, {"VOQA", 4}, {"VOQI", 4},
        {"QIB ", 4}, {"BYX ", 4}, {"JQV", 4},  {"OXF", 4},  {"", 4},
    };
    for (const auto& [type, image] : cases) {
        EXPECT_EQ(typeImage(QLatin1String(type)), image) << "type '" << type << "'";
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // argument.
        EXPECT_EQ((UnitRow{"001", QLatin1String(type), "1.0.0", "00001"}.image()), image);
    }
}

TEST(UnitTexts, AcceptsUnitRepliesOnly)
{
    struct Case {
        uint8_t first;
        const char* identifier;
        bool accepted;
    };
    // Either condition is enough: byte 0 is 170, or the identifier is exactly "GQP ", "HWZ " or
    // "JQV ". With 170 the identifier need not be a known one, as "XYZ?" shows.
    const Case cases[] = {
        {170, "VOQ ", true},
        {170, "XYZ?", true},
        {170, "HWZ!", true},
        // These three identifiers are accepted whatever byte 0 is.
        {0x55, "GQP ", true},
        {0x00, "HWZ ", true},
        {0xFF, "JQV ", true},
        // Other identifiers need byte 0 = 170.
        {0x55, "VOQ ", false},
        {169, "KZV ", false},
        // Exact four characters: the trailing space and case count.
        {0x55, "HWZ!", false},
        {0x55, "HWZA", false},
        {0x55, "hwz ", false},
        {0x55, "GQPx", false},
    };
    for (const Case& c : cases) {
        const auto body = identBody(c.first, c.identifier, 0x45);
        EXPECT_EQ(acceptsIdentification(body.data()), c.accepted)
            << "byte 0 " << int(c.first) << " identifier '" << c.identifier << "'";
    }
    // "HWZ" followed by a zero byte is not "HWZ ".
    auto body = identBody(0x55, "HWZ ", 0x45);
    // Index 4 holds the fourth identifier character, where the space was.
    body[4] = 0;
    EXPECT_FALSE(acceptsIdentification(body.data()));
}

TEST(UnitTexts, RowFromReplies)
{
    struct Case {
        int address;
        uint8_t first;
        const char* identifier;
        uint8_t version;
        std::optional<uint16_t> serial;
        UnitRow row;
        int image;
    };
    // The first three identifier characters are the type code and the fourth is the revision. For
    // address 43, "KR6c" splits into KR6, which gives KR06, and 'c', which with 0xAB gives
    // "A.B.c". Serial number 23456 does not begin with 1, so it takes 405 and its first digit
    // becomes 0: "40503456". An absent serial number gives eight dashes and no prefix.
    const Case cases[] = {
        {0, 170, "VOQ ", 0x45, 5, {"000", "VOQA", "4.5.0", "20300005"}, 4},
        {7, 0x12, "GQP ", 0x10, 0, {"007", "VOQA", "1.0.0", "20300000"}, 4},
        {255, 170, "KZV ", 0x10, 1234, {"255", "KZVO", "1.0.0", "31501234"}, 7},
        {255, 170, "BYX ", 0x21, 65535, {"255", "BYX ", "2.1.0", "30165535"}, 4},
        {42, 0x00, "HWZ ", 0xAB, 12345, {"042", "KR06", "A.B.0", "40102345"}, 3},
        {43, 170, "KR6c", 0xAB, 23456, {"043", "KR06", "A.B.c", "40503456"}, 3},
        {44, 170, "KR6 ", 0x30, std::nullopt, {"044", "KR06", "3.0.0", "--------"}, 3},
        {100, 170, "QIB ", 0x12, 77, {"100", "QIB ", "1.2.0", "22400077"}, 4},
        {101, 170, "OXFA", 0x12, 77, {"101", "OXF ", "1.2.A", "46600077"}, 3},
        {102, 170, "ZLK ", 0x45, std::nullopt, {"102", "ZELK", "4.5.0", "--------"}, 5},
        {103, 170, "VQI ", 0x45, 2, {"103", "VOQI", "4.5.0", "20400002"}, 4},
        // Codes outside the type table: three characters, no prefix.
        {249, 0x55, "JQV ", 0x21, 65535, {"249", "JQV", "2.1.0", "65535"}, 4},
        {248, 170, "ABC ", 0x99, std::nullopt, {"248", "ABC", "9.9.0", "--------"}, 4},
    };
    for (const Case& c : cases) {
        const auto body = identBody(c.first, c.identifier, c.version);
        const UnitRow row = Unit::fromReplies(static_cast<uint8_t>(c.address), body.data(), c.serial).row();
        EXPECT_EQ(row, c.row) << "address " << c.address << " identifier '" << c.identifier << "'";
        EXPECT_EQ(row.image(), c.image) << "address " << c.address;
    }
}

TEST(UnitTexts, ReplyBytesAboveAsciiBecomeLatin1Characters)
{
    // Bytes 128 to 255 must give characters 128 to 255, not sign-extended
    // codes, and byte 0 gives U+0000.
    auto body = identBody(170, "AB  ", 0x10);
    // These bytes are changed after identBody has set the check byte, so the sum is no longer 0.
    // The row is still expected, so fromReplies must not depend on the sum.
    body[1] = 0xC8;
    body[3] = 0x00;
    body[4] = 0xE9;
    const UnitRow row = Unit::fromReplies(9, body.data(), 1).row();
    // The zero character sits inside the type, so the expected text is joined from single
    // characters; a plain C string would end there. The type must keep all three characters.
    const QString expectedType = QString(QChar(char16_t(0xC8))) + QLatin1Char('B') + QChar(char16_t(0));
    EXPECT_EQ(row, (UnitRow{"009", expectedType, QStringLiteral("1.0.\u00E9"), "00001"}));
}

// What a site file's identity texts are checked against: the forms the
// unit's row has, and no control character anywhere.
TEST(UnitTexts, IdentityTextsHaveTheirForms)
{
    // The form of a serial number depends on the type, so the same text is tried with a prefixed
    // type, with KR06 and with a type that has no prefix.
    struct Case {
        QString text;
        bool type;
        bool firmware;
        bool serialOfVoqa;
        bool serialOfKr06;
        bool serialOfUnknown; // of the type "JQV"
    };
    const QChar esc(char16_t(0x1B));
    const QChar csi(char16_t(0x9B)); // a C1 control
    const Case cases[] = {
        {"VOQA", true, false, false, false, false},
        {"OXF ", true, false, false, false, false},
        {"JQV", true, false, false, false, false},
        {QStringLiteral("\u00C8B!"), true, false, false, false, false},
        {"OXF", true, false, false, false, false},
        {"VOQ A", false, false, false, false, false},
        {"VO", false, false, false, false, false},
        {QStringLiteral("VO") + esc, false, false, false, false, false},
        {QStringLiteral("VO") + csi, false, false, false, false, false},
        {QStringLiteral("VO") + QChar(char16_t(0x7F)), false, false, false, false, false},
        {QStringLiteral("V\u0100Q"), false, false, false, false, false},
        {"4.5.0", false, true, false, false, false},
        {"2.9.B", false, true, false, false, false},
        {QStringLiteral("1.0.\u00E9"), false, true, false, false, false},
        {QStringLiteral("4.5.") + esc, false, false, false, false, false},
        {QStringLiteral("4.5.") + csi, false, false, false, false, false},
        {"4.5.", false, false, false, false, false},
        {"a.5.0", false, false, false, false, false},
        {"--------", false, false, true, true, true},
        {"20301234", false, false, true, false, false},
        {"20420077", false, false, false, false, false},
        {"40102345", false, false, false, true, false},
        {"40503456", false, false, false, true, false},
        {"40112345", false, false, false, false, false},
        {"65535", false, false, false, false, true},
        {"2030123", false, false, false, false, false},
        {"203012345", false, false, false, false, false},
        {QStringLiteral("\u001b[2J\u0007"), false, false, false, false, false},
        {QStringLiteral("2030123") + esc, false, false, false, false, false},
        {"", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The checks below print no text of their own, so the trace tells which case failed.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(isTypeText(c.text), c.type);
        EXPECT_EQ(isFirmwareText(c.text), c.firmware);
        EXPECT_EQ(isSerialText(QStringLiteral("VOQA"), c.text), c.serialOfVoqa);
        EXPECT_EQ(isSerialText(QStringLiteral("KR06"), c.text), c.serialOfKr06);
        EXPECT_EQ(isSerialText(QStringLiteral("JQV"), c.text), c.serialOfUnknown);
    }
    // Every serial number a row is given has the form.
    for (const char* type : {"VOQA", "VOQI", "ZELK", "KR06", "OXF ", "QIB ", "KZVO", "JQV"})
        for (unsigned n : {0u, 1u, 9999u, 10000u, 19999u, 20000u, 65535u})
            EXPECT_TRUE(isSerialText(QLatin1String(type), serialText(QLatin1String(type), serialDigits(n))))
                << type << " " << n;
}
