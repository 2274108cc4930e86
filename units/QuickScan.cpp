// The quick scan (quickScanBus in units/UnitScan.h).

#include "units/UnitScan.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

std::vector<int> listedAddresses(const std::vector<UnitRow>& rows)
{
    std::vector<int> addresses;
    for (const Unit& unit : unitsOfRows(rows))
        addresses.push_back(unit.address);
    return addresses;
}

namespace {

using Bytes = std::vector<uint8_t>;

// A whole identification reply: the acknowledgement, then a body whose sum
// is right and that the scan accepts.
bool isWholeIdentification(const Bytes& bytes)
{
    if (bytes.size() != 1 + BusLink::identificationBodyLength || bytes[0] != BusLink::ackByte)
        return false;
    uint8_t sum = 0;
    for (size_t i = 1; i < bytes.size(); ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum == 0 && acceptsIdentification(bytes.data() + 1);
}

class QuickScan {
public:
    QuickScan(BusLink& link, int highest, const ScanCallbacks& callbacks)
        : link_(link), highest_(highest), callbacks_(callbacks), tapBefore_(link.tap)
    {
        // Everything the scan's exchanges send and hear passes the traffic
        // tap: when each request went out and what came that no exchange
        // took, byte for byte.
        link_.tap = [this](const TrafficEvent& event) {
            observe(event);
            if (tapBefore_)
                tapBefore_(event);
        };
    }
    ~QuickScan() { link_.tap = tapBefore_; }
    QuickScan(const QuickScan&) = delete;
    QuickScan& operator=(const QuickScan&) = delete;

    void run(const std::vector<int>& listed, QuickScanInfo& info)
    {
        info_ = &info;
        if (callbacks_.stepStarted)
            callbacks_.stepStarted(scanStepCount(highest_) - 1, BusLink::converterAddress);
        // Asked first and exactly: nothing asked before can answer late,
        // so its last reply's delay is the converter's own.
        if (askExactly(BusLink::converterAddress, false))
            longestDelayMs_ = delayOf_[BusLink::converterAddress];
        for (int address = 0; address <= highest_; ++address) {
            if (link_.abortRequested())
                throw BusAborted{};
            if (callbacks_.stepStarted)
                callbacks_.stepStarted(address, address);
            info.waitMs = std::max(info.waitMs, shortWaitMs());
            askQuickly(address, shortWaitMs());
        }
        // A unit at one of the last addresses answers after its ask: the
        // line is watched for a receive time and the short wait.
        watch(BusLink::receiveTimeoutMs + info.waitMs);

        // What the quick pass heard and no unit found accounts for points
        // at the addresses asked before it.
        const size_t quickLots = link_.lateBytes().lots.size();
        for (const Burst& burst : bursts(quickLots)) {
            if (link_.abortRequested())
                throw BusAborted{};
            if (burst.replies.empty()) {
                askAllExactly(candidates(burst.atMs, burst.atMs));
                continue;
            }
            for (size_t i = 0; i < burst.replies.size(); ++i) {
                const Reply& reply = burst.replies[i];
                if (!matchedReplies().count({burst.firstLot, i}) && !findSender(reply)) {
                    askAllExactly(candidates(reply.fromMs, reply.toMs));
                    break;
                }
            }
        }
        // The saved list's units are looked for at their addresses.
        for (int address : listed)
            if ((address <= highest_ || address == BusLink::converterAddress) && !found_.count(address)
                && !askedExactly_.count(address))
                askExactly(address, true);
        watchAfterShortAsks();
        link_.logNote(quickScanText(info));
    }

    std::vector<Unit> units() const
    {
        std::vector<Unit> units;
        for (const auto& [address, unit] : found_)
            units.push_back(unit);
        return units;
    }

    // The bytes that no exchange took and no unit found accounts for, and
    // the addresses asked in the two receive times before them.
    BusLink::LateBytes unexplained() const
    {
        BusLink::LateBytes late;
        std::set<int> suspects;
        const auto& lots = link_.lateBytes().lots;
        const auto matched = matchedReplies();
        for (const Burst& burst : bursts(lots.size())) {
            if (explained(burst, matched))
                continue;
            for (size_t i = burst.firstLot; i < burst.firstLot + burst.lots; ++i) {
                late.bytes += lots[i].bytes;
                late.lots.push_back(lots[i]);
                for (const Ask& ask : asks_)
                    if (ask.addressAtMs <= lots[i].atMs
                        && lots[i].atMs - ask.addressAtMs <= 2 * BusLink::receiveTimeoutMs)
                        suspects.insert(ask.address);
            }
        }
        late.suspects.assign(suspects.begin(), suspects.end());
        return late;
    }

private:
    // A request the scan sent, as the traffic tap saw it.
    struct Ask {
        int address = 0;
        int64_t addressAtMs = 0; // when its address byte went out
        int64_t sentAtMs = -1;   // when its last data byte went out
        bool identification = false;
        Bytes reply; // the valid reply taken in its time, acknowledgement first; empty: none
    };

    // Bytes that no exchange took, in one piece: one or more of the link's
    // lots of late bytes in a row, when a reply came in parts (some before
    // a request went out, the rest while the next one waited for a quiet
    // line).
    // A whole identification reply in late bytes, and when it began: not
    // before fromMs, not after toMs (the line watched for a while records
    // all it heard as one lot, with when its first byte came).
    struct Reply {
        int64_t fromMs = 0;
        int64_t toMs = 0;
        Bytes bytes;
    };

    struct Burst {
        size_t firstLot = 0;
        size_t lots = 0;
        int64_t atMs = 0; // when its first byte came
        Bytes content;    // what came, when known
        // The whole identification replies it is made of, one after the
        // other; none when it is anything else. Two replies whose bytes came
        // mixed, as of two units that talk at once, both began within it.
        std::vector<Reply> replies;
    };

    // A candidate sender of a burst: an address asked in the receive time
    // before it, with when its request went out and the delay its unit would
    // have had to answer with.
    struct Candidate {
        int address;
        int64_t sentAtMs;
        int64_t delayMs;   // at least
        int64_t delayToMs; // at most
    };

    void observe(const TrafficEvent& event)
    {
        const int64_t now = link_.blockSerial ? link_.blockSerial->nowMs() : 0;
        const size_t nextLot = link_.lateBytes().lots.size();
        switch (event.kind) {
        case TrafficEvent::Kind::Address: {
            Ask ask;
            ask.address = event.bytes.empty() ? -1 : int(event.bytes[0]);
            ask.addressAtMs = now;
            asks_.push_back(ask);
        }
            content_.erase(nextLot);
            break;
        case TrafficEvent::Kind::Data:
            if (!asks_.empty()) {
                asks_.back().sentAtMs = now;
                asks_.back().identification = event.bytes == BusLink::identificationRequest;
            }
            break;
        case TrafficEvent::Kind::Reply:
            // A reply taken belongs to its ask; what else came is recorded
            // by the link as late bytes right after it is shown.
            if (event.outcome == TrafficEvent::Outcome::Valid) {
                if (!asks_.empty())
                    asks_.back().reply = event.bytes;
            } else if (event.outcome != TrafficEvent::Outcome::NoAnswer) {
                content_[nextLot] = event.bytes;
            }
            break;
        case TrafficEvent::Kind::LateBytes:
            // Shown once the line has been watched: the last came by now.
            lastByteAtMs_[nextLot] = now;
            content_[nextLot] = event.bytes;
            break;
        case TrafficEvent::Kind::EarlyBytes:
            content_[nextLot] = event.bytes;
            break;
        default:
            break;
        }
    }

    // What a lot of late bytes was, when known.
    std::optional<Bytes> contentOf(size_t lot) const
    {
        const auto it = content_.find(lot);
        if (it == content_.end() || int(it->second.size()) != link_.lateBytes().lots[lot].bytes)
            return std::nullopt;
        return it->second;
    }

    // Records bytes heard as a reply that turned out to be no reply of the
    // address asked, as late bytes that came at atMs.
    void noteNotOwn(const Bytes& bytes, int64_t atMs, const std::string& note)
    {
        content_[link_.lateBytes().lots.size()] = bytes;
        link_.noteLateBytes(static_cast<int>(bytes.size()), note, atMs);
    }

    int characterMs() const { return (11 * 1000 + link_.baudRate - 1) / std::max(1, int(link_.baudRate)); }

    // How far back from late bytes an ask may have caused them: the receive
    // time, the request's own bytes and reply's, and the quiet time after
    // them that passes before they are recorded, with room to spare.
    int suspectWindowMs() const { return BusLink::receiveTimeoutMs + 2 * link_.quietMs() + 24 * characterMs() + 100; }

    // How far the delay a burst implies may be from a unit's own and still
    // be its reply: what the line, the machine's scheduling and the moment
    // bytes are noticed add to a delay.
    int delayToleranceMs() const { return 100 + 2 * link_.quietMs() + 10 * characterMs(); }

    // The earliest an ask may have gone out whose reply came at atMs: the
    // window before it, and when other bytes came in that window, the
    // window before those too, as a reply may have waited behind them.
    int64_t windowStart(int64_t atMs) const
    {
        int64_t start = atMs - suspectWindowMs();
        const auto& lots = link_.lateBytes().lots;
        for (size_t i = lots.size(); i-- > 0;) {
            if (lots[i].atMs >= atMs)
                continue;
            if (lots[i].atMs < start)
                break;
            start = std::min<int64_t>(start, lots[i].atMs - suspectWindowMs());
        }
        return start;
    }

    void watch(int ms) { link_.watchForLateBytes(ms); }

    // Watches the line for late replies to the asks with a short wait
    // until two receive times have passed since the last: as long as the
    // exact scan would still be listening after such an ask (its whole
    // wait there, and the next ask's).
    void watchAfterShortAsks()
    {
        if (lastShortAskAtMs_ < 0 || !link_.blockSerial)
            return;
        const int64_t left = lastShortAskAtMs_ + 2 * BusLink::receiveTimeoutMs - link_.blockSerial->nowMs();
        if (left > 0)
            watch(static_cast<int>(left));
    }

    int shortWaitMs() const
    {
        if (longestDelayMs_ < 0)
            return BusLink::receiveTimeoutMs;
        // As much again as the longest delay seen, and at least one quiet
        // time, which covers what the line itself adds to a delay (an
        // adapter's buffering, a network server's gathering).
        return std::min<int>(BusLink::receiveTimeoutMs, longestDelayMs_ + std::max(longestDelayMs_, link_.quietMs()));
    }

    // The lots of late bytes up to count, joined into bursts: a lot that
    // is the start of a reply and the lots that follow it closely make one.
    std::vector<Burst> bursts(size_t count) const
    {
        const auto& lots = link_.lateBytes().lots;
        std::vector<Burst> list;
        for (size_t i = 0; i < count;) {
            Burst burst;
            burst.firstLot = i;
            burst.lots = 1;
            burst.atMs = lots[i].atMs;
            std::optional<Bytes> part = contentOf(i);
            bool known = part.has_value();
            if (part)
                burst.content = *part;
            while (known && !burst.content.empty() && burst.content[0] == BusLink::ackByte
                   && burst.content.size() % (1 + BusLink::identificationBodyLength) != 0 && i + burst.lots < count) {
                const size_t next = i + burst.lots;
                const size_t previous = next - 1;
                if (lots[next].atMs - lots[previous].atMs
                    > (lots[previous].bytes + 1) * characterMs() + 2 * link_.quietMs() + 20)
                    break;
                const std::optional<Bytes> rest = contentOf(next);
                if (!rest)
                    break;
                burst.content.insert(burst.content.end(), rest->begin(), rest->end());
                ++burst.lots;
            }
            if (!known)
                burst.content.clear();
            const size_t last = i + burst.lots - 1;
            const auto end = lastByteAtMs_.find(last);
            const int64_t endMs = end != lastByteAtMs_.end() ? end->second
                                                             : lots[last].atMs + lots[last].bytes * characterMs();
            const int length = 1 + BusLink::identificationBodyLength;
            const int count = int(burst.content.size()) / length;
            for (int k = 0; k < count; ++k) {
                Reply reply;
                reply.bytes.assign(burst.content.begin() + k * length, burst.content.begin() + (k + 1) * length);
                if (!isWholeIdentification(reply.bytes)) {
                    burst.replies.clear();
                    break;
                }
                reply.fromMs = burst.atMs + int64_t(k) * length * characterMs();
                // The first began with the burst's first byte; those behind
                // it, as soon as the one before ended or any time later.
                reply.toMs = k == 0 ? reply.fromMs
                                    : std::max(reply.fromMs, endMs - int64_t(count - k) * length * characterMs());
                burst.replies.push_back(reply);
            }
            if (burst.content.size() % size_t(length) != 0)
                burst.replies.clear();
            if (burst.replies.empty() && burst.content.size() == 2 * size_t(length))
                unmix(burst, endMs);
            list.push_back(burst);
            i += burst.lots;
        }
        return list;
    }

    // Whether bytes are the bytes of a and of b, each in its order, mixed.
    static bool interleaves(const Bytes& bytes, const Bytes& a, const Bytes& b)
    {
        if (bytes.size() != a.size() + b.size())
            return false;
        // can[j]: the first i + j bytes are a's first i and b's first j.
        std::vector<bool> can(b.size() + 1, false);
        for (size_t i = 0; i <= a.size(); ++i)
            for (size_t j = 0; j <= b.size(); ++j) {
                if (i == 0 && j == 0) {
                    can[0] = true;
                    continue;
                }
                const bool fromA = i > 0 && can[j] && a[i - 1] == bytes[i + j - 1];
                const bool fromB = j > 0 && can[j - 1] && b[j - 1] == bytes[i + j - 1];
                can[j] = fromA || fromB;
            }
        return can[b.size()];
    }

    // Two units found that talked at once: the burst is their two replies.
    void unmix(Burst& burst, int64_t endMs) const
    {
        for (auto a = bodyOf_.begin(); a != bodyOf_.end(); ++a)
            for (auto b = a; b != bodyOf_.end(); ++b)
                if (interleaves(burst.content, a->second, b->second)) {
                    burst.replies = {{burst.atMs, endMs, a->second}, {burst.atMs, endMs, b->second}};
                    return;
                }
    }

    // The replies of the bursts so far that a unit found gave, as its late
    // reply to one of its asks: the same identification body, after an ask
    // of its address that got no reply of its own in time, with the unit's
    // own delay. Each ask gives one reply: earlier replies take theirs
    // first. By burst (its first lot) and reply.
    std::set<std::pair<size_t, size_t>> matchedReplies() const
    {
        std::set<std::pair<size_t, size_t>> matched;
        std::set<size_t> used;
        for (const Burst& burst : bursts(link_.lateBytes().lots.size()))
            for (size_t i = 0; i < burst.replies.size(); ++i)
                if (const std::optional<size_t> ask = askAnswered(burst.replies[i], used)) {
                    used.insert(*ask);
                    matched.insert({burst.firstLot, i});
                }
        return matched;
    }

    bool explained(const Burst& burst, const std::set<std::pair<size_t, size_t>>& matched) const
    {
        if (burst.replies.empty())
            return false;
        for (size_t i = 0; i < burst.replies.size(); ++i)
            if (!matched.count({burst.firstLot, i}))
                return false;
        return true;
    }

    // A reply comes no earlier than its unit's delay after the ask; later
    // when it waited behind other bytes on their way, or behind a reply
    // still on its way when it was asked.
    std::optional<size_t> askAnswered(const Reply& reply, const std::set<size_t>& used) const
    {
        std::optional<size_t> best;
        int64_t bestError = 0;
        for (size_t i = 0; i < asks_.size(); ++i) {
            const Ask& ask = asks_[i];
            const auto body = bodyOf_.find(ask.address);
            if (used.count(i) || !ask.identification || ask.sentAtMs < 0 || body == bodyOf_.end()
                || body->second != reply.bytes || ask.reply == body->second)
                continue;
            if (ask.sentAtMs > reply.toMs || ask.sentAtMs < windowStart(reply.fromMs))
                continue;
            const int64_t due = ask.sentAtMs + delayOf_.at(ask.address);
            if (due - reply.toMs > delayToleranceMs())
                continue;
            const int64_t error = due > reply.toMs ? due - reply.toMs : due < reply.fromMs ? reply.fromMs - due : 0;
            if (!best || error < bestError) {
                best = i;
                bestError = error;
            }
        }
        return best;
    }

    // The addresses that may have sent a burst: each asked, with no unit
    // found there, in the receive time before it; the latest ask of each.
    std::vector<Candidate> candidates(int64_t fromMs, int64_t toMs, bool chained = true) const
    {
        const int64_t start = chained ? windowStart(fromMs) : fromMs - suspectWindowMs();
        std::map<int, Candidate> latest;
        for (const Ask& ask : asks_) {
            if (!ask.identification || ask.sentAtMs < 0 || ask.sentAtMs > toMs || ask.sentAtMs < start
                || found_.count(ask.address))
                continue;
            latest[ask.address] = {ask.address, ask.sentAtMs, std::max<int64_t>(0, fromMs - ask.sentAtMs),
                                   toMs - ask.sentAtMs};
        }
        std::vector<Candidate> list;
        for (const auto& [address, candidate] : latest)
            list.push_back(candidate);
        return list;
    }

    // Asks the address exactly, as the exact scan does; true when a unit is
    // there. The addresses asked so after the quick pass are told in info.
    bool askExactly(int address, bool again)
    {
        const size_t asksBefore = asks_.size();
        const size_t lotsBefore = link_.lateBytes().lots.size();
        if (again) {
            if (callbacks_.stepStarted)
                callbacks_.stepStarted(scanStepCount(highest_) - 1, address);
        }
        int delayMs = -1;
        const std::optional<Unit> unit = scanAddress(link_, static_cast<uint8_t>(address), &delayMs);
        askedExactly_.insert(address);
        if (!unit && link_.lateBytes().lots.size() > lotsBefore)
            spoiled_.insert(address);
        if (again) {
            againSet_.insert(address);
            info_->askedAgain.assign(againSet_.begin(), againSet_.end());
        }
        // The identification reply it was found by.
        std::optional<Bytes> body;
        for (size_t i = asksBefore; i < asks_.size(); ++i)
            if (asks_[i].address == address && asks_[i].identification && !asks_[i].reply.empty())
                body = asks_[i].reply;
        if (unit && body) {
            found_[address] = *unit;
            bodyOf_[address] = *body;
            delayOf_[address] = delayMs;
            return true;
        }
        // A reply that the address did not give again was another's: what
        // it was is kept with the late bytes the exchange recorded for it.
        if (body) {
            for (size_t lot = lotsBefore; lot < link_.lateBytes().lots.size(); ++lot) {
                if (!content_.count(lot) && link_.lateBytes().lots[lot].bytes == int(body->size())) {
                    content_[lot] = *body;
                    break;
                }
            }
            for (size_t i = asksBefore; i < asks_.size(); ++i)
                if (asks_[i].address == address)
                    asks_[i].reply.clear();
        }
        return false;
    }

    void askAllExactly(const std::vector<Candidate>& list)
    {
        bool settled = false;
        for (const Candidate& candidate : list) {
            if (link_.abortRequested())
                throw BusAborted{};
            if (found_.count(candidate.address))
                continue;
            if (askedExactly_.count(candidate.address)) {
                // An exact ask that bytes from elsewhere spoiled (a reply of
                // a quick ask still on its way, on a slow machine) settled
                // nothing: it is asked once more, once the line has been
                // watched for a receive time, so that no such reply is left.
                if (!spoiled_.count(candidate.address) || againSet_.count(candidate.address))
                    continue;
                if (!settled)
                    watch(BusLink::receiveTimeoutMs);
                settled = true;
            }
            askExactly(candidate.address, true);
        }
    }

    // A reply heard with the short wait only shows that some unit spoke.
    // The address is asked once more, waiting as long as that reply took
    // and as much again: a unit there gives the same reply, and is then
    // asked exactly; a reply that does not come again was another's, late,
    // and is kept with the late bytes, with when it came.
    void askQuickly(int address, int waitMs)
    {
        const BusReply reply = link_.identify(static_cast<uint8_t>(address), waitMs);
        lastShortAskAtMs_ = link_.blockSerial ? link_.blockSerial->nowMs() : 0;
        if (reply.outcome == BusReply::Outcome::Invalid) {
            link_.noteLateBytes(1 + BusLink::identificationBodyLength);
            return;
        }
        if (!reply.valid() || !acceptsIdentification(reply.body.data()) || asks_.empty())
            return;
        const size_t heardAsk = asks_.size() - 1;
        const Bytes heard = asks_[heardAsk].reply;
        const int64_t heardAt = asks_[heardAsk].sentAtMs + reply.ackDelayMs;
        const int wait = std::min<int>(BusLink::receiveTimeoutMs,
                                       reply.ackDelayMs + std::max(reply.ackDelayMs, link_.quietMs()));
        const BusReply again = link_.identify(static_cast<uint8_t>(address), wait);
        const size_t againAsk = asks_.size() - 1;
        const Bytes againHeard = again.valid() ? asks_[againAsk].reply : Bytes{};
        const int64_t againAt = asks_[againAsk].sentAtMs + again.ackDelayMs;
        if (again.valid() && askExactly(address, false)) {
            if (bodyOf_[address] == heard) {
                longestDelayMs_ = std::max(longestDelayMs_, reply.ackDelayMs);
                return;
            }
        }
        const std::string note = "adresa " + std::to_string(address)
                               + ": rychlá odpověď se při opakovaném dotazu nepotvrdila (mohla patřit jiné adrese)";
        asks_[heardAsk].reply.clear();
        noteNotOwn(heard, heardAt, note);
        if (!againHeard.empty() && (!found_.count(address) || bodyOf_[address] != againHeard)) {
            asks_[againAsk].reply.clear();
            noteNotOwn(againHeard, againAt, {});
        }
    }

    // Finds the unit that sent a burst holding a whole identification
    // reply. Each candidate would have had to answer with its own delay
    // (when the burst came less when it was asked). They are asked again
    // with the short wait in the opposite order, latest first: the reply
    // comes again, and its delay after each new ask, set beside the delay
    // the first time, points at the one address for which both agree. That
    // address is asked exactly; when its unit gives the same reply, the
    // burst is explained and the other candidates need no ask at all.
    bool findSender(const Reply& sought)
    {
        const Bytes& content = sought.bytes;
        std::vector<Candidate> list = candidates(sought.fromMs, sought.toMs, false);
        std::vector<Candidate> asked; // with the time of the new ask
        std::set<int> tried;
        size_t seenLots = link_.lateBytes().lots.size();
        std::vector<Reply> heard; // the same reply come again
        auto hearNew = [&] {
            const size_t now = link_.lateBytes().lots.size();
            for (const Burst& b : bursts(now))
                if (b.firstLot >= seenLots)
                    for (const Reply& reply : b.replies)
                        if (reply.bytes == content)
                            heard.push_back(reply);
            seenLots = now;
        };
        // The candidates asked again that agree with a reply heard again,
        // the closest first.
        auto agreeing = [&] {
            std::vector<std::pair<int64_t, int>> ranked;
            for (const Reply& again : heard)
                for (const Candidate& c : asked) {
                    // The delays it took the first time and now, as far
                    // as they are known, and how far apart they are.
                    const int64_t from = again.fromMs - c.sentAtMs;
                    const int64_t to = again.toMs - c.sentAtMs;
                    const int64_t error = std::max<int64_t>({0, from - c.delayToMs, c.delayMs - to});
                    if (to >= 0 && error <= delayToleranceMs() && !tried.count(c.address) && !found_.count(c.address))
                        ranked.push_back({error, c.address});
                }
            std::sort(ranked.begin(), ranked.end());
            return ranked;
        };
        // A candidate whose own late reply came after this one's may answer
        // its new ask as late again: an exact ask waits until it has, so
        // that no reply of the quick asks is still on its way.
        const std::vector<BusLink::LateBytes::Lot> lotsBefore = link_.lateBytes().lots;
        auto ownLateReplyMs = [&](const Candidate& c) {
            int64_t latest = -1;
            for (const auto& lot : lotsBefore)
                if (lot.atMs > sought.toMs && lot.atMs - c.sentAtMs <= suspectWindowMs())
                    latest = std::max(latest, lot.atMs - c.sentAtMs);
            return latest;
        };
        int64_t strayDueMs = -1;
        auto nowMs = [&] { return link_.blockSerial ? link_.blockSerial->nowMs() : int64_t(0); };
        std::reverse(list.begin(), list.end());
        size_t next = 0;
        int64_t dueMs = -1;
        for (;;) {
            hearNew();
            if (!agreeing().empty() && strayDueMs > nowMs()) {
                watch(static_cast<int>(strayDueMs - nowMs()));
                strayDueMs = -1;
                hearNew();
            }
            for (const auto& [error, address] : agreeing()) {
                tried.insert(address);
                if (askExactly(address, true) && bodyOf_[address] == content)
                    return true;
                hearNew();
            }
            if (link_.abortRequested())
                throw BusAborted{};
            if (next < list.size()) {
                Candidate candidate = list[next++];
                if (found_.count(candidate.address) || askedExactly_.count(candidate.address))
                    continue;
                if (callbacks_.stepStarted)
                    callbacks_.stepStarted(scanStepCount(highest_) - 1, candidate.address);
                const size_t ask = asks_.size();
                // The reply sought comes late whatever the wait: a quiet
                // time is enough.
                askQuickly(candidate.address, link_.quietMs());
                if (found_.count(candidate.address) || ask >= asks_.size())
                    continue;
                const int64_t sentAt = asks_[ask].sentAtMs;
                asked.push_back({candidate.address, sentAt, candidate.delayMs, candidate.delayToMs});
                // A unit answers within the receive time when nothing holds
                // its reply back.
                const int64_t delay = std::min<int64_t>(candidate.delayToMs,
                                                        BusLink::receiveTimeoutMs + link_.quietMs());
                dueMs = std::max(dueMs, sentAt + delay + delayToleranceMs());
                if (const int64_t late = ownLateReplyMs(candidate); late >= 0)
                    strayDueMs = std::max(strayDueMs, sentAt + late + delayToleranceMs());
                continue;
            }
            // Every candidate asked again: the line is watched until the
            // last of them would have answered.
            dueMs = std::max(dueMs, strayDueMs);
            strayDueMs = -1;
            const int64_t now = nowMs();
            if (dueMs < 0 || now >= dueMs)
                break;
            watch(static_cast<int>(dueMs - now));
            dueMs = -1;
        }
        return false;
    }

    BusLink& link_;
    const int highest_;
    const ScanCallbacks& callbacks_;
    const TrafficTap tapBefore_;
    QuickScanInfo* info_ = nullptr;
    std::vector<Ask> asks_;
    // What came in each lot of late bytes, by the lot's index.
    std::map<size_t, Bytes> content_;
    // When the last byte of a lot came, for the lots of a watched line.
    std::map<size_t, int64_t> lastByteAtMs_;
    std::map<int, Unit> found_;
    std::map<int, Bytes> bodyOf_; // each unit's identification reply
    std::map<int, int> delayOf_;  // and its delay
    std::set<int> askedExactly_;
    std::set<int> spoiled_; // asked exactly, not found, with bytes from elsewhere
    std::set<int> againSet_;
    int64_t lastShortAskAtMs_ = -1;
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
    result.late = scan.unexplained();
    // The link's record of late bytes, which an operation that goes on
    // after the scan (a backup) judges itself by, holds what the scan could
    // not account for, and nothing it could.
    link.forgetLateBytes();
    for (const BusLink::LateBytes::Lot& lot : result.late.lots)
        link.noteLateBytes(lot.bytes, {}, lot.atMs);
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
