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
}

void BusLink::pump()
{
    if (processMessages)
        processMessages();
    if (abortRequested_)
        throw BusAborted{};
}

void BusLink::OtevriPort()
{
    // A port object left by an earlier open is released first, so that there
    // is never more than one.
    blockSerial.reset();
    try {
        blockSerial = std::make_unique<TBlockSerial>(ports_);
        blockSerial->setWaitHook([this] { pump(); });
        blockSerial->openPort(portName());
        blockSerial->purge();
        portError = 0;
        lastOpenError.clear();
        lastOpenFailure = LineFailure::None;
        report(TrafficEvent::Kind::Open);
    } catch (const ESynaSerError& e) {
        portError = 1;
        lastOpenError = e.what();
        lastOpenFailure = e.failure;
        report(TrafficEvent::Kind::OpenFailed, {}, e.what());
    }
}

void BusLink::report(TrafficEvent::Kind kind, std::vector<uint8_t> bytes, std::string error)
{
    if (tap)
        tap(TrafficEvent{kind, portName(), baudRate, std::move(bytes), TrafficEvent::Outcome::Valid, std::move(error)});
}

void BusLink::reportReply(TrafficEvent::Outcome outcome, std::vector<uint8_t> received)
{
    lastOutcome = outcome;
    if (tap)
        tap(TrafficEvent{TrafficEvent::Kind::Reply, portName(), baudRate, std::move(received), outcome, {}});
}

void BusLink::ZavriPort()
{
    if (!blockSerial)
        return;
    try {
        if (blockSerial->isOpen())
            blockSerial->purge();
    } catch (const ESynaSerError&) {
    }
    blockSerial.reset();
    report(TrafficEvent::Kind::Close);
    if (processMessages)
        processMessages();
}

ESynaSerError BusLink::notOpen() const
{
    return lineError(ESynaSerError::NotOpen, LineFailure::None, "není otevřen");
}

ESynaSerError BusLink::lineError(ESynaSerError::Code code, LineFailure failure, const std::string& operation) const
{
    return ESynaSerError(code, lineErrorText(portName(), failure, operation, {}), failure);
}

int BusLink::trailingWatchMs() const
{
    // A character is 11 bits on the wire.
    const int threeCharacters = static_cast<int>((3 * 11 * 1000 + baudRate - 1) / std::max(1, baudRate));
    return std::max(20, threeCharacters);
}

void BusLink::cleanLine()
{
    try {
        if (!blockSerial)
            throw notOpen();
        const std::vector<uint8_t> late = blockSerial->takePending(floodLimit + 1);
        blockSerial->purge();
        if (!late.empty())
            report(TrafficEvent::Kind::LateBytes, late);
        if (late.size() > floodLimit)
            throw lineError(ESynaSerError::ReceiveFailed, LineFailure::StrayBytes, "příjem");
    } catch (const ESynaSerError& e) {
        report(TrafficEvent::Kind::LineError, {}, e.what());
        throw;
    }
}

void BusLink::sendAddress(uint8_t address)
{
    try {
        if (!blockSerial)
            throw notOpen();
        blockSerial->setLine(baudRate, Parity::Mark);
        blockSerial->sendByte(address);
        report(TrafficEvent::Kind::Address, {address});
    } catch (const ESynaSerError& e) {
        report(TrafficEvent::Kind::LineError, {}, e.what());
        throw;
    }
    if (blockSerial->switchesParityInBand()) {
        report(TrafficEvent::Kind::InBandSwitch);
        return;
    }
    ZavriPort();
    OtevriPort();
    // The port that would not open again is why the exchange cannot go on.
    if (portError)
        throw ESynaSerError(ESynaSerError::OpenFailed, lastOpenError, lastOpenFailure);
}

void BusLink::sendData(const std::vector<uint8_t>& data)
{
    try {
        if (!blockSerial)
            throw notOpen();
        blockSerial->setLine(baudRate, Parity::Space);
        for (size_t i = 0; i < data.size(); ++i) {
            // From here on the request may be whole on the wire, even if
            // the send then reports a failure.
            if (i + 1 == data.size())
                requestMayHaveGoneOut_ = true;
            blockSerial->sendByte(data[i]);
        }
    } catch (const ESynaSerError& e) {
        report(TrafficEvent::Kind::LineError, {}, e.what());
        throw;
    }
    report(TrafficEvent::Kind::Data, data);
}

bool BusLink::byteFollows(std::vector<uint8_t>& received)
{
    const std::optional<uint8_t> byte = blockSerial->waitForByte(trailingWatchMs());
    if (byte)
        received.push_back(*byte);
    return byte.has_value();
}

BusLink::Reply BusLink::receiveReply(int bodyLength, bool pumpEachByte, int uncountedIndex)
{
    // Every byte received goes into the log with the reply's outcome; a
    // failure of the line is logged as well, and raised.
    trailing_ = false;
    ackWasWrong_ = false;
    std::vector<uint8_t> received;
    auto failed = [&](const ESynaSerError& e, TrafficEvent::Outcome outcome) {
        report(TrafficEvent::Kind::LineError, {}, e.what());
        reportReply(outcome, received);
    };
    try {
        if (!blockSerial)
            throw notOpen();
        const std::optional<uint8_t> ack = blockSerial->waitForByte(receiveTimeoutMs);
        if (!ack) {
            reportReply(TrafficEvent::Outcome::NoAnswer, received);
            return Reply::None;
        }
        received.push_back(*ack);
    } catch (const ESynaSerError& e) {
        failed(e, TrafficEvent::Outcome::NoAnswer);
        throw;
    }
    if (received[0] != ackByte) {
        // The rest of a spoiled reply is not read; but what follows at once
        // may be the real reply behind a stray byte.
        ackWasWrong_ = true;
        trailing_ = byteFollows(received);
        reportReply(TrafficEvent::Outcome::WrongAck, received);
        return Reply::None;
    }
    rxSum = 0;
    for (int i = 0; i < bodyLength; ++i) {
        std::optional<uint8_t> byte;
        try {
            byte = blockSerial->waitForByte(receiveTimeoutMs);
        } catch (const ESynaSerError& e) {
            failed(e, TrafficEvent::Outcome::Incomplete);
            throw;
        }
        if (!byte) {
            reportReply(TrafficEvent::Outcome::Incomplete, received);
            if (pumpEachByte)
                pump();
            return Reply::None;
        }
        rxBuf[static_cast<size_t>(i)] = *byte;
        received.push_back(*byte);
        if (i != uncountedIndex)
            rxSum = static_cast<uint8_t>(rxSum + *byte);
        if (pumpEachByte)
            pump();
    }
    trailing_ = byteFollows(received);
    if (trailing_) {
        reportReply(TrafficEvent::Outcome::Trailing, received);
        return Reply::None;
    }
    const bool valid = bodyLength < 2 || rxSum == 0;
    reportReply(valid ? TrafficEvent::Outcome::Valid : TrafficEvent::Outcome::BadSum, received);
    return valid ? Reply::Valid : Reply::Invalid;
}

BusLink::Reply BusLink::exchange(uint8_t address, const std::vector<uint8_t>& data, int bodyLength, bool pumpEachByte,
                                 int uncountedIndex)
{
    requestMayHaveGoneOut_ = false;
    for (int attempt = 1;; ++attempt) {
        cleanLine();
        sendAddress(address);
        sendData(data);
        const Reply reply = receiveReply(bodyLength, pumpEachByte, uncountedIndex);
        if (!trailing_)
            return reply;
        // A unit that answers with a wrong acknowledgement again gave no
        // reply, as any wrong acknowledgement does.
        if (attempt == 2 && ackWasWrong_)
            return Reply::None;
        if (attempt == 2) {
            const ESynaSerError e = lineError(ESynaSerError::ReceiveFailed, LineFailure::StrayBytes, "příjem");
            report(TrafficEvent::Kind::LineError, {}, e.what());
            throw e;
        }
    }
}

BusLink::Reply BusLink::identify(uint8_t address)
{
    return exchange(address, identificationRequest, identificationBodyLength, true);
}
