#pragma once

#include "bus/BusLink.h"

#include <string>
#include <vector>

// One row of the port table: the port number as two digits (the sort key)
// and as written in the port's name.
struct PortRow {
    std::string caption; // "03", "12"
    std::string number;  // "3", "12"
    bool operator==(const PortRow& o) const { return caption == o.caption && number == o.number; }
};

// The entries of a comma-separated port list ("COM1,COM12,COM3"), in list
// order. Entries that are not "COM" followed by one or two digits are left
// out.
std::vector<PortRow> parsePortList(const std::string& list);

enum class ConverterKind { None, Rs232, Usb };

// The status bar text for a detection result: "  RS232", "  USB", "  CHYBA!".
const char* converterStatusText(ConverterKind kind);

// Which converter a valid identification body names: index 0 must be 170
// and indexes 1 to 3 "BYX" (RS-232) or "KZV" (USB).
ConverterKind converterInReply(const std::array<uint8_t, 15>& body);

// Probes the ports in the given order with the identification exchange at
// address 255 and stops at the first converter that answers correctly,
// leaving its number in link.portNumber. A port that cannot be opened, does
// not answer, answers wrongly or fails during its probe is skipped. When
// none answers, portNumber holds the last port probed (unchanged for an
// empty table).
ConverterKind detectConverter(BusLink& link, const std::vector<PortRow>& rows);
