#include "units/UnitScan.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The unit at an address whose identification reply was heard: asked once
// more on a quiet line with the whole receive time, it must give the same
// reply again, and then its serial number. None when the reply does not
// repeat.
std::optional<Unit> confirmedUnit(BusLink& link, uint8_t address, const BusReply& heard, int* ackDelayMs)
{
    const BusReply again = link.identify(address);
    if (!again.valid() || again.body != heard.body)
        return std::nullopt;
    if (ackDelayMs)
        *ackDelayMs = again.ackDelayMs;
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
