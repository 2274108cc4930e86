#pragma once

#include "units/UnitTexts.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A unit of the installation: the bus address it answers at and what it
// said it is. It is made once where units come into the program: from the
// replies of a scan, from a row of the unit list file, from a site file.
// The row (UnitRow) stays what the list shows and the file keeps.
struct Unit {
    uint8_t address = 0;
    QString type;     // "VOQA", "OXF " with its blank; an unknown code keeps its three characters
    QString firmware; // "4.5.0"
    // The firmware as a number, 450 for "4.5.0": its 1st, 3rd and 5th
    // characters as decimal digits; none when they are not all digits
    // ("3.A.0", "4.5.B").
    std::optional<int> firmwareNumber;
    QString serial; // "20301234", or noSerialText() when the unit did not give it

    // The unit that answered at an address, from its identification reply
    // body and its serial number (none when that reply was missing or had
    // a wrong sum).
    static Unit fromReplies(uint8_t address, const uint8_t identBody[7], std::optional<uint16_t> serialNumber);
    // The unit a row of the list stands for; none for a damaged row, whose
    // address is not a bus address (a decimal number 0 to 255, leading
    // blanks and zeros allowed). The firmware is taken as it stands.
    static std::optional<Unit> fromRow(const UnitRow& row);
    // From the texts of a site file, with its address.
    static Unit fromTexts(uint8_t address, const QString& type, const QString& firmware, const QString& serial);

    // The row the list shows and the list file keeps.
    UnitRow row() const { return {addressText(address), type, firmware, serial}; }
    // "jednotka 004 (VOQA 4.1.0)": how every message names a unit.
    QString label() const;
    // How the site file and kavor-cli's JSON show it: address, type,
    // firmware and serial.
    QJsonObject json() const;

    bool operator==(const Unit& other) const
    {
        return address == other.address && type == other.type && firmware == other.firmware && serial == other.serial;
    }
    bool operator!=(const Unit& other) const { return !(*this == other); }
};

// "jednotka 004": a unit known only by its address.
QString addressLabel(uint8_t address);

// "4.5.0" gives 450: the 1st, 3rd and 5th characters read as a decimal
// number; none when the text is shorter or those are not all digits.
std::optional<int> firmwareNumberOf(const QString& firmware);

// The bus address a row's address text stands for; none when it is none.
std::optional<uint8_t> busAddressOf(const QString& addr);

// The units of a list's rows, damaged rows left out.
std::vector<Unit> unitsOfRows(const std::vector<UnitRow>& rows);
