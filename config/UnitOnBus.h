#pragma once

#include "bus/BusLink.h"
#include "config/ConfigExchange.h"
#include "units/UnitTexts.h"

#include <QString>

#include <optional>

// The unit that answers at an address now, against the unit expected there:
// what every write checks before it sends anything.

// Whether a unit found on the bus can be read and written as the expected
// row says: both configurable, of the same kind and firmware band.
bool sameTypeAndBand(const UnitRow& expected, const UnitRow& found);

// The unit now at an address, against the unit expected there.
struct UnitAtAddress {
    enum class State {
        Matches, // of the expected type and band
        Missing, // nothing answers
        Differs, // another type, or another firmware band
    };
    State state = State::Missing;
    std::optional<UnitRow> found; // as it identified itself; none when missing
    // Why the expected unit cannot be read or written there: "neodpovídá",
    // "na adrese je teď KR06 3.1.0"; empty when it matches.
    QString problem() const;
};
// Identifies the unit at the address with the scan's exchanges, which take
// a reply only when it came whole and alone. A failure of the line is
// raised as ESynaSerError.
UnitAtAddress checkUnitAt(BusLink& link, const UnitRow& expected, uint8_t address);

// The window's "Zápis" for a unit of the list: the unit at the address must
// first identify itself as one of the row's type and band; then the write
// request goes out, and it is done when the unit's status byte accepts it
// (config then holds the bytes written). A failure of the line is an end
// too; an abort passes through as BusAborted.
ConfigTransfer writeListedUnit(BusLink& link, const UnitRow& row, uint8_t address, const ConfigLayout& layout,
                               const std::vector<uint8_t>& config);
