#pragma once

#include "config/ConfigPayload.h"
#include "units/Unit.h"

#include <optional>

// What choosing a row of the unit list means: the unit it stands for, how it
// is read and written, and which panel and which action buttons the window
// shows for it.
struct UnitSelection {
    enum class Panel { Prazdny, Voqa, Voqi, Zelk, Kr06, Oxf };

    // None for a damaged row: its address is no bus address, or its firmware
    // is no version number (its 1st, 3rd and 5th characters are not digits).
    std::optional<Unit> unit;
    // None for a unit that cannot be configured.
    std::optional<ConfigLayout> layout;

    Panel panel = Panel::Prazdny;
    bool notice = false;       // the empty panel says the unit cannot be configured
    bool checkButtons = false; // "Vyber vše" and "Zruš vše"
    // "Čtení" and "Zápis"
    bool readWrite() const { return layout.has_value(); }
};

// What choosing a row of the list means: the row's unit, or none for a
// damaged row.
UnitSelection selectUnit(const std::optional<Unit>& unit);
