#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What selecting a row of the unit list means, from the row's address, type
// and firmware texts: the unit's bus address and firmware number, and which
// panel and which action buttons the window shows for it.
struct UnitSelection {
    enum class Panel { Prazdny, Voqa, Voqi, Zelk, Kr06, Oxf };

    // False for a damaged row: the address is not a decimal number from 0 to
    // 255, or the firmware is shorter than five characters or its 1st, 3rd
    // and 5th characters are not digits.
    bool valid = false;
    // What was read before a failure: the address first, then the firmware
    // number; a value that was not read stays none.
    std::optional<uint8_t> busAddr;
    std::optional<int> fwNumber;

    Panel panel = Panel::Prazdny;
    bool notice = false;       // the empty panel says the unit cannot be configured
    bool readWrite = false;    // "Zápis" and "Čtení"
    bool checkButtons = false; // "Vyber vše" and "Zruš vše"
};

UnitSelection selectUnit(const QString& addr, const QString& type, const QString& firmware);

// "4.5.0" gives 450: the 1st, 3rd and 5th characters read as a decimal
// number; none when the text is shorter or those are not all digits.
std::optional<int> firmwareNumber(const QString& firmware);
