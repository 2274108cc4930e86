#include "bus/BusLink.h"

#include "bus/LineFailure.h"

#include <algorithm>

const std::vector<uint8_t> BusLink::identificationRequest = {5, 29, 0, 0, 0, 0, 0, 227};

uint8_t requestChecksum(const std::vector<uint8_t>& payload)
{
    uint8_t sum = 0;
    for (uint8_t b : payload)
        sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(256 - sum);
}

BusLink::~BusLink()
{
    blockSerial.reset();
    lock_.reset();
}

void BusLink::giveTurn()
{
    if (turn_)
        turn_();
    if (abortRequested_)
        throw BusAborted{};
}

bool BusLink::OtevriPort()
{
    // A port object left by an earlier open is released first, so that there
    // is never more than one.
    blockSerial.reset();
    try {
        if (!lock_ || lockedPort_ != portName()) {
            lock_.reset();
            lockWarning_.clear();
            PortLockStatus status;
            lock_ = ports_.lock(portName(), status);
            if (!lock_ && !status.problem.empty())
                throw ESynaSerError(ESynaSerError::OpenFailed,
                                    lineErrorText(portName(), LineFailure::Other, status.problem, {}),
                                    LineFailure::Other);
            if (!lock_)
                throw ESynaSerError(ESynaSerError::OpenFailed,
                                    lineErrorText(portName(), LineFailure::Busy, "nelze otevřít",
                                                  status.holder.empty() ? std::string() : "drží ho " + status.holder),
                                    LineFailure::Busy);
            lockedPort_ = portName();
            if (!status.warning.empty()) {
                lockWarning_ = "port " + portName() + ": " + status.warning;
                report(TrafficEvent::Kind::Note, {}, lockWarning_);
            }
        }
        blockSerial = std::make_unique<TBlockSerial>(ports_);
        blockSerial->setTurn([this] { giveTurn(); });
        blockSerial->openPort(portName());
        blockSerial->purge();
        quietFromMs_ = blockSerial->nowMs();
        lastOpenError.clear();
        lastOpenFailure = LineFailure::None;
        report(TrafficEvent::Kind::Open);
        return true;
    } catch (const ESynaSerError& e) {
        lastOpenError = e.what();
        lastOpenFailure = e.failure;
        report(TrafficEvent::Kind::OpenFailed, {}, e.what());
        return false;
    }
}

void BusLink::report(TrafficEvent::Kind kind, std::vector<uint8_t> bytes, std::string error)
{
    if (tap)
        tap(TrafficEvent{kind, portName(), baudRate, std::move(bytes), TrafficEvent::Outcome::Valid, std::move(error)});
}

void BusLink::reportReply(BusReply& reply, TrafficEvent::Outcome outcome, std::vector<uint8_t> received)
{
    reply.heard = outcome;
    if (blockSerial)
        lastReplyAtMs_ = blockSerial->nowMs();
    if (tap)
        tap(TrafficEvent{TrafficEvent::Kind::Reply, portName(), baudRate, std::move(received), outcome, {}});
}

void BusLink::ZavriPort()
{
    quietFromMs_ = -1;
    if (!reopening_)
        lock_.reset();
    if (!blockSerial)
        return;
    try {
        if (blockSerial->isOpen())
            blockSerial->purge();
    } catch (const ESynaSerError&) {
    }
    blockSerial.reset();
    report(TrafficEvent::Kind::Close);
    if (turn_)
        turn_();
}

ESynaSerError BusLink::notOpen() const
{
    return lineError(ESynaSerError::NotOpen, LineFailure::None, "není otevřen");
}

ESynaSerError BusLink::lineError(ESynaSerError::Code code, LineFailure failure, const std::string& operation) const
{
    return ESynaSerError(code, lineErrorText(portName(), failure, operation, {}), failure);
}

int BusLink::quietMs() const
{
    // A character is 11 bits on the wire.
    const int threeCharacters = static_cast<int>((3 * 11 * 1000 + baudRate - 1) / std::max(1, baudRate));
    return std::max(20, threeCharacters);
}

int BusLink::nextConfirmationSlot()
{
    const int slot = confirmations_ % confirmationSlots;
    ++confirmations_;
    return slot;
}

void BusLink::forgetLateBytes()
{
    late_ = LateBytes{};
    asked_.clear();
}

void BusLink::rememberAsked(uint8_t address)
{
    const int64_t now = blockSerial ? blockSerial->nowMs() : 0;
    // Two receive times back is as far as a late reply is looked for, from
    // when it came; what is kept reaches back further, for a reply that is
    // judged some exchanges after it came.
    asked_.erase(std::remove_if(asked_.begin(), asked_.end(),
                                [&](const auto& a) { return now - a.first > 6 * receiveTimeoutMs; }),
                 asked_.end());
    asked_.emplace_back(now, address);
}

void BusLink::noteLateBytes(int count, const std::string& note, int64_t atMs)
{
    if (count <= 0)
        return;
    late_.bytes += count;
    const int64_t at = atMs >= 0 ? atMs : blockSerial ? blockSerial->nowMs() : 0;
    late_.lots.push_back({at, count});
    for (const auto& [when, address] : asked_) {
        if (when > at || at - when > 2 * receiveTimeoutMs)
            continue;
        if (std::find(late_.suspects.begin(), late_.suspects.end(), address) == late_.suspects.end())
            late_.suspects.push_back(address);
    }
    std::sort(late_.suspects.begin(), late_.suspects.end());
    if (!note.empty())
        report(TrafficEvent::Kind::Note, {}, note);
}

std::vector<int> BusLink::askedWithin(int64_t atMs, int ms) const
{
    std::vector<int> addresses;
    for (const auto& [when, address] : asked_)
        if (when <= atMs && atMs - when <= ms
            && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

void BusLink::failStrayBytes()
{
    const ESynaSerError e = lineError(ESynaSerError::ReceiveFailed, LineFailure::StrayBytes, "příjem");
    report(TrafficEvent::Kind::LineError, {}, e.what());
    throw e;
}

void BusLink::waitForQuiet(int maxMs)
{
    std::vector<uint8_t> dropped;
    int purged = 0;
    // When the first of them came: what was asked after it cannot have
    // caused them.
    int64_t firstAt = -1;
    auto dropAll = [&] {
        if (dropped.empty())
            return;
        report(TrafficEvent::Kind::LateBytes, dropped);
        noteLateBytes(static_cast<int>(dropped.size()), {}, firstAt);
    };
    try {
        if (!blockSerial)
            throw notOpen();
        const int64_t end = maxMs < 0 ? -1 : blockSerial->nowMs() + maxMs;
        // The silence the link has listened to already counts, less one
        // quiet time for bytes that were still on their way to it (an
        // adapter's or a network server's buffering): after an exchange that
        // ended in silence there is nothing more to wait for.
        int firstWait = quietMs();
        if (end < 0 && quietFromMs_ >= 0) {
            const int64_t heard = blockSerial->nowMs() - quietFromMs_ - quietMs();
            firstWait = static_cast<int>(std::clamp<int64_t>(quietMs() - heard, 0, quietMs()));
        }
        for (bool first = true;; first = false) {
            int wait = first ? firstWait : quietMs();
            if (end >= 0) {
                const int64_t left = end - blockSerial->nowMs();
                if (left <= 0)
                    break;
                wait = static_cast<int>(std::min<int64_t>(wait, left));
            }
            const std::optional<uint8_t> byte = readByte(wait);
            if (byte) {
                if (dropped.empty())
                    firstAt = blockSerial->nowMs();
                dropped.push_back(*byte);
                if (dropped.size() > floodLimit)
                    break;
            } else if (end < 0) {
                break;
            }
        }
        // Bytes can still come while the line is purged: on a network line
        // for a whole round trip, until the server's answer. They came
        // although no exchange took them.
        purged = static_cast<int>(std::min<uint64_t>(blockSerial->purge(), floodLimit + 1));
        quietFromMs_ = blockSerial->nowMs();
    } catch (const ESynaSerError& e) {
        dropAll();
        report(TrafficEvent::Kind::LineError, {}, e.what());
        throw;
    }
    dropAll();
    if (dropped.size() > floodLimit)
        failStrayBytes();
    if (purged > 0)
        noteLateBytes(purged,
                      "bajty, které přišly během vyprázdnění linky, zahozeny (bajtů: " + std::to_string(purged) + ")");
}

void BusLink::watchForLateBytes(int ms)
{
    waitForQuiet(ms);
}

bool BusLink::earlyBytes()
{
    // A failure of the line is raised, for the send phase to log once.
    const std::vector<uint8_t> early = blockSerial->takePending(floodLimit + 1);
    if (early.empty())
        return false;
    quietFromMs_ = blockSerial->nowMs();
    report(TrafficEvent::Kind::EarlyBytes, early);
    noteLateBytes(static_cast<int>(early.size()));
    return true;
}

bool BusLink::sendAddress(uint8_t address)
{
    bool early = false;
    try {
        if (!blockSerial)
            throw notOpen();
        blockSerial->setLine(baudRate, Parity::Mark);
        blockSerial->sendByte(address);
        report(TrafficEvent::Kind::Address, {address});
        rememberAsked(address);
        // No unit answers an address byte alone: whatever is there now came
        // from elsewhere.
        early = earlyBytes();
    } catch (const ESynaSerError& e) {
        report(TrafficEvent::Kind::LineError, {}, e.what());
        throw;
    }
    if (blockSerial->switchesParityInBand()) {
        report(TrafficEvent::Kind::InBandSwitch);
        return early;
    }
    reopening_ = true;
    ZavriPort();
    const bool opened = OtevriPort();
    reopening_ = false;
    // The port that would not open again is why the exchange cannot go on.
    if (!opened)
        throw ESynaSerError(ESynaSerError::OpenFailed, lastOpenError, lastOpenFailure);
    return early;
}

bool BusLink::sendData(const std::vector<uint8_t>& data)
{
    bool early = false;
    try {
        if (!blockSerial)
            throw notOpen();
        blockSerial->setLine(baudRate, Parity::Space);
        for (size_t i = 0; i < data.size(); ++i) {
            if (i + 1 == data.size()) {
                // No unit can answer a request before its last byte: what
                // is there now came from elsewhere.
                early = earlyBytes() || early;
                // From here on the request may be whole on the wire, even if
                // the send then reports a failure.
                requestMayHaveGoneOut_ = true;
            }
            blockSerial->sendByte(data[i]);
        }
        requestSentAtMs_ = blockSerial->nowMs();
    } catch (const ESynaSerError& e) {
        report(TrafficEvent::Kind::LineError, {}, e.what());
        throw;
    }
    report(TrafficEvent::Kind::Data, data);
    return early;
}

std::optional<uint8_t> BusLink::readByte(int timeoutMs)
{
    const std::optional<uint8_t> byte = blockSerial->waitForByte(timeoutMs);
    if (byte)
        quietFromMs_ = blockSerial->nowMs();
    return byte;
}

bool BusLink::byteFollows(std::vector<uint8_t>& received)
{
    const std::optional<uint8_t> byte = readByte(quietMs());
    if (byte)
        received.push_back(*byte);
    return byte.has_value();
}

BusReply BusLink::receiveReply(const BusRequest& request)
{
    // Every byte received goes into the log with the reply's outcome; a
    // failure of the line is logged as well, and raised.
    BusReply reply;
    std::vector<uint8_t> received;
    auto failed = [&](const ESynaSerError& e, TrafficEvent::Outcome outcome) {
        report(TrafficEvent::Kind::LineError, {}, e.what());
        reportReply(reply, outcome, received);
    };
    try {
        if (!blockSerial)
            throw notOpen();
        const std::optional<uint8_t> ack = readByte(std::min(request.ackWaitMs, int(receiveTimeoutMs)));
        if (!ack) {
            reportReply(reply, TrafficEvent::Outcome::NoAnswer, received);
            return reply;
        }
        reply.ackDelayMs = static_cast<int>(blockSerial->nowMs() - requestSentAtMs_);
        received.push_back(*ack);
    } catch (const ESynaSerError& e) {
        failed(e, TrafficEvent::Outcome::NoAnswer);
        throw;
    }
    if (received[0] != ackByte) {
        // A unit that refuses a request sends the rest of its answer behind
        // the wrong acknowledgement at once: up to the length of the reply
        // asked for, what follows is that answer's rest, and the refused
        // answer is no reply and no stray byte either. Anything beyond it
        // means that something else is talking (the real reply behind a
        // stray byte, say): not alone, and counted.
        reply.wrongAck = true;
        int rest = 0;
        while (rest < request.bodyLength && byteFollows(received))
            ++rest;
        if (rest == request.bodyLength)
            reply.followed = byteFollows(received);
        reportReply(reply, TrafficEvent::Outcome::WrongAck, received);
        if (reply.followed)
            noteLateBytes(static_cast<int>(received.size()));
        else if (rest > 0)
            logNote("zbytek odmítnuté odpovědi za chybným potvrzovacím bajtem (bajtů: " + std::to_string(rest) + ")");
        return reply;
    }
    uint8_t sum = 0;
    for (int i = 0; i < request.bodyLength; ++i) {
        std::optional<uint8_t> byte;
        try {
            byte = readByte(receiveTimeoutMs);
        } catch (const ESynaSerError& e) {
            failed(e, TrafficEvent::Outcome::Incomplete);
            throw;
        }
        if (!byte) {
            // The rest that comes after the time-out is not this reply's
            // either: something else is talking.
            reply.followed = byteFollows(received);
            reportReply(reply, TrafficEvent::Outcome::Incomplete, received);
            if (reply.followed)
                noteLateBytes(static_cast<int>(received.size()));
            if (request.turnEachByte)
                giveTurn();
            return reply;
        }
        reply.body.push_back(*byte);
        received.push_back(*byte);
        if (i != request.uncountedIndex)
            sum = static_cast<uint8_t>(sum + *byte);
        if (request.turnEachByte)
            giveTurn();
    }
    reply.followed = byteFollows(received);
    if (reply.followed) {
        reportReply(reply, TrafficEvent::Outcome::Trailing, received);
        noteLateBytes(static_cast<int>(received.size()));
        return reply;
    }
    const bool valid = request.bodyLength < 2 || sum == 0;
    reply.outcome = valid ? BusReply::Outcome::Valid : BusReply::Outcome::Invalid;
    reportReply(reply, valid ? TrafficEvent::Outcome::Valid : TrafficEvent::Outcome::BadSum, received);
    return reply;
}

BusReply BusLink::attempt(const BusRequest& request)
{
    waitForQuiet();
    const bool earlyAtAddress = sendAddress(request.address);
    const bool earlyAtData = sendData(request.data);
    if (earlyAtAddress || earlyAtData) {
        BusReply spoiled;
        spoiled.early = true;
        return spoiled;
    }
    return receiveReply(request);
}

BusReply BusLink::exchange(const BusRequest& request)
{
    requestMayHaveGoneOut_ = false;
    const BusReply first = attempt(request);
    if (!first.spoiled())
        return first;
    const BusReply second = attempt(request);
    if (!second.spoiled())
        return second;
    // A unit that answers with a wrong acknowledgement again gave no reply,
    // as any wrong acknowledgement does.
    if (!second.early && second.wrongAck)
        return second;
    failStrayBytes();
}

BusReply BusLink::identify(uint8_t address, int ackWaitMs)
{
    BusRequest request;
    request.address = address;
    request.data = identificationRequest;
    request.bodyLength = identificationBodyLength;
    request.turnEachByte = true;
    request.ackWaitMs = ackWaitMs;
    return exchange(request);
}
