#pragma once

#include "bus/SerialBackend.h"
#include "sim/SimDevice.h"

#include <deque>
#include <map>
#include <vector>

// A simulated installation: serial ports, each with whatever hangs on its
// bus (a converter at 255 and units at their addresses, or nothing). It is a
// PortSystem, so the real window and the bus code run on it unchanged.
//
// A byte sent with mark parity selects the device with that address; the
// space-parity bytes after it form a request to that device, and once the
// request is complete the device's reply comes back byte by byte.
//
// Timing::Instant runs on a virtual clock: replies are there at once and a
// receive time-out costs no real time, so tests are fast. Timing::Wire runs
// on the real clock with 11 bits of wire time for every byte at the line's
// speed, as a person or a benchmark would see it.
class SimBus : public PortSystem {
public:
    enum class Timing { Instant, Wire };

    // A byte on its way from the bus to the PC, and when it arrives.
    struct Incoming {
        uint8_t byte;
        int64_t due;
    };

    struct Port {
        int number = 1; // the port is "COM" + number
        std::vector<SimDevice> devices;
        bool opens = true;                              // false: the port cannot be opened
        LineFailure openFailure = LineFailure::Missing; // why it cannot
        // An adapter whose driver drops mark and space parity: every setting
        // of the line fails so, as the real line reports it.
        bool noMarkSpace = false;
        int vanishAfterBytes = -1; // the port disappears once it has received this many more bytes
        int64_t vanishAtMs = -1;   // the port disappears when the bus clock reaches this time
        bool gone = false;         // unplugged: every operation fails, the port is not listed
        // The bus remembers the device the last address byte selected and the
        // request bytes sent to it so far, also across a close and reopen of
        // the PC's port.
        std::optional<uint8_t> selected;
        std::vector<uint8_t> request;
        // Reply bytes on their way, in order; they keep coming across a
        // close and reopen and across the next address byte, as a late
        // reply does on a real bus.
        std::deque<Incoming> incoming;
        // Bytes that come as soon as an address byte with this value has
        // gone out, every time: bytes on the line before the request is out.
        std::map<uint8_t, std::vector<uint8_t>> onAddress;
    };

    struct Event {
        enum class Kind { Open, OpenFailed, Close, Configure, Byte, Purge };
        Kind kind;
        int port;
        uint8_t byte = 0;
        Parity parity = Parity::Space;
        int32_t baud = 0;
        int64_t timeMs = 0;
    };

    explicit SimBus(Timing timing = Timing::Instant) : timing_(timing) {}

    Port& addPort(int number, std::vector<SimDevice> devices = {});
    Port* port(int number);
    SimDevice* device(int portNumber, uint8_t address);

    std::string portList() override;
    std::unique_ptr<SerialBackend> newLine() override;
    // A simulated port: no device path, the adapter named as simulated.
    Device describe(const std::string& portName) override;

    const std::vector<Event>& events() const { return events_; }
    void clearEvents() { events_.clear(); }
    // The bytes received on a port, with their parity, in order.
    std::vector<std::pair<uint8_t, Parity>> bytesReceived(int portNumber) const;
    int countEvents(Event::Kind kind, int portNumber = -1) const;
    // Lines of this bus that are open right now.
    int openLines() const { return openLines_; }

    int64_t nowMs() const;
    void sleepMs(int64_t ms);
    Timing timing() const { return timing_; }
    // Wire time of one byte (start, 8 data, parity, stop) at a speed.
    static double byteTimeMs(int32_t baud) { return 11000.0 / baud; }

private:
    friend class SimLine;
    void record(Event::Kind kind, int port, uint8_t byte = 0, Parity parity = Parity::Space, int32_t baud = 0);
    std::deque<Port> ports_;
    std::vector<Event> events_;
    Timing timing_;
    int64_t virtualNow_ = 0;
    int openLines_ = 0;
};
