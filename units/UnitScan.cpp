#include "units/UnitScan.h"

std::optional<UnitRow> scanAddress(BusLink& link, uint8_t address)
{
    const std::vector<uint8_t> request(link.txBuf.begin(), link.txBuf.begin() + 8);
    if (link.exchange(address, request, BusLink::identificationBodyLength, true, true) != BusLink::Reply::Valid)
        return std::nullopt;
    uint8_t ident[7];
    std::copy(link.rxBuf.begin(), link.rxBuf.begin() + 7, ident);
    if (!acceptsIdentification(ident))
        return std::nullopt;

    std::optional<uint16_t> serial;
    if (link.exchange(address, {serialNumberCommand}, 3, true) == BusLink::Reply::Valid)
        serial = static_cast<uint16_t>(link.rxBuf[0] + 256 * link.rxBuf[1]);
    return unitRowFromReplies(address, ident, serial);
}
