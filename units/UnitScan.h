#pragma once

#include "bus/BusLink.h"
#include "units/UnitTexts.h"

#include <optional>

// One step of the unit scan at a bus address (255 for the converter): the
// identification request from link.txBuf, the acceptance rule, the
// serial-number request, and the row of the unit found. Nothing when the
// address has no unit. A failure of the address phase of the identification
// is passed over; any other failure of the serial line is raised as
// ESynaSerError and ends the scan.
std::optional<UnitRow> scanAddress(BusLink& link, uint8_t address);

// The serial-number request: command byte 9 alone.
inline constexpr uint8_t serialNumberCommand = 9;
