/*
 * Makes Unit values from bus replies, list rows and plain texts, and writes them out as a label or
 * JSON. Both fromReplies and fromRow end in fromTexts, which derives the firmware number, so
 * number and text agree at creation. A bad address drops the whole row, while a bad firmware only
 * leaves the number empty.
 */
#include "units/Unit.h"

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

std::optional<uint8_t> busAddressOf(const QString& addr)
{
    int i = 0;
    while (i < addr.size() && addr[i] == QLatin1Char(' '))
        ++i;
    if (i == addr.size())
        return std::nullopt;
    int value = 0;
    for (; i < addr.size(); ++i) {
        if (!isDigit(addr[i]))
            return std::nullopt;
        value = value * 10 + (addr[i].unicode() - '0');
        // Tested after each digit, so a long run of digits ends here before value can overflow:
        // "256" goes 2, 25, 256 and is refused.
        if (value > 255)
            return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

std::optional<int> firmwareNumberOf(const QString& firmware)
{
    if (firmware.size() < 5)
        return std::nullopt;
    int value = 0;
    // The characters between are not looked at; "4.5.0" goes 4, 45, 450.
    for (int i : {0, 2, 4}) {
        if (!isDigit(firmware[i]))
            return std::nullopt;
        value = value * 10 + (firmware[i].unicode() - '0');
    }
    return value;
}

Unit Unit::fromTexts(uint8_t address, const QString& type, const QString& firmware, const QString& serial)
{
    return Unit{address, type, firmware, firmwareNumberOf(firmware), serial};
}

Unit Unit::fromReplies(uint8_t address, const uint8_t identBody[7], std::optional<uint16_t> serialNumber)
{
    // The first three characters choose the type and the fourth goes into the firmware text, so
    // the identifier needs at least four.
    const QString identifier = identifierText(identBody);
    const QString type = typeText(identifier.left(3));
    return fromTexts(address, type, firmwareText(identBody[5], identifier.at(3)),
                     serialNumber ? serialText(type, serialDigits(*serialNumber)) : noSerialText());
}

std::optional<Unit> Unit::fromRow(const UnitRow& row)
{
    const std::optional<uint8_t> address = busAddressOf(row.addr);
    if (!address)
        return std::nullopt;
    return fromTexts(*address, row.type, row.firmware, row.serial);
}

// One arg() call fills all three places, so a "%1" in the unit's own text is not replaced.
QString Unit::label() const
{
    // What the unit said is printed escaped: it may hold control characters.
    return QStringLiteral("%1 (%2 %3)")
        .arg(addressLabel(address), printableText(type.trimmed()), printableText(firmware));
}

QJsonObject Unit::json() const
{
    return {{QStringLiteral("address"), int(address)},
            {QStringLiteral("type"), type},
            {QStringLiteral("firmware"), firmware},
            {QStringLiteral("serial"), serial}};
}

QString addressLabel(uint8_t address)
{
    return QStringLiteral("jednotka %1").arg(addressText(address));
}

std::vector<Unit> unitsOfRows(const std::vector<UnitRow>& rows)
{
    std::vector<Unit> units;
    for (const UnitRow& row : rows)
        if (const std::optional<Unit> unit = Unit::fromRow(row))
            units.push_back(*unit);
    return units;
}
