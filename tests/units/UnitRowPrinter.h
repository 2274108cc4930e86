#pragma once

#include "units/Unit.h"
#include "units/UnitTexts.h"

#include <ostream>

// Shows a row's texts in failure messages, with any character outside
// printable ASCII as its code.
inline void PrintTo(const UnitRow& row, std::ostream* os)
{
    auto put = [os](const QString& text) {
        *os << '"';
        for (QChar ch : text) {
            if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F)
                *os << static_cast<char>(ch.unicode());
            else
                *os << "\\u" << std::hex << ch.unicode() << std::dec;
        }
        *os << '"';
    };
    *os << "{";
    put(row.addr);
    *os << ", ";
    put(row.type);
    *os << ", ";
    put(row.firmware);
    *os << ", ";
    put(row.serial);
    *os << "}";
}

inline void PrintTo(const Unit& unit, std::ostream* os)
{
    PrintTo(unit.row(), os);
}
