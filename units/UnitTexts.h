#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

// The four texts that identify a unit on the bus: they are the columns of the
// unit's row in the list, the twenty characters of its record in the unit
// list file, and what the selection of a row hands to the panels.
//
// A reply byte always becomes the character whose code is the byte's value
// (0 to 255).

// Three decimal digits with leading zeros: 7 gives "007", 255 (the
// converter) gives "255".
QString addressText(int busAddress);

// The unit type from the first three identifier characters. The comparison is
// exact; a code that is not known stays as its three characters.
QString typeText(const QString& code3);

// Major digit, ".", minor digit, ".", revision: the version byte's two
// upper-case hex digits, then the revision character, "0" for a space.
// 0x45 with a space gives "4.5.0"; 0xAB with 'c' gives "A.B.c".
QString firmwareText(uint8_t versionByte, QChar revision);

// Whether a text has the form firmwareText gives: five characters, an
// upper-case hex digit, ".", another, ".", and the revision character, a
// character of a reply byte that is no control character.
bool isFirmwareText(const QString& text);

// Whether a text can be a unit type: a type of the table, or an unknown code
// of three characters of reply bytes, none of them a control character
// (typeText passes any code on; one with a control character is no unit's).
bool isTypeText(const QString& text);

// Whether a text is a serial number as the unit's row shows it for that
// type: noSerialText(), or what serialText gives for five decimal digits.
bool isSerialText(const QString& unitType, const QString& text);

// The serial number as five decimal digits with leading zeros.
QString serialDigits(unsigned n);

// A text from outside (a unit's reply, a file, the command line) as it is
// printed: every control character (C0 with the line break, DEL, C1) as its
// JSON escape ("\u001b"), so that nothing of it reaches a terminal, a page
// or a message raw and it stays on one line. The rule is the line's own
// (platform/PrintableText.h), which names a port's holder the same way.
QString printableText(const QString& text);

// The text shown before a serial number is known, and kept when the unit
// does not give it.
QString noSerialText();

// Puts the type's prefix in front of the five serial digits. "--------"
// stays unchanged, and a type without prefix keeps its five digits. KR06
// takes "401" when the digits begin with "1", else "405", and the first of
// the five digits is then replaced by "0".
QString serialText(const QString& unitType, const QString& digitsOrDashes);

// Index of the image shown in the type column of a row.
int typeImage(const QString& unitType);

// One row of the unit list.
struct UnitRow {
    QString addr;
    QString type;
    QString firmware;
    QString serial;

    int image() const { return typeImage(type); }
    bool operator==(const UnitRow& other) const
    {
        return addr == other.addr && type == other.type && firmware == other.firmware && serial == other.serial;
    }
    bool operator!=(const UnitRow& other) const { return !(*this == other); }
};

// The four identifier characters of an identification reply body (bytes 1
// to 4).
QString identifierText(const uint8_t body[7]);

// Whether an identification reply body, whose sum the caller has already
// checked, comes from a unit: byte 0 is 170, or the identifier is exactly
// "GQP ", "HWZ " or "JQV " whatever byte 0 is.
bool acceptsIdentification(const uint8_t body[7]);
