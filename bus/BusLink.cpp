#include "bus/BusLink.h"

#include "bus/LineFailure.h"
#include "bus/Rfc2217Serial.h"

const std::vector<uint8_t> BusLink::identificationRequest = {5, 29, 0, 0, 0, 0, 0, 227};

uint8_t requestChecksum(const std::vector<uint8_t>& payload)
{
    uint8_t sum = 0;
    for (uint8_t b : payload)
        sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(256 - sum);
}

std::string BusLink::portName() const
{
    return isNetworkPortName(portNumber) ? portNumber : "COM" + portNumber;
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
        tap(TrafficEvent{kind, portName(), baudRate, std::move(bytes), TrafficEvent::Outcome::Valid,
                         std::move(error)});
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
    return ESynaSerError(ESynaSerError::NotOpen,
                         lineErrorText(portName(), LineFailure::None, "není otevřen", {}));
}

void BusLink::sendAddress(uint8_t address, bool toleratingFailure)
{
    try {
        if (!blockSerial)
            throw notOpen();
        blockSerial->setLine(baudRate, Parity::Mark);
        blockSerial->sendByte(address);
        report(TrafficEvent::Kind::Address, {address});
        if (blockSerial->switchesParityInBand()) {
            report(TrafficEvent::Kind::InBandSwitch);
            return;
        }
    } catch (const ESynaSerError& e) {
        report(TrafficEvent::Kind::LineError, {}, e.what());
        if (!toleratingFailure)
            throw;
        pump();
    }
    ZavriPort();
    OtevriPort();
}

void BusLink::sendData(const std::vector<uint8_t>& data)
{
    try {
        if (!blockSerial)
            throw notOpen();
        blockSerial->setLine(baudRate, Parity::Space);
        for (uint8_t b : data)
            blockSerial->sendByte(b);
    } catch (const ESynaSerError& e) {
        report(TrafficEvent::Kind::LineError, {}, e.what());
        throw;
    }
    report(TrafficEvent::Kind::Data, data);
}

BusLink::Reply BusLink::receiveReply(int bodyLength, bool pumpEachByte, int uncountedIndex)
{
    // Every byte received goes into the log with the reply's outcome; a
    // failure of the line, as against a byte that did not come in time, is
    // logged as well.
    std::vector<uint8_t> received;
    auto fail = [&](const ESynaSerError& e, TrafficEvent::Outcome outcome) {
        if (e.errorCode != ESynaSerError::Timeout)
            report(TrafficEvent::Kind::LineError, {}, e.what());
        reportReply(outcome, received);
        return Reply::None;
    };
    try {
        received.push_back(blockSerial->receiveByte(receiveTimeoutMs));
    } catch (const ESynaSerError& e) {
        return fail(e, TrafficEvent::Outcome::NoAnswer);
    }
    if (received[0] != ackByte) {
        reportReply(TrafficEvent::Outcome::WrongAck, received);
        return Reply::None;
    }
    rxSum = 0;
    for (int i = 0; i < bodyLength; ++i) {
        try {
            rxBuf[static_cast<size_t>(i)] = blockSerial->receiveByte(receiveTimeoutMs);
        } catch (const ESynaSerError& e) {
            const Reply none = fail(e, TrafficEvent::Outcome::Incomplete);
            if (pumpEachByte)
                pump();
            return none;
        }
        received.push_back(rxBuf[static_cast<size_t>(i)]);
        if (i != uncountedIndex)
            rxSum = static_cast<uint8_t>(rxSum + rxBuf[static_cast<size_t>(i)]);
        if (pumpEachByte)
            pump();
    }
    const bool valid = bodyLength < 2 || rxSum == 0;
    reportReply(valid ? TrafficEvent::Outcome::Valid : TrafficEvent::Outcome::BadSum, received);
    return valid ? Reply::Valid : Reply::Invalid;
}

BusLink::Reply BusLink::exchange(uint8_t address, const std::vector<uint8_t>& data, int bodyLength,
                                 bool pumpEachByte, bool toleratingAddressFailure)
{
    sendAddress(address, toleratingAddressFailure);
    sendData(data);
    return receiveReply(bodyLength, pumpEachByte);
}

BusLink::Reply BusLink::identify(uint8_t address, bool toleratingAddressFailure)
{
    return exchange(address, identificationRequest, identificationBodyLength, true, toleratingAddressFailure);
}
