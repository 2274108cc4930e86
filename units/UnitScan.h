#pragma once

#include "bus/BusLink.h"
#include "units/UnitTexts.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One step of the unit scan at a bus address (255 for the converter): the
// identification request from link.txBuf, the acceptance rule, the same
// request again, the serial-number request, and the row of the unit found.
// Nothing when the address has no unit. Each exchange takes a reply only
// when it came whole and alone, after the request and on a quiet line
// (BusLink::exchange); but a late reply of another unit can still come
// alone while a silent address is asked. So an identity counts only when
// the address, asked again, gives the same reply: one that does not repeat
// is taken for bytes from elsewhere (BusLink::lateBytes). Any failure of the
// serial line, the address phase's included, is raised as ESynaSerError and
// ends the scan: a scan over a line that cannot carry an address byte would
// list no unit and call it done.
std::optional<UnitRow> scanAddress(BusLink& link, uint8_t address);

// The serial-number request: command byte 9 alone.
inline constexpr uint8_t serialNumberCommand = 9;

// A scan up to the highest address makes highest + 2 steps: step k polls
// address k for k = 0 .. highest, the last step polls the converter at 255.
inline int scanStepCount(int highest)
{
    return highest + 2;
}
inline int scanStepAddress(int step, int highest)
{
    return step <= highest ? step : BusLink::converterAddress;
}

// What a scan tells its caller while it runs. Both may be empty. Either may
// end the scan by throwing BusAborted (link.pump() does so once an abort was
// requested); the scan then ends as aborted.
struct ScanCallbacks {
    // Before the exchanges of a step.
    std::function<void(int step, int address)> stepStarted;
    // A unit answered at the step's address; called before the next step.
    std::function<void(const UnitRow& unit)> unitFound;
};

struct ScanResult {
    enum class End {
        Completed,  // every address was polled
        Aborted,    // an abort was requested (BusAborted)
        LineFailed, // the serial line failed; lineError says how
    };
    End end = End::Completed;
    std::vector<UnitRow> units; // in the order found, also when cut short
    std::string lineError;
    // Bytes that came although no exchange took them, and the addresses
    // asked just before: a unit there may have answered late, and the list
    // may miss it.
    BusLink::LateBytes late;
};

// Only a scan that polled every address and saw no byte that it could not
// account for replaces the saved unit list: one cut short by the line or by
// an abort, or one that heard late or stray bytes, leaves the file as it was.
inline bool replacesSavedList(const ScanResult& scan)
{
    return scan.end == ScanResult::End::Completed && !scan.late.any();
}

// What a scan that heard late or stray bytes says of them: "na lince přišly
// bajty, které žádná odpověď nevysvětlí (bajtů: 8; krátce předtím dotazované
// adresy: 1, 2)".
std::string lateBytesText(const BusLink::LateBytes& late);

// The whole scan on the port that the caller has opened and will close:
// puts the identification request into link.txBuf, then runs the steps in
// order, and at the end watches the line for one receive time for late
// replies. Before each step it checks whether an abort was requested, so that
// no new step begins after one. The window and the command-line program
// both scan through this.
ScanResult scanBus(BusLink& link, int highest, const ScanCallbacks& callbacks = {});
