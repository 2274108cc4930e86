#pragma once

#include "bus/BusLink.h"
#include "config/ConfigPayload.h"

#include <QString>

#include <vector>

// The two exchanges of a unit's configuration, read and write, on the port
// that the caller has opened and will close, and the words for their
// outcomes. Each is one bus exchange (BusLink::exchange): a reply is taken
// only when it came whole and alone. A failure of the line is raised as
// ESynaSerError; a reply that does not come, or comes spoiled, is an
// outcome. They ask nothing of who is at the address: the one way to a unit
// is UnitOnBus.

struct ConfigReadResult {
    enum class Outcome { Failed, BadSum, Valid };
    Outcome outcome = Outcome::Failed;
    std::vector<uint8_t> config; // C1.. of a valid reply
};

// The read command byte alone; the reply is the acknowledgement, the
// configuration bytes (with ZELK's spare byte) and their checksum.
ConfigReadResult readConfiguration(BusLink& link, uint8_t address, const ConfigLayout& layout);

enum class ConfigWriteOutcome {
    Failed,       // the request went out, but no acknowledgement or status byte came: it may have been taken
    Accepted,     // status 170
    BadChecksum,  // status 0: the unit found the request's checksum wrong
    NotConfirmed, // any other status
};

// The write request as ConfigLayout::writeRequest makes it; the reply is the
// acknowledgement and one status byte.
ConfigWriteOutcome writeConfiguration(BusLink& link, uint8_t address, const std::vector<uint8_t>& request);

// What the window tells the user about an outcome.
struct OutcomeMessage {
    bool success;
    QString text;
};
OutcomeMessage outcomeMessage(ConfigReadResult::Outcome outcome);
OutcomeMessage outcomeMessage(ConfigWriteOutcome outcome);
// The line failed while it was set or a request byte was sent.
QString readLineFailureText(const QString& lineError);
// A write that the line ended after its request may have gone out whole
// says that the unit may hold the new configuration now.
QString writeLineFailureText(const QString& lineError, bool requestMayHaveGoneOut);

// Bytes as decimal numbers separated by blanks: "20 51 222".
QString bytesText(const std::vector<uint8_t>& bytes);
