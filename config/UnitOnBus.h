#pragma once

#include "bus/BusLink.h"
#include "config/ConfigExchange.h"
#include "config/ConfigPayload.h"
#include "units/Unit.h"

#include <QString>

#include <optional>
#include <vector>

// The one door to a unit on the bus. Every read and every write of a unit's
// configuration goes through here: the window's "Čtení" and "Zápis", every
// command of kavor-cli, backup and restore. The rule it keeps:
// - before a unit is read or written, the unit at its address has answered
//   the identification, confirmed as its own (scanAddress), as one of the unit's
//   type and firmware band, in the same bus operation: a panel never shows
//   one unit's bytes decoded as another type's, and nothing is written to a
//   unit of another type. UnitCheck says whether that is still to be asked
//   or was asked already in this operation;
// - nothing is written to a unit before what it holds now has been read
//   whole in the same operation, with the layout of its type and band
//   (PresentConfig);
// - a write is done only when the unit has accepted it (its status byte)
//   and then, read back, holds exactly the bytes written.
// Each runs on a port that the caller has opened and will close. A failure
// of the line is an end of its own (LineFailed), never raised; an abort
// passes through as BusAborted.

// The unit that answers at an address now, against the unit expected there.
struct UnitAtAddress {
    enum class State {
        Matches,         // of the expected type and band; without one expected, any configurable unit
        Missing,         // nothing answers
        Differs,         // another type, or another firmware band
        NotConfigurable, // without one expected: a unit that cannot be configured
    };
    State state = State::Missing;
    std::optional<Unit> found; // as it identified itself; none when missing
    // Missing, but bytes came while the address was asked or in the receive
    // time after it: a reply that came late (or did not repeat), not
    // silence.
    bool late = false;
    // Why the unit cannot be read or written there: "neodpovídá",
    // "odpověď přišla pozdě",
    // "na adrese je teď KR06 3.1.0", "tuto jednotku nelze konfigurovat";
    // empty when it matches.
    QString problem() const;
};
// Identifies the unit at the address with the scan's exchanges, which take
// a reply only when it came whole and alone, and only when it repeats.
// Without expected, whatever configurable unit answers matches. When
// nothing answered, the line is watched for one more receive time: bytes
// then are a late reply (late). A failure of the line is raised as
// ESynaSerError.
UnitAtAddress identifyUnit(BusLink& link, uint8_t address, const Unit* expected);

// Whether a unit found on the bus can be read and written as the expected
// one: both configurable, of the same kind and firmware band.
bool sameTypeAndBand(const Unit& expected, const Unit& found);

// What is known of the unit when it is read or written.
enum class UnitCheck {
    // Not yet asked in this operation: it is identified first.
    Identify,
    // It identified itself as this unit earlier in this same operation (the
    // scan just made, the identification or read just before).
    Identified,
};

// A unit with how it is read and written, and the configuration bytes it
// holds (C1..); what a read brings back and what a site file keeps of each
// unit.
struct UnitConfig {
    Unit unit;
    ConfigLayout layout;
    std::vector<uint8_t> config;
};

// A read, or a write and its read back, as the outcome for one unit.
struct UnitTransfer {
    enum class End {
        Done,       // held is what the unit holds now
        NotThere,   // the unit at the address is not this one; failure says how (UnitAtAddress)
        UnitFailed, // the unit did not answer as it should; failure says how
        LineFailed, // the line failed; failure says how
    };
    End end = End::Done;
    // The unit as it identified itself (its serial number, its exact
    // firmware), or as given when it was not asked.
    Unit unit;
    // What it holds now; none unless done.
    std::optional<UnitConfig> held;
    QString failure;
};

// What is known of the configuration a unit holds before it is written.
// Nothing is written to a unit before its present configuration has been
// read whole, in the same operation, with the layout that its type and band
// expect: a unit that cannot give it in that layout may be another one.
enum class PresentConfig {
    // It is read first; when it cannot be read, nothing is written.
    ReadFirst,
    // It was read earlier in this same operation (kavor-cli write reads,
    // changes and writes).
    ReadAlready,
    // A restore, which repairs: it is read first, and when it cannot be
    // read the unit is written all the same, but only once it has confirmed
    // its identity again (identifyUnit) right before the write.
    RepairUnreadable,
};

// Reads the unit's configuration.
UnitTransfer readUnit(BusLink& link, const Unit& unit, UnitCheck check);
// Writes the configuration bytes and reads them back.
UnitTransfer writeUnit(BusLink& link, const Unit& unit, const std::vector<uint8_t>& config, UnitCheck check,
                       PresentConfig present = PresentConfig::ReadFirst);
