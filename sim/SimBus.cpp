/*
 * Simulates serial ports and their units in memory, without a thread. A SimLine is one open of a
 * port and works on the Port that its SimBus holds, so the bus must outlive it. send() gathers a
 * request and queues the unit's reply with a due time for each byte, and waitByte() hands the
 * bytes out when the clock reaches it. That clock is the real one or, with instant timing, a
 * counter that sleepMs() moves on, so waiting costs no real time. What happens on the ports is
 * logged as events, which the query methods search.
 */
#include "sim/SimBus.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

// One open of a simulated port.
class SimLine : public SerialBackend {
public:
    explicit SimLine(SimBus& bus) : bus_(bus) {}
    ~SimLine() override { close(); }

    bool openPort(const PortName& portName) override
    {
        // Closing first keeps the count of open lines and the events in balance when a line is
        // opened twice.
        close();
        const int number = portName.isNetwork() ? -1 : portName.comNumber();
        SimBus::Port* p = bus_.port(number);
        // Unplugging by time is noticed only here and in usable(): gone is set at the first use at
        // or after vanishAtMs. A negative value means no such time.
        if (p && p->vanishAtMs >= 0 && bus_.nowMs() >= p->vanishAtMs)
            p->gone = true;
        if (!p || p->gone || !p->opens) {
            // A port that was unplugged is reported as such; one that is not
            // there as a missing device, one that will not open as its port
            // says.
            if (p && p->gone)
                fail("device removed", LineFailure::Unplugged);
            else if (p)
                fail("cannot open", p->openFailure);
            else
                fail("no such port", LineFailure::Missing);
            bus_.record(SimBus::Event::Kind::OpenFailed, number);
            return false;
        }
        port_ = number;
        // What reached the port while it was closed is gone; what is still
        // on its way comes in.
        dropArrived(*p);
        ++bus_.openLines_;
        bus_.record(SimBus::Event::Kind::Open, port_);
        return true;
    }

    bool configure(int32_t baud, Parity parity) override
    {
        if (!usable())
            return false;
        // The refusal comes before the assignments, so the line keeps its earlier speed and
        // parity.
        if (bus_.port(port_)->noMarkSpace) {
            fail("the driver dropped CMSPAR", LineFailure::NoMarkSpace);
            return false;
        }
        baud_ = baud;
        parity_ = parity;
        bus_.record(SimBus::Event::Kind::Configure, port_, 0, parity, baud);
        return true;
    }

    // Parity tells the bytes apart: one sent with mark parity is an address and selects a unit,
    // any other belongs to the request. Selection and request are kept in the Port, so they
    // outlast a close and reopen.
    bool send(uint8_t byte) override
    {
        if (!usable())
            return false;
        SimBus::Port& p = *bus_.port(port_);
        bus_.record(SimBus::Event::Kind::Byte, port_, byte, parity_, baud_);
        // With 3 stored, the third byte is still logged and handled, and the next call finds the
        // port gone. 0 sets no limit.
        if (p.vanishAfterBytes > 0 && --p.vanishAfterBytes == 0)
            p.gone = true;
        // The byte is on the wire for its wire time before send returns.
        if (bus_.timing() == SimBus::Timing::Wire)
            bus_.sleepMs(static_cast<int64_t>(std::ceil(SimBus::byteTimeMs(baud_))));
        if (parity_ == Parity::Mark) {
            // A reply still on its way keeps coming: the bus does not know
            // that the PC has moved on.
            p.selected = byte;
            // An unfinished request is dropped, or its bytes would become the start of the next
            // one.
            p.request.clear();
            if (const auto early = p.onAddress.find(byte); early != p.onAddress.end())
                for (uint8_t b : early->second)
                    p.incoming.push_back({b, bus_.nowMs()});
            return true;
        }
        // Until a first address byte has come no unit listens; the byte is logged and lost.
        if (!p.selected)
            return true;
        p.request.push_back(byte);
        // selected stays set after the reply, so a second request can follow to the same unit
        // without a new address byte.
        if (static_cast<int>(p.request.size()) == SimDevice::requestLength(p.request[0])) {
            reply(p);
            p.request.clear();
        }
        return true;
    }

    Wait waitByte(uint8_t& byte, int maxMs) override
    {
        if (!usable())
            return Wait::Failed;
        // A negative limit counts as 0. The queue is looked at before the limit, so even then a
        // byte already due is handed out.
        const int64_t end = bus_.nowMs() + std::max(0, maxMs);
        for (;;) {
            std::deque<SimBus::Incoming>& incoming = bus_.port(port_)->incoming;
            if (!incoming.empty() && incoming.front().due <= bus_.nowMs()) {
                byte = incoming.front().byte;
                incoming.pop_front();
                return Wait::Byte;
            }
            const int64_t now = bus_.nowMs();
            if (now >= end)
                return Wait::Nothing;
            int64_t until = end;
            if (!incoming.empty())
                until = std::min(until, incoming.front().due);
            // Sleeps to the next byte or the limit, whichever is nearer: at 100, with a byte due
            // at 107 and the end at 120, that is 7 ms. On the real clock the byte may have come
            // due since the check above, leaving 0 or less, hence at least 1.
            bus_.sleepMs(std::max<int64_t>(1, until - now));
            // The port may have vanished during the sleep.
            if (!usable())
                return Wait::Failed;
        }
    }

    bool purge() override
    {
        if (!usable())
            return false;
        dropArrived(*bus_.port(port_));
        bus_.record(SimBus::Event::Kind::Purge, port_);
        return true;
    }

    void close() override
    {
        // Makes a repeated close harmless, so openPort() and the destructor can call it at any
        // time. There is no check for an unplugged port: its line still has to be counted out.
        if (port_ < 0)
            return;
        bus_.record(SimBus::Event::Kind::Close, port_);
        --bus_.openLines_;
        port_ = -1;
    }

    int64_t nowMs() const override { return bus_.nowMs(); }

private:
    // Drops the bytes that have arrived: an open or a purge discards them.
    void dropArrived(SimBus::Port& p)
    {
        // The whole queue is searched, not just its front: bytes queued on an address byte can lie
        // behind reply bytes that are due later.
        const int64_t now = bus_.nowMs();
        p.incoming.erase(std::remove_if(p.incoming.begin(), p.incoming.end(),
                                        [now](const SimBus::Incoming& b) { return b.due <= now; }),
                         p.incoming.end());
    }

    // Reports the failure itself, so callers only return. port() needs no null check here, since
    // openPort() sets port_ only for a port it has found.
    bool usable()
    {
        if (port_ < 0) {
            fail("port not open", LineFailure::Other);
            return false;
        }
        SimBus::Port* p = bus_.port(port_);
        if (p->vanishAtMs >= 0 && bus_.nowMs() >= p->vanishAtMs)
            p->gone = true;
        if (p->gone) {
            fail("device removed", LineFailure::Unplugged);
            return false;
        }
        return true;
    }

    void reply(SimBus::Port& p)
    {
        auto it = std::find_if(p.devices.begin(), p.devices.end(),
                               [&p](const SimDevice& d) { return d.address == *p.selected; });
        // No unit has this address: nothing is queued, as on a silent bus.
        if (it == p.devices.end())
            return;
        const SimDevice::Reply reply = it->respond(p.request);
        const bool wire = bus_.timing() == SimBus::Timing::Wire;
        const double byteMs = wire ? SimBus::byteTimeMs(baud_) : 0.0;
        // A unit starts answering a couple of milliseconds after the request,
        // and the converter passes on one byte after the other: a reply
        // comes after whatever is still on its way.
        int64_t due = bus_.nowMs() + (wire ? 2 : 0);
        if (!p.incoming.empty())
            due = std::max(due, p.incoming.back().due);
        // The delay is added to due, so it moves the slow byte and all after it. The time is
        // rounded up from the sum, not per byte, so the error does not grow: at 0.6 ms a byte the
        // first four come after 1, 2, 2 and 3 ms, not 1, 2, 3 and 4.
        for (size_t i = 0; i < reply.bytes.size(); ++i) {
            if (static_cast<int>(i) == reply.slowIndex)
                due += reply.delayMs;
            p.incoming.push_back(
                {reply.bytes[i], due + static_cast<int64_t>(std::ceil(byteMs * static_cast<double>(i + 1)))});
        }
    }

    SimBus& bus_;
    int port_ = -1;
    int32_t baud_ = 0;
    Parity parity_ = Parity::Space;
};

SimBus::Port& SimBus::addPort(int number, std::vector<SimDevice> devices)
{
    Port p;
    p.number = number;
    p.devices = std::move(devices);
    ports_.push_back(std::move(p));
    return ports_.back();
}

// Gives the first match; addPort() does not check for repeats, so a second port with the same
// number is not found here.
SimBus::Port* SimBus::port(int number)
{
    for (Port& p : ports_)
        if (p.number == number)
            return &p;
    return nullptr;
}

// Points at the device in the port's own list, the one that answers requests, so a change made
// through it shows in the next reply.
SimDevice* SimBus::device(int portNumber, uint8_t address)
{
    Port* p = port(portNumber);
    if (!p)
        return nullptr;
    for (SimDevice& d : p->devices)
        if (d.address == address)
            return &d;
    return nullptr;
}

std::string SimBus::portList()
{
    std::string list;
    for (const Port& p : ports_) {
        // Only unplugged ports are left out; one that refuses to open is still listed.
        if (p.gone)
            continue;
        if (!list.empty())
            list += ',';
        list += comPortName(p.number);
    }
    return list;
}

PortSystem::Device SimBus::describe(const std::string& portName)
{
    (void)portName;
    return {{}, "simulovaný port", {}};
}

std::unique_ptr<SerialBackend> SimBus::newLine()
{
    return std::make_unique<SimLine>(*this);
}

// Taken from the log, so it spans all opens of the port and includes bytes that no unit answered.
std::vector<std::pair<uint8_t, Parity>> SimBus::bytesReceived(int portNumber) const
{
    std::vector<std::pair<uint8_t, Parity>> bytes;
    for (const Event& e : events_)
        if (e.kind == Event::Kind::Byte && e.port == portNumber)
            bytes.emplace_back(e.byte, e.parity);
    return bytes;
}

// A negative portNumber counts over all ports, including failed opens of network names, which are
// logged under -1.
int SimBus::countEvents(Event::Kind kind, int portNumber) const
{
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
        return e.kind == kind && (portNumber < 0 || e.port == portNumber);
    }));
}

int64_t SimBus::nowMs() const
{
    if (timing_ == Timing::Instant)
        return virtualNow_;
    return steadyClockMs();
}

void SimBus::sleepMs(int64_t ms)
{
    if (ms <= 0)
        return;
    // Here moving the counter is the whole sleep: 100 ms return at once with the clock 100 further
    // on, so due times and limits work as on the real clock.
    if (timing_ == Timing::Instant)
        virtualNow_ += ms;
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The time is the bus clock's; with instant timing, events with no sleep between them share one
// time.
void SimBus::record(Event::Kind kind, int port, uint8_t byte, Parity parity, int32_t baud)
{
    events_.push_back({kind, port, byte, parity, baud, nowMs()});
}
