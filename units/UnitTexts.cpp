/*
 * Builds the texts of a unit's row from the bytes of its replies, and checks whether a given text
 * has a form these builders produce. The type text is the key: typeText derives it from the
 * received code, and serialText and typeImage then choose by exact match, trailing spaces
 * included. isSerialText runs serialText itself, so a changed prefix takes effect in both.
 */
#include "units/UnitTexts.h"

#include "platform/PrintableText.h"

namespace {

// Each byte becomes the character of the same number (0xE9 gives U+00E9), so the text has as many
// characters as there were bytes.
QChar byteChar(uint8_t byte)
{
    return QChar(static_cast<char16_t>(byte));
}

// The mask keeps the low four bits, so a caller may pass a whole byte.
QChar hexDigit(unsigned value)
{
    return QLatin1Char("0123456789ABCDEF"[value & 0x0F]);
}

struct TypeEntry {
    const char* code;
    const char* type;
};

// Received type code to unit type. Some types end in a space on purpose:
// types are compared as four-character texts.
const TypeEntry typeTable[] = {
    {"HWZ", "KR06"}, {"KR6", "KR06"}, {"GQP", "VOQA"}, {"VOQ", "VOQA"}, {"VQI", "VOQI"},
    {"ZLK", "ZELK"}, {"QIB", "QIB "}, {"OXF", "OXF "}, {"BYX", "BYX "}, {"KZV", "KZVO"},
};

struct PrefixEntry {
    const char* type;
    const char* prefix;
};

// KR06 is absent because its prefix depends on the serial's first digit; serialText handles it.
const PrefixEntry prefixTable[] = {
    {"VOQA", "203"}, {"VOQI", "204"}, {"ZELK", "205"}, {"QIB ", "224"},
    {"OXF ", "466"}, {"BYX ", "301"}, {"KZVO", "315"},
};

// A character that a reply byte gives (U+0000 to U+00FF) and that is shown
// as itself: no control character (C0, DEL or C1).
bool isShownByteChar(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0xFF && u >= 0x20 && !(u >= 0x7F && u <= 0x9F);
}

// True for an empty text, so the caller checks the length itself. Only ASCII digits count.
bool isDecimalDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

// Padding to three digits (7 gives "007") makes text order agree with number order for bus
// addresses.
QString addressText(int busAddress)
{
    return QStringLiteral("%1").arg(busAddress, 3, 10, QLatin1Char('0'));
}

QString typeText(const QString& code3)
{
    for (const TypeEntry& entry : typeTable) {
        if (code3 == QLatin1String(entry.code))
            return QLatin1String(entry.type);
    }
    // An unknown code stays as received, three characters long, a form isTypeText accepts.
    return code3;
}

// Version byte 0x2A with a space as revision gives "2.A.0".
QString firmwareText(uint8_t versionByte, QChar revision)
{
    QString text;
    text += hexDigit(versionByte >> 4);
    text += QLatin1Char('.');
    text += hexDigit(versionByte);
    text += QLatin1Char('.');
    text += revision == QLatin1Char(' ') ? QLatin1Char('0') : revision;
    return text;
}

bool isFirmwareText(const QString& text)
{
    const auto hex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    return text.size() == 5 && hex(text[0]) && text[1] == QLatin1Char('.') && hex(text[2])
        && text[3] == QLatin1Char('.') && isShownByteChar(text[4]);
}

bool isTypeText(const QString& text)
{
    for (const TypeEntry& entry : typeTable)
        if (text == QLatin1String(entry.type))
            return true;
    return text.size() == 3 && isShownByteChar(text[0]) && isShownByteChar(text[1]) && isShownByteChar(text[2]);
}

bool isSerialText(const QString& unitType, const QString& text)
{
    if (text == noSerialText())
        return true;
    if (text.size() < 5 || !isDecimalDigits(text))
        return false;
    // The last five characters are the digits, but for KR06, whose first
    // digit gave way to a "0": each first digit is tried.
    QString digits = text.right(5);
    // For KR06 "40101234" the last five are "01234"; trying "1" gives "11234", which serialText
    // turns back into the same text. With other types only the digit already there can match.
    for (char first = '0'; first <= '9'; ++first) {
        digits[0] = QLatin1Char(first);
        if (serialText(unitType, digits) == text)
            return true;
    }
    return false;
}

// Five digits hold any 16-bit number, the largest being 65535.
QString serialDigits(unsigned n)
{
    return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
}

QString printableText(const QString& text)
{
    // The std::string argument selects the other overload, so this does not call itself.
    return QString::fromStdString(printableText(text.toStdString()));
}

QString noSerialText()
{
    return QStringLiteral("--------");
}

QString serialText(const QString& unitType, const QString& digitsOrDashes)
{
    if (digitsOrDashes == noSerialText())
        return digitsOrDashes;
    if (unitType == QLatin1String("KR06")) {
        // Read before the digit is overwritten below: "12345" gives "40102345", and "23456" gives
        // "40503456".
        const bool startsWithOne = digitsOrDashes.startsWith(QLatin1Char('1'));
        QString text = QLatin1String(startsWithOne ? "401" : "405") + digitsOrDashes;
        if (text.size() > 3)
            text[3] = QLatin1Char('0');
        return text;
    }
    for (const PrefixEntry& entry : prefixTable) {
        if (unitType == QLatin1String(entry.type))
            return QLatin1String(entry.prefix) + digitsOrDashes;
    }
    return digitsOrDashes;
}

int typeImage(const QString& unitType)
{
    if (unitType == QLatin1String("KR06") || unitType == QLatin1String("OXF "))
        return 3;
    if (unitType == QLatin1String("ZELK"))
        return 5;
    if (unitType == QLatin1String("KZVO"))
        return 7;
    // Unknown types get this picture too, so the result is never -1.
    return 4;
}

// Skips body[0], which acceptsIdentification tests separately.
QString identifierText(const uint8_t body[7])
{
    QString text;
    for (int i = 1; i <= 4; ++i)
        text += byteChar(body[i]);
    return text;
}

bool acceptsIdentification(const uint8_t body[7])
{
    // This first byte is enough whatever the identifier; otherwise the identifier must match in
    // all four characters, final space included.
    if (body[0] == 170)
        return true;
    const QString identifier = identifierText(body);
    return identifier == QLatin1String("GQP ") || identifier == QLatin1String("HWZ ")
        || identifier == QLatin1String("JQV ");
}
