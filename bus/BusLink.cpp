#include "bus/BusLink.h"

#include "bus/LineFailure.h"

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
        blockSerial->openPort("COM" + portNumber);
        blockSerial->purge();
        portError = 0;
    } catch (const ESynaSerError&) {
        portError = 1;
    }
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
    if (processMessages)
        processMessages();
}

ESynaSerError BusLink::notOpen() const
{
    return ESynaSerError(ESynaSerError::NotOpen,
                         lineErrorText("COM" + portNumber, LineFailure::None, "není otevřen", {}));
}

void BusLink::sendAddress(uint8_t address, bool toleratingFailure)
{
    try {
        if (!blockSerial)
            throw notOpen();
        blockSerial->setLine(baudRate, Parity::Mark);
        blockSerial->sendByte(address);
    } catch (const ESynaSerError&) {
        if (!toleratingFailure)
            throw;
        pump();
    }
    ZavriPort();
    OtevriPort();
}

void BusLink::sendData(const std::vector<uint8_t>& data)
{
    if (!blockSerial)
        throw notOpen();
    blockSerial->setLine(baudRate, Parity::Space);
    for (uint8_t b : data)
        blockSerial->sendByte(b);
}

BusLink::Reply BusLink::receiveReply(int bodyLength, bool pumpEachByte, int uncountedIndex)
{
    try {
        if (blockSerial->receiveByte(receiveTimeoutMs) != ackByte)
            return Reply::None;
    } catch (const ESynaSerError&) {
        return Reply::None;
    }
    rxSum = 0;
    for (int i = 0; i < bodyLength; ++i) {
        bool received = true;
        try {
            rxBuf[static_cast<size_t>(i)] = blockSerial->receiveByte(receiveTimeoutMs);
            if (i != uncountedIndex)
                rxSum = static_cast<uint8_t>(rxSum + rxBuf[static_cast<size_t>(i)]);
        } catch (const ESynaSerError&) {
            received = false;
        }
        if (pumpEachByte)
            pump();
        if (!received)
            return Reply::None;
    }
    return bodyLength >= 2 && rxSum != 0 ? Reply::Invalid : Reply::Valid;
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
