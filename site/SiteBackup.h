#pragma once

#include "bus/BusLink.h"
#include "config/ConfigExchange.h"
#include "config/UnitOnBus.h"
#include "site/SiteFile.h"
#include "units/UnitTexts.h"

#include <QString>

#include <optional>

// Backing up and restoring an installation unit by unit, on a port that the
// caller has opened and will close. Each step says what it found and what
// became of the unit; the caller shows it. A wait ended by an abort raises
// BusAborted, as every bus operation does; a failure of the line is raised
// as ESynaSerError, except where a result says LineFailed.

// The backup of one row of a scan or of the unit list.
struct UnitBackup {
    enum class State {
        BackedUp,        // entry holds what the unit holds
        Damaged,         // the row's address is no bus address
        NotConfigurable, // a type or firmware that cannot be configured
        NotThere,        // the unit at the address is not the row's (why says how)
        ReadFailed,      // the unit did not give its configuration (why)
        LineFailed,      // the line failed (why); the rest cannot be read either
    };
    State state = State::Damaged;
    UnitRow unit; // the row, or the unit as it identified itself when confirmed
    SiteUnit entry;
    QString why;
};
// Reads the unit of a row into a site entry. With confirm (a row of the
// saved unit list rather than of a scan just made) the unit at the address
// must first identify itself as one of the row's type and band. A failure
// of the line is LineFailed, never raised.
UnitBackup backupUnit(BusLink& link, const UnitRow& row, bool confirm);

// What a restore does with one unit of a site file.
struct RestorePlan {
    enum class Action {
        Restore,         // the same unit, or one of the same serial number
        RestoreReplaced, // another unit of the same type and band: restored all the same
        SkipDifferent,   // another type or firmware band at the address
        SkipMissing,     // nothing answers at the address
    };
    Action action = Action::SkipMissing;
    UnitRow saved;                // the unit as the file has it
    std::optional<UnitRow> found; // the unit at the address, when one answers
    QString problem;              // the skips: why, as UnitAtAddress words it

    bool writes() const { return action == Action::Restore || action == Action::RestoreReplaced; }
};
// Identifies the unit at the saved unit's address and decides. A failure of
// the line is raised as ESynaSerError.
RestorePlan planRestore(BusLink& link, const SiteUnit& unit);
// Writes the saved bytes to the unit of a plan that writes, with the
// requests of the unit found, and reads them back.
ConfigTransfer restoreUnit(BusLink& link, const RestorePlan& plan, const SiteUnit& unit);

// A backup that holds no unit is not saved: it would replace a good file
// with an empty one.
inline bool backupWorthSaving(const std::vector<SiteUnit>& units)
{
    return !units.empty();
}
