#pragma once

#include "bus/BusLink.h"
#include "units/Unit.h"
#include "units/UnitTexts.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One step of the unit scan at a bus address (255 for the converter): the
// identification request, the acceptance rule, the same request twice more,
// the serial-number request, and the unit found.
// Nothing when the address has no unit. Each exchange takes a reply only
// when it came whole and alone, after the request and on a quiet line
// (BusLink::exchange); but a late reply of another unit can still come
// alone while a silent address is asked, and so can the copies of a unit's
// replies that a device repeats after a gap. So an identity counts only
// when the address, asked twice more after silences that no two
// confirmations in a row share (BusLink::nextConfirmationSlot), gives the
// same reply each time, with nothing in the silences and both replies
// equally quick: one that does not is taken for bytes from elsewhere
// (BusLink::lateBytes). Any failure of the
// serial line, the address phase's included, is raised as ESynaSerError and
// ends the scan: a scan over a line that cannot carry an address byte would
// list no unit and call it done.
// With ackDelayMs, how long the confirming reply's first byte took is put
// there.
std::optional<Unit> scanAddress(BusLink& link, uint8_t address, int* ackDelayMs = nullptr);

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
// end the scan by throwing BusAborted (link.giveTurn() does so once an abort was
// requested); the scan then ends as aborted.
struct ScanCallbacks {
    // Before the exchanges of a step.
    std::function<void(int step, int address)> stepStarted;
    // A unit answered at the step's address; called before the next step.
    std::function<void(const Unit& unit)> unitFound;
};

struct ScanResult {
    enum class End {
        Completed,  // every address was polled
        Aborted,    // an abort was requested (BusAborted)
        LineFailed, // the serial line failed; lineError says how
    };
    End end = End::Completed;
    std::vector<Unit> units; // in the order found, also when cut short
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
// runs the steps in order, and at the end watches the line for one receive time for late
// replies. Before each step it checks whether an abort was requested, so that
// no new step begins after one. The window and the command-line program
// both scan through this.
ScanResult scanBus(BusLink& link, int highest, const ScanCallbacks& callbacks = {});

// The quick scan (units/QuickScan.cpp). The exact scan waits the whole
// receive time at every silent address; the quick one asks each address
// once with a short wait, learned on this bus, and then settles what the
// short wait left open:
// - the converter at 255 is asked first and exactly (scanAddress): its
//   answer gives the line's own latency;
// - a reply heard with the short wait only shows that some unit spoke, as a
//   reply carries no address: the address is asked once more, waiting as
//   long as that reply took and as much again, and when the same reply
//   comes, exactly (scanAddress); a unit is listed only when scanAddress
//   confirms it, and a reply that its address did not give again is kept,
//   with when it came, as late bytes;
// - late bytes that hold a whole identification reply name their sender by
//   their timing: each address asked in the receive time before them would
//   have had to answer with one delay. Those addresses are asked again with
//   a short wait in the opposite order, latest first; the reply comes again,
//   and the address whose delay agrees both times is asked exactly. Once a
//   unit there gives that same reply, the others need no ask;
// - whatever stays unexplained (bytes that are no whole reply, a reply that
//   did not come again or whose sender was not found) has every address
//   asked before it asked exactly; so has every address of the saved list
//   that did not answer;
// - after the quick pass the line is watched for a receive time and the
//   short wait, and after the last short ask until two receive times have
//   passed, as long as the exact scan would still hear a late reply.
// Bytes that no exchange took count against the scan (lateBytes, the saved
// list kept) unless they are a whole identification reply of a unit found,
// as its late answer to one of its asks that got no reply in time, no
// earlier than its own delay after that ask; each ask answers once, so one
// unit's reply never excuses another's.
// The short wait is the longest first-byte delay seen on this bus (the
// converter's, each unit's heard within it) and as much again, with at
// least one quiet time (BusLink::quietMs) over it; never more than the
// receive time, and the whole receive time until some device has answered.
//
// What it can still miss that the exact scan would find: nothing that
// answers within the receive time whenever asked. A unit that answers after
// it, or one that stays silent once its address has passed, is found only by
// asking again: the exact scan remains for that.
struct QuickScanInfo {
    int waitMs = 0;              // the longest short wait used
    std::vector<int> askedAgain; // the addresses asked again exactly after the quick pass, ascending (255 last)
};

// The addresses of a unit list's rows (rows whose address is no number are
// left out).
std::vector<int> listedAddresses(const std::vector<UnitRow>& rows);

// Runs as scanBus does, with the same callbacks (stepStarted also for each
// address asked again, with the last step; unitFound once the scan has ended,
// in address order with 255 last) and the same ScanResult: the rows in the
// exact scan's order. listedAddresses are the saved list's addresses. Says
// in the traffic log, and in info when given, what wait it used and what it
// asked again.
ScanResult quickScanBus(BusLink& link, int highest, const std::vector<int>& listedAddresses,
                        const ScanCallbacks& callbacks = {}, QuickScanInfo* info = nullptr);

// "rychlé vyhledávání: čekání na odpověď 34 ms, znovu s plným čekáním
// dotázáno adres: 2 (17, 40)"
std::string quickScanText(const QuickScanInfo& info);
