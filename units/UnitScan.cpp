#include "units/UnitScan.h"

#include <algorithm>

std::optional<UnitRow> scanAddress(BusLink& link, uint8_t address)
{
    const std::vector<uint8_t> request(link.txBuf.begin(), link.txBuf.begin() + 8);
    if (link.exchange(address, request, BusLink::identificationBodyLength, true) != BusLink::Reply::Valid)
        return std::nullopt;
    uint8_t ident[7];
    std::copy(link.rxBuf.begin(), link.rxBuf.begin() + 7, ident);
    if (!acceptsIdentification(ident))
        return std::nullopt;
    const int64_t heardAt = link.lastReplyAtMs();
    // The reply carries no address: only the same reply again, asked anew on
    // a quiet line, shows that it came from this address.
    const bool repeated = link.exchange(address, request, BusLink::identificationBodyLength, true)
                           == BusLink::Reply::Valid
                       && std::equal(ident, ident + 7, link.rxBuf.begin());
    if (!repeated) {
        link.noteLateBytes(1 + BusLink::identificationBodyLength,
                           "adresa " + std::to_string(address)
                               + ": identifikace se při opakování nepotvrdila, odpověď nepřijata (mohla patřit "
                                 "jiné adrese)",
                           heardAt);
        return std::nullopt;
    }

    std::optional<uint16_t> serial;
    if (link.exchange(address, {serialNumberCommand}, 3, true) == BusLink::Reply::Valid)
        serial = static_cast<uint16_t>(link.rxBuf[0] + 256 * link.rxBuf[1]);
    return unitRowFromReplies(address, ident, serial);
}

ScanResult scanBus(BusLink& link, int highest, const ScanCallbacks& callbacks)
{
    ScanResult result;
    link.forgetLateBytes();
    std::copy(BusLink::identificationRequest.begin(), BusLink::identificationRequest.end(), link.txBuf.begin());
    try {
        for (int step = 0; step < scanStepCount(highest); ++step) {
            if (link.abortRequested())
                throw BusAborted{};
            const int address = scanStepAddress(step, highest);
            if (callbacks.stepStarted)
                callbacks.stepStarted(step, address);
            const std::optional<UnitRow> unit = scanAddress(link, static_cast<uint8_t>(address));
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
