#pragma once

#include "sim/SimDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

// A simulated bus behind a real kernel tty: a pseudo-terminal pair whose
// slave the program opens like a serial device, while a thread on the
// master side answers requests as the devices on a bus would.
//
// A pty carries no parity bit, so requests are told apart by their shape:
// when the line is idle the next byte is an address, the byte after it a
// command, and the command fixes how many bytes the request has. Once a
// request is complete the device with that address, if there is one,
// answers it, spoiled by its fault where the fault says so. Replies are
// queued, each after its device's own delay, while the simulator goes on
// reading requests: a late unit answers while a later address is asked, as
// on a real bus. With wire pacing on, reply bytes follow each other at the
// speed the program set on the line (11 bits a byte). A program that
// sends an address and then nothing leaves the simulator waiting for a
// command; each test therefore uses a fresh simulator.
//
// The simulator keeps a descriptor of the slave open itself. So the pty
// lives on while the program closes and reopens its side, the master does
// not see a hang-up every time the program closes the port, and bytes
// written before the program opens the slave wait in its input.
class PtySimulator {
public:
    struct Arrival {
        uint8_t byte;
        int64_t timeMs; // steady clock, the same one PosixSerialLine measures with
    };

    // Opens the pty pair and starts answering. Throws std::runtime_error
    // when the pty cannot be set up.
    explicit PtySimulator(std::vector<SimDevice> devices = {});
    ~PtySimulator();
    PtySimulator(const PtySimulator&) = delete;
    PtySimulator& operator=(const PtySimulator&) = delete;

    // "/dev/pts/<n>": the path the program opens.
    const std::string& slavePath() const { return slavePath_; }

    // The slave's line settings as the program left them, read through the
    // master. A pty keeps the speed, CMSPAR and PARODD but always clears
    // PARENB, so mark parity shows as CMSPAR|PARODD and space parity as
    // CMSPAR alone. None after hangUp().
    std::optional<termios> slaveSettings() const;

    // Every byte the program sent, with its arrival time.
    std::vector<Arrival> received() const;
    // Waits until at least count bytes have arrived; false when maxMs passed
    // first.
    bool waitForReceived(size_t count, int maxMs) const;
    // Complete requests answered by a device (a reply was due, even when a
    // fault silenced it).
    int requestsAnswered() const;

    // Bytes on the slave's input that nobody has read yet.
    int pendingOnSlave() const;
    bool waitForPending(int count, int maxMs) const;

    // Puts bytes on the program's input as they are, outside any exchange.
    void writeRaw(const std::vector<uint8_t>& bytes);
    // Puts bytes on the program's input as soon as an address byte with
    // this value arrives, the first times times (every time when -1): bytes
    // that come before the request is out. When they reach the program is
    // up to the threads' scheduling: under load, after the request.
    void sendOnAddress(uint8_t address, std::vector<uint8_t> bytes, int times = -1);
    // Reply bytes one character time apart at the line's speed, as a wire
    // carries them; off: a reply's bytes come at once.
    void setWirePacing(bool on) { paced_ = on; }

    // Stops answering and closes the master: the program's open slave sees
    // a hang-up (poll reports POLLHUP, read gives 0) and the slave path
    // disappears. Safe to call from any thread but the simulator's own.
    void hangUp();
    // Stops the answering thread; the pty stays as it is. Also done by the
    // destructor, which then closes the pty.
    void stop();

private:
    void run();
    void take(uint8_t byte);
    void answer(SimDevice& device);
    // Queues bytes to go out at their times; sends what is due.
    void schedule(const std::vector<uint8_t>& bytes, size_t from, size_t to, double startMs);
    void sendDue();
    double byteTimeMs() const;
    bool pause(int ms);
    bool writeMaster(const uint8_t* bytes, size_t count);

    std::vector<SimDevice> devices_;
    std::string slavePath_;
    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1; // eventfd that wakes the thread to stop

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paced_{false};

    // Reply bytes waiting for their time, in the order they go out; touched
    // only by the thread.
    struct Outgoing {
        uint8_t byte;
        double dueMs;
    };
    std::vector<Outgoing> outgoing_;

    // Request being assembled, touched only by the thread.
    std::optional<uint8_t> address_;
    std::vector<uint8_t> request_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Arrival> received_;
    int answered_ = 0;
    struct OnAddress {
        uint8_t address;
        std::vector<uint8_t> bytes;
        int times; // left; -1: every time
    };
    std::vector<OnAddress> onAddress_;
};
