// Replies from the bus, any bytes at all, through the same exchange code the
// window uses: the identification and serial number of the scan, and the
// reply to a configuration read of every type and firmware band.
//
// Input: byte 0 picks the request (even: the scan's two requests; odd: a
// configuration read), bytes 1 and 2 pick the type and the firmware number
// of the read; the rest is what the line delivers, byte by byte, once the
// first request has gone out whole, after which it stays silent.
//
// No reply with a bad sum is ever taken for valid, and the decoding of a
// valid configuration only touches the controls of its own type.
#include "bus/BusLink.h"
#include "config/ConfigExchange.h"
#include "config/ConfigPayload.h"
#include "units/UnitScan.h"
#include "units/UnitTexts.h"

#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The input, and how many bytes must be sent before it comes: a line is
// quiet until the first request is out.
struct Replay {
    const uint8_t* data = nullptr;
    size_t left = 0;
    size_t sent = 0;
    size_t requestBytes = 0;
};

// A line that accepts every byte sent and delivers the input as replies, on
// a clock of its own, so that a time-out costs no time.
class ReplayLine : public SerialBackend {
public:
    explicit ReplayLine(Replay& replay) : replay_(replay), data_(replay.data), left_(replay.left) {}
    bool openPort(const PortName&) override { return true; }
    bool configure(int32_t, Parity) override { return true; }
    bool send(uint8_t) override
    {
        ++replay_.sent;
        return true;
    }
    Wait waitByte(uint8_t& byte, int maxMs) override
    {
        if (left_ == 0 || replay_.sent < replay_.requestBytes) {
            clock_ += maxMs;
            return Wait::Nothing;
        }
        byte = *data_++;
        --left_;
        return Wait::Byte;
    }
    bool purge() override { return true; }
    void close() override {}
    int64_t nowMs() const override { return clock_; }
    std::string errorText() const override { return {}; }

private:
    Replay& replay_;
    const uint8_t*& data_;
    size_t& left_;
    int64_t clock_ = 0;
};

class ReplayPorts : public PortSystem {
public:
    std::string portList() override { return "COM1"; }
    std::unique_ptr<SerialBackend> newLine() override { return std::make_unique<ReplayLine>(replay); }
    Replay replay;
};

uint8_t bodySum(const BusReply& reply, int uncounted = -1)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < reply.body.size(); ++i)
        if (int(i) != uncounted)
            sum = static_cast<uint8_t>(sum + reply.body[i]);
    return sum;
}

const UnitKind kinds[] = {UnitKind::Voqa, UnitKind::Voqi, UnitKind::Zelk, UnitKind::Kr06, UnitKind::Oxf};

// The settings that belong to each kind's panel.
bool belongsTo(Setting s, UnitKind kind)
{
    const std::string name = controlName(s);
    switch (kind) {
    case UnitKind::Voqa:
        return name.find("Voqa") != std::string::npos;
    case UnitKind::Voqi:
        return name.find("Voqi") != std::string::npos;
    case UnitKind::Zelk:
        return name.find("Zelk") != std::string::npos;
    case UnitKind::Kr06:
        return name.find("Kr06") != std::string::npos || name == "trackBarJas";
    case UnitKind::Oxf:
        return name.find("Oxf") != std::string::npos;
    }
    return false;
}

void scanStep(BusLink& link)
{
    if (const BusReply reply = link.identify(7); reply.valid()) {
        check(reply.body.size() == size_t(BusLink::identificationBodyLength));
        check(bodySum(reply) == 0);
        if (acceptsIdentification(reply.body.data())) {
            const UnitRow row = Unit::fromReplies(7, reply.body.data(), std::nullopt).row();
            check(row.addr == QStringLiteral("007"));
            check(row.firmware.size() == 5);
        }
    }
    BusRequest serial;
    serial.address = 7;
    serial.data = {serialNumberCommand};
    serial.bodyLength = 3;
    if (const BusReply reply = link.exchange(serial); reply.valid())
        check(reply.body.size() == 3 && bodySum(reply) == 0);
}

// The bytes of the last reply the link received.
std::vector<uint8_t> lastReply;

void configRead(BusLink& link, uint8_t typeByte, uint8_t firmwareByte)
{
    const int firmware = firmwareByte * 4; // 0 to 1020: every band and beyond
    const ConfigLayout layout = configLayout(kinds[typeByte % 5], firmware);
    const ConfigReadResult result = readConfiguration(link, 7, layout);
    if (result.outcome != ConfigReadResult::Outcome::Valid) {
        check(result.config.empty());
        return;
    }
    // The reply taken, as the traffic log shows it: the acknowledgement and
    // the body.
    BusReply taken;
    taken.body.assign(lastReply.begin() + std::min<size_t>(1, lastReply.size()), lastReply.end());
    check(static_cast<int>(taken.body.size()) == layout.replyBodyLength());
    check(bodySum(taken, layout.uncountedReplyIndex()) == 0);
    check(static_cast<int>(result.config.size()) == layout.configBytes);
    for (const DecodeStep& step : layout.decode(result.config)) {
        check(belongsTo(step.setting, layout.kind));
        check(!isCheckBox(step.setting) || step.value == 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    ReplayPorts ports;
    ports.replay.data = data + 3;
    ports.replay.left = size - 3;
    // The address byte and the identification request, or the read command.
    ports.replay.requestBytes = data[0] % 2 == 0 ? 1 + BusLink::identificationRequest.size() : 2;
    BusLink link(ports);
    lastReply.clear();
    link.tap = [](const TrafficEvent& e) {
        if (e.kind == TrafficEvent::Kind::Reply)
            lastReply = e.bytes;
    };
    link.setPortName("COM1");
    link.OtevriPort();
    check(link.portOpen());
    // Bytes that no reply can account for end the exchange as a line
    // failure: an outcome as good as any, as long as nothing was taken.
    try {
        if (data[0] % 2 == 0)
            scanStep(link);
        else
            configRead(link, data[1], data[2]);
    } catch (const ESynaSerError& e) {
        check(e.failure == LineFailure::StrayBytes);
    }
    link.ZavriPort();
    return 0;
}
