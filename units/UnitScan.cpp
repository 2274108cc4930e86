#include "units/UnitScan.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace {

// The silence watched before the first of the two confirming asks grows
// with the confirmation's slot by this step; before the second it shrinks
// by as much, so that both together always take the same time.
constexpr int confirmationStepMs = 60;
constexpr int confirmationSpanMs = confirmationStepMs * (BusLink::confirmationSlots - 1);
// How far apart the delays of one unit's two confirming replies may be. A
// copy of another confirmation's replies, lined up with these asks, comes
// at least twice the step apart from itself.
constexpr int confirmationToleranceMs = 50;

// Whether the identification reply heard at an address is this address's
// own. A late reply of another unit can come alone while a silent address
// is asked, and so can a copy of a unit's reply that a device repeats after
// a gap (a unit whose firmware answers twice, a repeater): a copy of every
// reply of the last confirmation, at that confirmation's spacing. So the
// address is asked twice more, each time after watching the line in
// silence for a time that no two confirmations in a row share, and must
// give the same reply each time, nothing may come in the silence before an
// ask, and both replies must take the same time to come. A copy of another
// confirmation comes either in the silence or with delays that differ by
// twice the step at least; a unit answers every ask alike. A pair whose
// delays differ is asked once more (a busy line may hold one reply back).
bool confirmedIdentity(BusLink& link, uint8_t address, const BusReply& heard, int* ackDelayMs)
{
    for (int round = 0; round < 2; ++round) {
        const int first = link.nextConfirmationSlot() * confirmationStepMs;
        const int silences[2] = {first, confirmationSpanMs - first};
        int delays[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const int lateBefore = link.lateBytes().bytes;
            link.watchForLateBytes(silences[i]);
            const BusReply again = link.identify(address);
            // Bytes in the silence, or before or around this reply, are
            // another device's: nothing here is to be trusted.
            if (link.lateBytes().bytes != lateBefore || !again.valid() || again.body != heard.body)
                return false;
            delays[i] = again.ackDelayMs;
        }
        if (std::abs(delays[0] - delays[1]) <= confirmationToleranceMs) {
            if (ackDelayMs)
                *ackDelayMs = std::max(delays[0], delays[1]);
            return true;
        }
        link.logNote("adresa " + std::to_string(address) + ": opakované identifikace přišly s různým zpožděním ("
                     + std::to_string(delays[0]) + " ms a " + std::to_string(delays[1]) + " ms)");
    }
    return false;
}

// The unit at an address whose identification reply was heard, once the
// reply is confirmed as its own, with its serial number. None when it is
// not.
std::optional<Unit> confirmedUnit(BusLink& link, uint8_t address, const BusReply& heard, int* ackDelayMs)
{
    if (!confirmedIdentity(link, address, heard, ackDelayMs))
        return std::nullopt;
    std::optional<uint16_t> serial;
    BusRequest serialRequest;
    serialRequest.address = address;
    serialRequest.data = {serialNumberCommand};
    serialRequest.bodyLength = 3;
    serialRequest.turnEachByte = true;
    if (const BusReply reply = link.exchange(serialRequest); reply.valid())
        serial = static_cast<uint16_t>(reply.body[0] + 256 * reply.body[1]);
    return Unit::fromReplies(address, heard.body.data(), serial);
}

} // namespace

std::optional<Unit> scanAddress(BusLink& link, uint8_t address, int* ackDelayMs)
{
    const BusReply first = link.identify(address);
    if (!first.valid() || !acceptsIdentification(first.body.data()))
        return std::nullopt;
    const int64_t heardAt = link.lastReplyAtMs();
    // The reply carries no address: only the same reply again, asked anew on
    // a quiet line, shows that it came from this address.
    const std::optional<Unit> unit = confirmedUnit(link, address, first, ackDelayMs);
    if (!unit)
        link.noteLateBytes(1 + BusLink::identificationBodyLength,
                           "adresa " + std::to_string(address)
                               + ": identifikace se při opakování nepotvrdila, odpověď nepřijata (mohla patřit "
                                 "jiné adrese)",
                           heardAt);
    return unit;
}

ScanResult scanBus(BusLink& link, int highest, const ScanCallbacks& callbacks)
{
    ScanResult result;
    link.forgetLateBytes();
    try {
        for (int step = 0; step < scanStepCount(highest); ++step) {
            if (link.abortRequested())
                throw BusAborted{};
            const int address = scanStepAddress(step, highest);
            if (callbacks.stepStarted)
                callbacks.stepStarted(step, address);
            const std::optional<Unit> unit = scanAddress(link, static_cast<uint8_t>(address));
            if (!unit)
                continue;
            result.units.push_back(*unit);
            if (callbacks.unitFound)
                callbacks.unitFound(*unit);
        }
    } catch (const BusAborted&) {
        result.end = ScanResult::End::Aborted;
    } catch (const ESynaSerError& e) {
        result.end = ScanResult::End::LineFailed;
        result.lineError = e.what();
    }
    if (result.end == ScanResult::End::Completed) {
        // A unit's reply that comes after the last exchange is heard only
        // by waiting for it.
        try {
            link.watchForLateBytes(BusLink::receiveTimeoutMs);
        } catch (const BusAborted&) {
            result.end = ScanResult::End::Aborted;
        } catch (const ESynaSerError& e) {
            result.end = ScanResult::End::LineFailed;
            result.lineError = e.what();
        }
    }
    result.late = link.lateBytes();
    return result;
}

std::string lateBytesText(const BusLink::LateBytes& late)
{
    std::string text = "na lince přišly bajty, které žádná odpověď nevysvětlí (bajtů: " + std::to_string(late.bytes);
    if (!late.suspects.empty()) {
        text += "; krátce předtím dotazované adresy: ";
        for (size_t i = 0; i < late.suspects.size(); ++i)
            text += (i ? ", " : "") + std::to_string(late.suspects[i]);
    }
    return text + ")";
}
