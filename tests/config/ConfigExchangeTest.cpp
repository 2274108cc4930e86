#include "bus/BusLink.h"
#include "config/ConfigExchange.h"
#include "config/ConfigPayload.h"
#include "config/UnitOnBus.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The configuration read and write exchanges on the simulated bus. The port
// is opened as the window opens it (setPortName, then OtevriPort) and closed
// by the fixture afterwards: the exchanges themselves only close and reopen
// it between the address byte and the data bytes. Timing::Instant makes the
// receive time-outs free.

namespace {

constexpr int comNumber = 4;
constexpr uint8_t unitAddress = 23;
const std::optional<int> nothingLeft;

// One byte as the bus saw it: its value and whether it went with mark
// parity (an address) or space parity (data).
struct WireByte {
    uint8_t byte;
    Parity parity;
    bool operator==(const WireByte& o) const { return byte == o.byte && parity == o.parity; }
};

void PrintTo(const WireByte& w, std::ostream* os)
{
    *os << int(w.byte) << (w.parity == Parity::Mark ? "/mark" : "/space");
}

// The address byte with mark parity, then the data bytes with space parity.
std::vector<WireByte> addressed(uint8_t address, const std::vector<uint8_t>& data)
{
    std::vector<WireByte> wire{{address, Parity::Mark}};
    for (uint8_t b : data)
        wire.push_back({b, Parity::Space});
    return wire;
}

ConfigLayout layoutFor(const char* type, int firmware)
{
    const std::optional<UnitKind> kind = unitKindOf(QString::fromLatin1(type));
    if (!kind) {
        ADD_FAILURE() << "no layout for " << type << " " << firmware;
        return ConfigLayout{UnitKind::Oxf, firmware, 0, 0, 0, false};
    }
    return configLayout(*kind, firmware);
}

// A bus on COM4 with one unit at address 23, and the link the window uses.
class OneUnitBus {
protected:
    ~OneUnitBus()
    {
        link.ZavriPort();
        EXPECT_EQ(bus.openLines(), 0);
    }

    void openWith(SimDevice unit)
    {
        unit.address = unitAddress;
        bus.addPort(comNumber, {std::move(unit)});
        link.setPortName(comPortName(comNumber));
        link.OtevriPort();
        ASSERT_TRUE(link.portOpen());
        bus.clearEvents();
    }

    SimDevice& unit() { return *bus.device(comNumber, unitAddress); }
    // The OXF 1.2.0 at the address, as the list or a scan would name it.
    static Unit oxfUnit()
    {
        return Unit::fromTexts(unitAddress, QStringLiteral("OXF "), QStringLiteral("1.2.0"), noSerialText());
    }

    std::vector<WireByte> wire() const
    {
        std::vector<WireByte> bytes;
        for (const auto& [byte, parity] : bus.bytesReceived(comNumber))
            bytes.push_back({byte, parity});
        return bytes;
    }

    // The next reply byte that the exchange left unread on the line, if
    // any. The exchange leaves the port open, so it can still be read.
    std::optional<int> leftOnLine()
    {
        if (!link.blockSerial || !link.blockSerial->isOpen()) {
            ADD_FAILURE() << "the exchange did not leave the port open";
            return std::nullopt;
        }
        try {
            return link.blockSerial->receiveByte(BusLink::receiveTimeoutMs);
        } catch (const ESynaSerError&) {
            return std::nullopt;
        }
    }

    SimBus bus{SimBus::Timing::Instant};
    BusLink link{bus};
};

// Cases are named, and a failing case shows its name rather than its bytes.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// ---------------------------------------------------------------------------
// Reading, one case for each type and firmware band.

struct ReadCase {
    const char* name;
    const char* type;
    int firmware;
    const char* ident;           // what the simulated unit identifies as
    std::vector<uint8_t> stored; // in the unit, as it sends them (ZELK's spare byte second)
    uint8_t command;             // the one data byte of the request
    std::vector<uint8_t> config; // what the read returns
};
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigExchangeRead : public testing::TestWithParam<ReadCase>, protected OneUnitBus {};

TEST_P(ConfigExchangeRead, SendsTheCommandAloneAndReturnsTheConfigurationBytes)
{
    const ReadCase& c = GetParam();
    openWith(SimDevice::unit(unitAddress, c.ident, 0x10, std::nullopt, c.stored));

    const ConfigReadResult result = readConfiguration(link, unitAddress, layoutFor(c.type, c.firmware));

    // The command byte goes alone: a request without payload has no checksum.
    EXPECT_EQ(wire(), addressed(unitAddress, {c.command}));
    EXPECT_EQ(result.outcome, ConfigReadResult::Outcome::Valid);
    EXPECT_EQ(result.config, c.config);
    // The whole reply was taken, and nothing beyond it was waited for.
    EXPECT_EQ(leftOnLine(), nothingLeft);
}

const ReadCase readCases[] = {
    {"VoqaFw410", "VOQA", 410, "VOQ ", {30}, 10, {30}},
    {"VoqaFw450", "VOQA", 450, "VOQ ", {0xDE}, 21, {0xDE}},
    {"VoqiFw100", "VOQI", 100, "VQI ", {0xB3}, 19, {0xB3}},
    {"VoqiFw120", "VOQI", 120, "VQI ", {0x72}, 21, {0x72}},
    // C2 counts in the sum: were it skipped, 53 + 1 + 202 would not be 0.
    {"VoqiFw150", "VOQI", 150, "VQI ", {53, 1}, 21, {53, 1}},
    {"ZelkSpareByteZero", "ZELK", 100, "ZLK ", {74, 0}, 21, {74}},
    // The spare byte is neither counted nor returned: counted, 165 would
    // spoil the sum of 74 and its checksum 182.
    {"ZelkSpareByteNotZero", "ZELK", 100, "ZLK ", {74, 165}, 21, {74}},
    {"Kr06Fw305", "KR06", 305, "KR6 ", {11}, 12, {11}},
    {"Kr06Fw320", "KR06", 320, "KR6 ", {0x1C}, 21, {0x1C}},
    {"Oxf", "OXF ", 120, "OXF ", {1, 144, 6}, 21, {1, 144, 6}},
};
INSTANTIATE_TEST_SUITE_P(Config, ConfigExchangeRead, testing::ValuesIn(readCases), caseName<ReadCase>);

// ---------------------------------------------------------------------------
// Writing, one case for each type and firmware band: the request as the
// layout builds it from C1.. goes out after the address, and the unit keeps
// the bytes it was sent.

struct WriteCase {
    const char* name;
    const char* type;
    int firmware;
    const char* ident;
    std::vector<uint8_t> before;  // in the unit before the write
    std::vector<uint8_t> config;  // C1.. to write
    std::vector<uint8_t> request; // the data bytes after the address
    std::vector<uint8_t> after;   // in the unit after the write
};
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigExchangeWrite : public testing::TestWithParam<WriteCase>, protected OneUnitBus {};

TEST_P(ConfigExchangeWrite, SendsTheRequestAndTheUnitKeepsTheBytes)
{
    const WriteCase& c = GetParam();
    openWith(SimDevice::unit(unitAddress, c.ident, 0x10, std::nullopt, c.before));

    const ConfigWriteOutcome outcome = writeConfiguration(link, unitAddress,
                                                          layoutFor(c.type, c.firmware).writeRequest(c.config));

    EXPECT_EQ(wire(), addressed(unitAddress, c.request));
    EXPECT_EQ(outcome, ConfigWriteOutcome::Accepted);
    EXPECT_EQ(unit().config, c.after);
    EXPECT_EQ(leftOnLine(), nothingLeft);
}

const WriteCase writeCases[] = {
    {"VoqaFw410", "VOQA", 410, "VOQ ", {0x3F}, {30}, {8, 30, 226}, {30}},
    {"VoqaFw430", "VOQA", 430, "VOQ ", {0x3F}, {30}, {20, 51, 51, 51, 51, 30, 22}, {30}},
    {"VoqaFw450AllClear", "VOQA", 450, "VOQ ", {0}, {255}, {20, 51, 51, 51, 51, 255, 53}, {255}},
    {"VoqaFw450AllChecked", "VOQA", 450, "VOQ ", {255}, {0}, {20, 51, 51, 51, 51, 0, 52}, {0}},
    {"VoqiFw100", "VOQI", 100, "VQI ", {0xB3}, {53}, {18, 53, 203}, {53}},
    {"VoqiFw120", "VOQI", 120, "VQI ", {0x72}, {53}, {20, 51, 51, 51, 51, 53, 255}, {53}},
    {"VoqiFw150", "VOQI", 150, "VQI ", {0xF3, 3}, {53, 1}, {20, 51, 51, 51, 53, 1, 49}, {53, 1}},
    // The byte after C1 goes out as 0, whatever the unit kept there.
    {"Zelk", "ZELK", 100, "ZLK ", {7, 90}, {74}, {20, 51, 51, 51, 74, 0, 29}, {74, 0}},
    {"Kr06Fw305", "KR06", 305, "KR6 ", {0x1F}, {11}, {11, 11, 245}, {11}},
    {"Kr06Fw320", "KR06", 320, "KR6 ", {0x1F}, {11}, {20, 51, 51, 51, 51, 11, 41}, {11}},
    {"Oxf", "OXF ", 120, "OXF ", {7, 48, 2}, {1, 144, 6}, {20, 51, 51, 1, 144, 6, 3}, {1, 144, 6}},
};
INSTANTIATE_TEST_SUITE_P(Config, ConfigExchangeWrite, testing::ValuesIn(writeCases), caseName<WriteCase>);

// ---------------------------------------------------------------------------
// Spoiled read replies. The unit is an OXF, whose reply is the longest:
// 252, C1 1, C2 144, C3 6, checksum 105.

struct ReadFaultCase {
    const char* name;
    SimFault fault;
    ConfigReadResult::Outcome outcome;
    std::optional<int> leftOnLine; // the first reply byte the read did not take
};
void PrintTo(const ReadFaultCase& c, std::ostream* os)
{
    *os << c.name;
}

SimFault fault(SimFault::Kind kind)
{
    SimFault f;
    f.kind = kind;
    return f;
}

SimFault cutAfter(int bytes)
{
    SimFault f = fault(SimFault::Kind::CutShort);
    f.cutAfter = bytes;
    return f;
}

SimFault wrongAck(uint8_t byte)
{
    SimFault f = fault(SimFault::Kind::WrongAck);
    f.wrongAck = byte;
    return f;
}

// Reply byte `index` (the acknowledgement is 0) and the ones after it come
// delayMs late.
SimFault slowByte(int index, int delayMs)
{
    SimFault f = fault(SimFault::Kind::SlowByte);
    f.slowIndex = index;
    f.delayMs = delayMs;
    return f;
}

SimFault lateByte(int index)
{
    return slowByte(index, BusLink::receiveTimeoutMs + 500);
}

class ConfigExchangeReadFault : public testing::TestWithParam<ReadFaultCase>, protected OneUnitBus {};

TEST_P(ConfigExchangeReadFault, GivesItsOutcomeWithoutConfigurationAndStopsReading)
{
    const ReadFaultCase& c = GetParam();
    SimDevice oxf = SimDevice::unit(unitAddress, "OXF ", 0x12, std::nullopt, {1, 144, 6});
    oxf.readFault = c.fault;
    openWith(oxf);

    ConfigReadResult result;
    EXPECT_NO_THROW(result = readConfiguration(link, unitAddress, layoutFor("OXF ", 120)));

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_TRUE(result.config.empty());
    EXPECT_EQ(leftOnLine(), c.leftOnLine);
}

const ReadFaultCase readFaultCases[] = {
    // A refused answer: the bytes behind a wrong first byte, up to the
    // reply's length, are its rest and no reply; they are read with it, so
    // nothing is left on the line, and the request is not tried again.
    {"WrongFirstByte", wrongAck(0xFD), ConfigReadResult::Outcome::Failed, std::nullopt},
    {"Silent", fault(SimFault::Kind::Silent), ConfigReadResult::Outcome::Failed, std::nullopt},
    {"AckThenSilence", cutAfter(1), ConfigReadResult::Outcome::Failed, std::nullopt},
    {"AckAndC1ThenSilence", cutAfter(2), ConfigReadResult::Outcome::Failed, std::nullopt},
    {"ChecksumMissing", cutAfter(4), ConfigReadResult::Outcome::Failed, std::nullopt},
    // C2 misses its time-out; it and the bytes after it are left unread.
    {"LateC2", lateByte(2), ConfigReadResult::Outcome::Failed, 144},
    {"BadSum", fault(SimFault::Kind::BadSum), ConfigReadResult::Outcome::BadSum, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Config, ConfigExchangeReadFault, testing::ValuesIn(readFaultCases), caseName<ReadFaultCase>);

// ---------------------------------------------------------------------------
// Write replies: the status byte, and replies that never get to it. The
// request itself is a correct VOQA one.

struct WriteReplyCase {
    const char* name;
    std::optional<uint8_t> status; // forced status byte; none: the unit's own (170)
    SimFault fault;
    ConfigWriteOutcome outcome;
    std::optional<int> leftOnLine;
};
void PrintTo(const WriteReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigExchangeWriteReply : public testing::TestWithParam<WriteReplyCase>, protected OneUnitBus {};

TEST_P(ConfigExchangeWriteReply, StatusGivesTheOutcome)
{
    const WriteReplyCase& c = GetParam();
    SimDevice voqa = SimDevice::unit(unitAddress, "VOQ ", 0x45, std::nullopt, {0xFF});
    voqa.writeStatus = c.status;
    voqa.writeFault = c.fault;
    openWith(voqa);

    ConfigWriteOutcome outcome = ConfigWriteOutcome::Accepted;
    EXPECT_NO_THROW(outcome = writeConfiguration(link, unitAddress, layoutFor("VOQA", 450).writeRequest({30})));

    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(leftOnLine(), c.leftOnLine);
}

const WriteReplyCase writeReplyCases[] = {
    {"Status170", 170, {}, ConfigWriteOutcome::Accepted, std::nullopt},
    {"Status0", 0, {}, ConfigWriteOutcome::BadChecksum, std::nullopt},
    {"Status1", 1, {}, ConfigWriteOutcome::NotConfirmed, std::nullopt},
    {"Status255", 255, {}, ConfigWriteOutcome::NotConfirmed, std::nullopt},
    // A first byte of 253 is not an acknowledgement; the status after it
    // is read only to see that more followed.
    {"WrongFirstByte253", std::nullopt, wrongAck(253), ConfigWriteOutcome::Failed, std::nullopt},
    {"Silent", std::nullopt, fault(SimFault::Kind::Silent), ConfigWriteOutcome::Failed, std::nullopt},
    {"AckThenSilence", std::nullopt, cutAfter(1), ConfigWriteOutcome::Failed, std::nullopt},
    {"LateStatus", std::nullopt, lateByte(1), ConfigWriteOutcome::Failed, 170},
};
INSTANTIATE_TEST_SUITE_P(Config, ConfigExchangeWriteReply, testing::ValuesIn(writeReplyCases),
                         caseName<WriteReplyCase>);

// ---------------------------------------------------------------------------
// Failures of the line itself.

class ConfigExchangeLine : public testing::Test, protected OneUnitBus {
protected:
    void SetUp() override { openWith(SimDevice::unit(unitAddress, "OXF ", 0x12, std::nullopt, {1, 144, 6})); }

    const ConfigLayout oxf = layoutFor("OXF ", 120);
    const std::vector<uint8_t> writeRequest = oxf.writeRequest({4, 96, 4});
};

TEST_F(ConfigExchangeLine, UnitFindingTheChecksumWrongKeepsItsConfiguration)
{
    std::vector<uint8_t> request = writeRequest;
    request.back() = static_cast<uint8_t>(request.back() + 1);

    EXPECT_EQ(writeConfiguration(link, unitAddress, request), ConfigWriteOutcome::BadChecksum);
    EXPECT_EQ(unit().config, (std::vector<uint8_t>{1, 144, 6}));
}

TEST_F(ConfigExchangeLine, PortVanishingMidReplyIsALineFailureNotASilentUnit)
{
    // C2 is slow but within its time-out; the adapter is pulled while the
    // read waits for it.
    unit().readFault = slowByte(2, 500);
    bus.port(comNumber)->vanishAtMs = bus.nowMs() + 100;
    try {
        readConfiguration(link, unitAddress, oxf);
        ADD_FAILURE() << "the lost line was taken for an outcome";
    } catch (const ESynaSerError& e) {
        EXPECT_EQ(e.failure, LineFailure::Unplugged);
    }
}

TEST_F(ConfigExchangeLine, PortVanishingBeforeTheStatusLeavesTheWriteUnknown)
{
    unit().writeFault = slowByte(1, 500);
    bus.port(comNumber)->vanishAtMs = bus.nowMs() + 100;
    // The window and kavor-cli say that the unit may hold it now.
    const UnitTransfer transfer = writeUnit(link, oxfUnit(), {4, 96, 4}, UnitCheck::Identified);
    EXPECT_TRUE(link.requestMayHaveGoneOut());
    EXPECT_EQ(transfer.end, UnitTransfer::End::LineFailed);
    EXPECT_TRUE(transfer.failure.contains(QStringLiteral("mohla novou konfiguraci přijmout")))
        << transfer.failure.toStdString();
}

// The door to a unit, for "Čtení", "Zápis", kavor-cli, backup and restore:
// the unit at the address must identify itself as the unit's type and band
// before anything is read or written (so that no panel shows another type's
// bytes, and nothing is written to another type); a write is done only when
// the unit accepted it and holds it when read back. How it ended is one of
// the transfer's ends, with the words the front ends show.
struct DoorCase {
    const char* name;
    bool write;
    std::function<void(SimBus&, SimDevice&)> spoil;
    UnitTransfer::End end;
    const char* failure; // what the failure says (a line failure: part of it); empty when done
    bool requestSent;    // the read or the write request went out
};
void PrintTo(const DoorCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnitDoor : public testing::TestWithParam<DoorCase>, protected OneUnitBus {};

TEST_P(UnitDoor, IdentifiesTheUnitThenReadsOrWritesAndSaysHowItEnded)
{
    const DoorCase& c = GetParam();
    openWith(SimDevice::unit(unitAddress, "OXF ", 0x12, 65, {1, 144, 6}));
    c.spoil(bus, unit());
    const ConfigLayout oxf = layoutFor("OXF ", 120);

    const UnitTransfer transfer = c.write ? writeUnit(link, oxfUnit(), {4, 96, 4}, UnitCheck::Identify)
                                          : readUnit(link, oxfUnit(), UnitCheck::Identify);
    EXPECT_EQ(transfer.end, c.end);
    if (c.end == UnitTransfer::End::LineFailed)
        EXPECT_TRUE(transfer.failure.contains(QString::fromUtf8(c.failure))) << transfer.failure.toStdString();
    else
        EXPECT_EQ(transfer.failure.toStdString(), c.failure);
    const std::vector<uint8_t> held = c.write ? std::vector<uint8_t>{4, 96, 4} : std::vector<uint8_t>{1, 144, 6};
    EXPECT_EQ(transfer.held.has_value(), c.end == UnitTransfer::End::Done);
    if (transfer.held) {
        EXPECT_EQ(transfer.held->config, held);
        EXPECT_EQ(transfer.held->layout.readCommand, oxf.readCommand);
    }
    const std::vector<WireByte> sent = wire();
    const std::vector<WireByte> request = addressed(unitAddress, c.write ? oxf.writeRequest({4, 96, 4})
                                                                         : std::vector<uint8_t>{oxf.readCommand});
    EXPECT_EQ(std::search(sent.begin(), sent.end(), request.begin(), request.end()) != sent.end(), c.requestSent);
    // The identification, asked twice, comes first.
    const std::vector<WireByte> identification = addressed(unitAddress, BusLink::identificationRequest);
    ASSERT_GE(sent.size(), identification.size());
    EXPECT_TRUE(std::equal(identification.begin(), identification.end(), sent.begin()));
}

void anotherType(SimBus&, SimDevice& u)
{
    u.ident = "KR6 ";
    u.firmware = 0x31;
}
void silent(SimBus&, SimDevice& u)
{
    u.identFault = SimFault::of(SimFault::Kind::Silent);
}

const DoorCase doorCases[] = {
    {"ReadDone", false, [](SimBus&, SimDevice&) {}, UnitTransfer::End::Done, "", true},
    {"ReadNothingAnswers", false, silent, UnitTransfer::End::NotThere, "neodpovídá", false},
    {"ReadAnotherTypeThere", false, anotherType, UnitTransfer::End::NotThere, "na adrese je teď KR06 3.1.0", false},
    {"ReadBadSum", false, [](SimBus&, SimDevice& u) { u.readFault = SimFault::of(SimFault::Kind::BadSum); },
     UnitTransfer::End::UnitFailed, "Neplatný kontrolní součet přijatých dat.", true},
    {"WriteAccepted", true, [](SimBus&, SimDevice&) {}, UnitTransfer::End::Done, "", true},
    {"WriteNothingAnswers", true, silent, UnitTransfer::End::NotThere, "neodpovídá", false},
    {"WriteAnotherTypeThere", true, anotherType, UnitTransfer::End::NotThere, "na adrese je teď KR06 3.1.0", false},
    // What the unit holds now cannot be read in its layout: it may be
    // another unit, and nothing is written.
    {"WriteWhatItHoldsUnreadable", true,
     [](SimBus&, SimDevice& u) { u.readFault = SimFault::of(SimFault::Kind::BadSum); }, UnitTransfer::End::UnitFailed,
     "Současnou konfiguraci jednotky nelze přečíst (Neplatný kontrolní součet přijatých dat), nic nezapsáno.", false},
    {"WriteChecksumRefused", true, [](SimBus&, SimDevice& u) { u.writeStatus = 0; }, UnitTransfer::End::UnitFailed,
     "Neplatný kontrolní součet odeslaných dat.", true},
    {"WriteNotConfirmed", true, [](SimBus&, SimDevice& u) { u.writeStatus = 7; }, UnitTransfer::End::UnitFailed,
     "Konfigurace jednotky nepotvrzena.", true},
    {"WriteAcceptedButNotHeld", true, [](SimBus&, SimDevice& u) { u.keepsConfig = true; },
     UnitTransfer::End::UnitFailed,
     "zpětné čtení nesouhlasí: zapsáno 4 96 4, přečteno 1 144 6; zápis mohla přijmout jiná jednotka", true},
    {"WriteLineGoneBeforeTheStatus", true,
     [](SimBus& b, SimDevice& u) {
         // The unit is checked at once; the adapter is pulled while the
         // write waits for the status.
         u.writeFault = slowByte(1, 500);
         // Gone once the write request is out whole: after the
         // identification three times, the serial number, the read of what
         // it holds now and the write request, each behind its address.
         b.port(comNumber)->vanishAfterBytes = 3 * 9 + 2 + 2 + 1
                                             + int(layoutFor("OXF ", 120).writeRequest({4, 96, 4}).size());
     },
     UnitTransfer::End::LineFailed, "jednotka ale mohla novou konfiguraci přijmout", true},
};
INSTANTIATE_TEST_SUITE_P(Config, UnitDoor, testing::ValuesIn(doorCases), caseName<DoorCase>);

// A unit that identified itself in this operation already is not asked
// again: the request goes out at once (for a write, one whose present
// configuration was read in this operation too).
TEST_F(ConfigExchangeLine, AnIdentifiedUnitIsNotAskedAgain)
{
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        bus.clearEvents();
        const UnitTransfer transfer = write ? writeUnit(link, oxfUnit(), {4, 96, 4}, UnitCheck::Identified,
                                                        PresentConfig::ReadAlready)
                                            : readUnit(link, oxfUnit(), UnitCheck::Identified);
        EXPECT_EQ(transfer.end, UnitTransfer::End::Done) << transfer.failure.toStdString();
        const std::vector<WireByte> sent = wire();
        ASSERT_FALSE(sent.empty());
        const std::vector<uint8_t> first = write ? oxf.writeRequest({4, 96, 4}) : std::vector<uint8_t>{oxf.readCommand};
        EXPECT_EQ(std::vector<WireByte>(sent.begin(), sent.begin() + 1 + long(first.size())),
                  addressed(unitAddress, first));
    }
}

// A failure of the line raises ESynaSerError wherever it comes, and is
// never taken for a silent unit; whether the whole request may have gone out
// before it tells a write that may have reached the unit.
struct LineFailureCase {
    const char* name;
    bool write;
    int vanishAfterBytes; // -1: the port stays, but cannot be opened again
    size_t bytesSent;     // of the address byte and the request
    bool mayHaveGoneOut;
};
void PrintTo(const LineFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigExchangeLineFailure : public testing::TestWithParam<LineFailureCase>, protected OneUnitBus {};

TEST_P(ConfigExchangeLineFailure, RaisesAndSaysWhetherTheRequestMayHaveGoneOut)
{
    const LineFailureCase& c = GetParam();
    openWith(SimDevice::unit(unitAddress, "OXF ", 0x12, std::nullopt, {1, 144, 6}));
    if (c.vanishAfterBytes < 0)
        bus.port(comNumber)->opens = false; // the reopen after the address byte fails
    else
        bus.port(comNumber)->vanishAfterBytes = c.vanishAfterBytes;

    const ConfigLayout oxf = layoutFor("OXF ", 120);
    const std::vector<uint8_t> request = oxf.writeRequest({4, 96, 4});
    auto run = [&] {
        if (c.write)
            writeConfiguration(link, unitAddress, request);
        else
            readConfiguration(link, unitAddress, oxf);
    };
    EXPECT_THROW(run(), ESynaSerError);
    EXPECT_EQ(link.requestMayHaveGoneOut(), c.mayHaveGoneOut);

    std::vector<WireByte> expected = addressed(unitAddress, c.write ? request : std::vector<uint8_t>{21});
    expected.resize(c.bytesSent);
    EXPECT_EQ(wire(), expected);
}

const LineFailureCase lineFailureCases[] = {
    {"ReadGoneAfterAddress", false, 1, 1, false}, {"ReadReopenRefused", false, -1, 1, false},
    {"ReadGoneAfterCommand", false, 2, 2, true},  {"WriteGoneAfterAddress", true, 1, 1, false},
    {"WriteReopenRefused", true, -1, 1, false},   {"WriteGoneMidRequest", true, 3, 3, false},
    {"WriteGoneAfterChecksum", true, 8, 8, true},
};
INSTANTIATE_TEST_SUITE_P(Config, ConfigExchangeLineFailure, testing::ValuesIn(lineFailureCases),
                         caseName<LineFailureCase>);

// ---------------------------------------------------------------------------
// What the window says about each outcome.

TEST(ConfigExchangeMessages, ReadOutcomes)
{
    using Outcome = ConfigReadResult::Outcome;
    const struct {
        Outcome outcome;
        bool success;
        const char* text;
    } cases[] = {
        {Outcome::Valid, true, "Načtení aktuální konfigurace jednotky proběhlo úspěšně."},
        {Outcome::BadSum, false, "Neplatný kontrolní součet přijatých dat."},
        {Outcome::Failed, false, "Čtení konfigurace jednotky se nezdařilo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const OutcomeMessage m = outcomeMessage(c.outcome);
        EXPECT_EQ(m.success, c.success);
        EXPECT_EQ(m.text.toStdString(), c.text);
    }
}

TEST(ConfigExchangeMessages, WriteOutcomes)
{
    const struct {
        ConfigWriteOutcome outcome;
        bool success;
        const char* text;
    } cases[] = {
        {ConfigWriteOutcome::Accepted, true, "Konfigurace jednotky proběhla úspěšně."},
        {ConfigWriteOutcome::BadChecksum, false, "Neplatný kontrolní součet odeslaných dat."},
        {ConfigWriteOutcome::NotConfirmed, false, "Konfigurace jednotky nepotvrzena."},
        // The request went out; whether the unit took it is not known.
        {ConfigWriteOutcome::Failed, false,
         "Konfigurace jednotky se nezdařila: jednotka zápis nepotvrdila; jednotka ale mohla novou konfiguraci "
         "přijmout, přečtěte ji znovu."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const OutcomeMessage m = outcomeMessage(c.outcome);
        EXPECT_EQ(m.success, c.success);
        EXPECT_EQ(m.text.toStdString(), c.text);
    }
}

} // namespace
