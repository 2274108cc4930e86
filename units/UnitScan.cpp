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

std::vector<int> listedAddresses(const std::vector<UnitRow>& rows)
{
    std::vector<int> addresses;
    for (const Unit& unit : unitsOfRows(rows))
        addresses.push_back(unit.address);
    return addresses;
}

namespace {

// Addresses in the order the exact scan lists them: ascending, 255 last
// (which ascending already is).
std::vector<int> inScanOrder(const std::set<int>& addresses)
{
    return {addresses.begin(), addresses.end()};
}

class QuickScan {
public:
    QuickScan(BusLink& link, int highest, const ScanCallbacks& callbacks)
        : link_(link), highest_(highest), callbacks_(callbacks)
    {
    }

    void run(const std::vector<int>& listed, QuickScanInfo& info)
    {
        if (callbacks_.stepStarted)
            callbacks_.stepStarted(scanStepCount(highest_) - 1, BusLink::converterAddress);
        // Asked first and exactly: nothing asked before can answer late,
        // so its last reply's delay is the converter's own.
        int delayMs = -1;
        if (const std::optional<Unit> unit = scanAddress(link_, BusLink::converterAddress, &delayMs)) {
            found_[BusLink::converterAddress] = *unit;
            longestDelayMs_ = delayMs;
        }
        suspectLateBytes();
        for (int address = 0; address <= highest_; ++address) {
            if (link_.abortRequested())
                throw BusAborted{};
            if (callbacks_.stepStarted)
                callbacks_.stepStarted(address, address);
            askQuickly(address);
            info.waitMs = std::max(info.waitMs, shortWaitMs());
        }
        // A slow unit at one of the last addresses answers after its ask.
        link_.watchForLateBytes(BusLink::receiveTimeoutMs);
        suspectLateBytes();

        for (int address : listed)
            if (address <= highest_ || address == BusLink::converterAddress)
                again_.insert(address);
        for (const auto& [address, unit] : found_)
            again_.erase(address);
        info.askedAgain = inScanOrder(again_);
        link_.logNote(quickScanText(info));

        // What the quick pass heard is answered by the asks that follow: only
        // what they cannot account for counts against the scan.
        link_.forgetLateBytes();
        for (int address : info.askedAgain) {
            if (link_.abortRequested())
                throw BusAborted{};
            if (callbacks_.stepStarted)
                callbacks_.stepStarted(scanStepCount(highest_) - 1, address);
            if (const std::optional<Unit> unit = scanAddress(link_, static_cast<uint8_t>(address))) {
                found_[address] = *unit;
                foundAgain_.insert(address);
            }
        }
        if (!info.askedAgain.empty())
            link_.watchForLateBytes(BusLink::receiveTimeoutMs);
    }

    std::vector<Unit> units() const
    {
        std::vector<Unit> units;
        for (const auto& [address, unit] : found_)
            units.push_back(unit);
        return units;
    }

private:
    int shortWaitMs() const
    {
        if (longestDelayMs_ < 0)
            return BusLink::receiveTimeoutMs;
        // As much again as the longest delay seen, and at least one quiet
        // time, which covers what the line itself adds to a delay (an
        // adapter's buffering, a network server's gathering).
        return std::min<int>(BusLink::receiveTimeoutMs, longestDelayMs_ + std::max(longestDelayMs_, link_.quietMs()));
    }

    int characterMs() const { return (11 * 1000 + link_.baudRate - 1) / std::max(1, int(link_.baudRate)); }

    // How far back from late bytes an ask may have caused them: the receive
    // time, the request's own bytes and reply's, and the quiet time after
    // them that passes before they are recorded, with room to spare.
    int suspectWindowMs() const { return BusLink::receiveTimeoutMs + 2 * link_.quietMs() + 24 * characterMs() + 100; }

    // Asks the address exactly, as the exact scan does.
    void confirm(int address)
    {
        if (const std::optional<Unit> unit = scanAddress(link_, static_cast<uint8_t>(address)))
            found_[address] = *unit;
        suspectLateBytes();
    }

    void askQuickly(int address)
    {
        const BusReply reply = link_.identify(static_cast<uint8_t>(address), shortWaitMs());
        if (reply.outcome == BusReply::Outcome::Invalid) {
            link_.noteLateBytes(1 + BusLink::identificationBodyLength);
        } else if (reply.valid() && acceptsIdentification(reply.body.data())) {
            // Some unit spoke; whether it was this address only the exact
            // ask can tell. The same reply again, asked on a quiet line with
            // the whole receive time, is this address's own.
            const int64_t heardAt = link_.lastReplyAtMs();
            const int delayMs = reply.ackDelayMs;
            if (const std::optional<Unit> own = confirmedUnit(link_, static_cast<uint8_t>(address), reply, nullptr)) {
                found_[address] = *own;
                longestDelayMs_ = std::max(longestDelayMs_, delayMs);
                suspectLateBytes();
                return;
            }
            // It was not: whatever is at the address is asked exactly, as
            // the exact scan asks it.
            const Unit heard = Unit::fromReplies(static_cast<uint8_t>(address), reply.body.data(), std::nullopt);
            const int lateBefore = link_.lateBytes().bytes;
            confirm(address);
            const auto unit = found_.find(address);
            if (unit != found_.end() && unit->second.type == heard.type && unit->second.firmware == heard.firmware) {
                // Its own reply: its delay is one seen on this bus.
                longestDelayMs_ = std::max(longestDelayMs_, delayMs);
            } else if (unit != found_.end() || link_.lateBytes().bytes == lateBefore) {
                // Another unit's reply. A unit confirmed here nonetheless
                // is slower than the short wait: its own reply to the quick
                // ask may still come.
                if (unit != found_.end())
                    slowFound_.insert(address);
                link_.noteLateBytes(1 + BusLink::identificationBodyLength,
                                    "adresa " + std::to_string(address)
                                        + ": rychlá odpověď se při dotazu s plným čekáním nepotvrdila (mohla patřit "
                                          "jiné adrese)",
                                    heardAt);
            }
        }
        suspectLateBytes();
    }

    void suspectLateBytes()
    {
        const auto& lots = link_.lateBytes().lots;
        for (; lateSeen_ < lots.size(); ++lateSeen_) {
            const std::vector<int> suspects = link_.askedWithin(lots[lateSeen_].atMs, suspectWindowMs());
            again_.insert(suspects.begin(), suspects.end());
            heard_.push_back({lots[lateSeen_].bytes, suspects});
        }
    }

public:
    // The bytes of the quick pass that no unit accounts for: one slower than
    // the short wait (found when asked again, or confirmed where another
    // unit's reply was heard) at one of the addresses asked before them. A
    // unit that answered within the short wait gave its replies in time.
    BusLink::LateBytes unexplained() const
    {
        BusLink::LateBytes late;
        std::set<int> suspects;
        for (const auto& [bytes, addresses] : heard_) {
            if (std::any_of(addresses.begin(), addresses.end(),
                            [&](int a) { return foundAgain_.count(a) > 0 || slowFound_.count(a) > 0; }))
                continue;
            late.bytes += bytes;
            suspects.insert(addresses.begin(), addresses.end());
        }
        late.suspects.assign(suspects.begin(), suspects.end());
        return late;
    }

private:
    BusLink& link_;
    const int highest_;
    const ScanCallbacks& callbacks_;
    std::map<int, Unit> found_;
    std::set<int> again_;
    std::set<int> foundAgain_;
    std::set<int> slowFound_;
    std::vector<std::pair<int, std::vector<int>>> heard_;
    size_t lateSeen_ = 0;
    int longestDelayMs_ = -1;
};

} // namespace

ScanResult quickScanBus(BusLink& link, int highest, const std::vector<int>& listedAddresses,
                        const ScanCallbacks& callbacks, QuickScanInfo* info)
{
    ScanResult result;
    QuickScanInfo own;
    QuickScanInfo& said = info ? *info : own;
    said = QuickScanInfo{};
    link.forgetLateBytes();
    QuickScan scan(link, highest, callbacks);
    try {
        scan.run(listedAddresses, said);
    } catch (const BusAborted&) {
        result.end = ScanResult::End::Aborted;
    } catch (const ESynaSerError& e) {
        result.end = ScanResult::End::LineFailed;
        result.lineError = e.what();
    }
    result.units = scan.units();
    // What the asks again heard, and what the quick pass heard that no unit
    // found accounts for.
    result.late = link.lateBytes();
    const BusLink::LateBytes unexplained = scan.unexplained();
    result.late.bytes += unexplained.bytes;
    std::set<int> suspects(result.late.suspects.begin(), result.late.suspects.end());
    suspects.insert(unexplained.suspects.begin(), unexplained.suspects.end());
    result.late.suspects.assign(suspects.begin(), suspects.end());
    // Every unit confirmed is told, also after an abort: a stop asked for
    // while they are told ends the scan, not the list.
    if (callbacks.unitFound) {
        for (const Unit& unit : result.units) {
            try {
                callbacks.unitFound(unit);
            } catch (const BusAborted&) {
                result.end = ScanResult::End::Aborted;
            }
        }
    }
    return result;
}

std::string quickScanText(const QuickScanInfo& info)
{
    std::string text = "rychlé vyhledávání: čekání na odpověď " + std::to_string(info.waitMs)
                     + " ms, znovu s plným čekáním dotázáno adres: " + std::to_string(info.askedAgain.size());
    if (!info.askedAgain.empty()) {
        text += " (";
        for (size_t i = 0; i < info.askedAgain.size(); ++i)
            text += (i ? ", " : "") + std::to_string(info.askedAgain[i]);
        text += ")";
    }
    return text;
}
