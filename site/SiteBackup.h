#pragma once

#include "bus/BusLink.h"
#include "config/UnitOnBus.h"
#include "site/SiteFile.h"
#include "units/Unit.h"
#include "units/UnitList.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Backing up and restoring an installation unit by unit, on a port that the
// caller has opened and will close. Each step says what it found and what
// became of the unit; the caller shows it. A wait ended by an abort raises
// BusAborted, as every bus operation does; a failure of the line is raised
// as ESynaSerError, except where a result says LineFailed.

// The backup of one unit of a scan or of the unit list.
struct UnitBackup {
    enum class State {
        BackedUp,        // entry holds what the unit holds
        Damaged,         // a row of the list whose address is no bus address
        NotConfigurable, // a type or firmware that cannot be configured
        NotThere,        // the unit at the address is not this one (why says how)
        ReadFailed,      // the unit did not give its configuration (why)
        Unsavable,       // what the unit said it is cannot be kept in a site file (why): left out
        LineFailed,      // the line failed (why); the rest cannot be read either
    };
    State state = State::Damaged;
    // The unit as it identified itself; none for a damaged row.
    std::optional<Unit> unit;
    SiteUnit entry;
    QString why;
    // How the unit is named: its label, or for a damaged row the row's
    // address as it stands.
    QString label(const UnitRow& row) const;
};
// Reads a unit into a site entry through the door (readUnit): the units of
// a scan just made in the same operation are Identified, those of the saved
// unit list are identified first. A failure of the line is LineFailed,
// never raised.
UnitBackup backupUnit(BusLink& link, const Unit& unit, UnitCheck check);
// The same for an entry of the saved unit list, which may be a damaged row.
UnitBackup backupListedUnit(BusLink& link, const ListedUnit& listed);

// What a backup came to, unit by unit: the entries to save, the units that
// cannot be configured, and a line for each unit that failed
// ("jednotka 004 (VOQA 4.5.0): neodpovídá").
struct BackupTally {
    std::vector<SiteUnit> units;
    int notConfigurable = 0;
    QStringList failed;

    // Counts a unit's backup. A line failure is not counted: it ends the
    // pass.
    void add(const UnitRow& row, const UnitBackup& backup);
};

// What a restore does with one unit of a site file.
struct RestorePlan {
    enum class Action {
        Restore,         // the same unit, or one of the same serial number
        RestoreReplaced, // another unit of the same type and band: restored all the same
        SkipDifferent,   // another type or firmware band at the address
        SkipMissing,     // nothing answers at the address
    };
    Action action = Action::SkipMissing;
    Unit saved;                // the unit as the file has it
    std::optional<Unit> found; // the unit at the address, when one answers
    QString problem;           // the skips: why, as UnitAtAddress words it
    bool late = false;         // SkipMissing: bytes came, a reply that came late (UnitAtAddress::late)

    // Whether the restore writes the unit: it answers as the saved type and
    // firmware band. What it holds now does not count, nor whether that
    // could be read: the backup is what repairs a unit (restoreUnit reads it
    // first all the same, and writes one it cannot read only after its
    // identity is confirmed again), and every restore write is checked by
    // reading it back. The window and kavor-cli decide by this alone.
    bool writes() const { return action == Action::Restore || action == Action::RestoreReplaced; }
};
// Identifies the unit at the saved unit's address and decides. A failure of
// the line is raised as ESynaSerError.
RestorePlan planRestore(BusLink& link, const SiteUnit& unit);
// Writes the saved bytes to the unit of a plan that writes, through the door
// (writeUnit, PresentConfig::RepairUnreadable) with the requests of the unit
// found, and reads them back. The
// check says whether the plan was made in this same operation (Identified)
// or the unit is identified again first.
UnitTransfer restoreUnit(BusLink& link, const RestorePlan& plan, const SiteUnit& unit, UnitCheck check);

// One pass of a backup or a restore over count units, on a port that the
// caller opened: for each unit started(i) (the caller's progress), the
// link's turn, then step(i). A step returns how the line failed, or nothing
// to go on; a line failure raised as ESynaSerError ends the pass the same
// way, with its text. An abort raises BusAborted from the turn or a wait,
// for the caller to handle.
struct UnitPass {
    bool lineFailed = false;
    QString lineFailure; // how the line failed
};
UnitPass runUnitPass(BusLink& link, int count, const std::function<void(int)>& started,
                     const std::function<QString(int)>& step);

// Where a finished backup is saved: the file asked for, unless that would
// replace a file that this backup must not replace. That is anything that is
// not a site file this version reads whole (one of a newer version, one cut
// short, one with a bad value or an entry this version does not know, no
// JSON, another file, and a link, a FIFO or a folder in the file's place: it
// may hold units this backup lacks, or be no backup at all); a site file
// holding a unit (by address) that this backup lacks; or any site file when
// this backup heard bytes it could not account for (a unit may have answered
// late, and be missing). Then the backup goes beside it, named with the time
// ("zaloha-20261218-101500.json"), the reason says why, and the old file
// stays as it was.
// A backup that heard such bytes is never a clean success, wherever it went.
struct BackupDestination {
    QString path;
    QString reason; // why it went beside the file asked for; empty when it did not
    QString late;   // the late bytes heard, in words; empty when none
    bool clean() const { return reason.isEmpty() && late.isEmpty(); }
};
BackupDestination backupDestination(const QString& requested, const std::vector<SiteUnit>& units,
                                    const BusLink::LateBytes& late,
                                    const QDateTime& now = QDateTime::currentDateTime());

// A backup that holds no unit is not saved: it would replace a good file
// with an empty one.
inline bool backupWorthSaving(const std::vector<SiteUnit>& units)
{
    return !units.empty();
}
