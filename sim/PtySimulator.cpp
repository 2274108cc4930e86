/*
 * Plays the units of a bus behind a pseudo-terminal. One thread runs run(), which waits for input
 * or for the next reply byte; take() gathers the bytes read into requests, answer() gets the
 * device's reply, and schedule() and sendDue() put it out at its time. The queue and the
 * unfinished request belong to that thread alone, while the arrivals, the answer count and the
 * early bytes are shared under mutex_. The thread uses master_ and wake_ without the lock, so they
 * may be closed only after stop() has joined it.
 */
#include "sim/PtySimulator.h"

#include "bus/SerialBackend.h"
#include "platform/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// errno must still be the failed call's, so nothing may run between that call and this one.
[[noreturn]] void setupFailed(const char* step)
{
    throw std::runtime_error(std::string("pty simulator: ") + step + ": " + std::strerror(errno));
}

// The -1 lets hangUp() and then the destructor both close the same members: a number closed twice
// could by then belong to another file.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PtySimulator::PtySimulator(std::vector<SimDevice> devices) : devices_(std::move(devices))
{
    // The destructor does not run when a constructor throws, so the catch closes what was opened;
    // descriptors not reached yet are still -1 and are skipped.
    try {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0)
            setupFailed("posix_openpt");
        if (::grantpt(master_) != 0)
            setupFailed("grantpt");
        if (::unlockpt(master_) != 0)
            setupFailed("unlockpt");
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0)
            setupFailed("ptsname");
        slavePath_ = name;
        // Non-blocking, so that a read or write that cannot go on returns instead of holding the
        // thread where the eventfd cannot wake it.
        const int flags = ::fcntl(master_, F_GETFL);
        if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
            setupFailed("fcntl");

        // A fresh slave echoes and edits lines; bytes written to the master
        // before the program opens the port would come back as requests.
        termios tio{};
        if (::tcgetattr(master_, &tio) != 0)
            setupFailed("tcgetattr");
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        if (::tcsetattr(master_, TCSANOW, &tio) != 0)
            setupFailed("tcsetattr");

        slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0)
            setupFailed("open slave");
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            setupFailed("eventfd");
        // Started last, when every descriptor it polls exists.
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        closeFd(wake_);
        closeFd(slave_);
        closeFd(master_);
        throw;
    }
}

PtySimulator::~PtySimulator()
{
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    closeFd(master_);
    closeFd(slave_);
    closeFd(wake_);
}

void PtySimulator::stop()
{
    if (!thread_.joinable())
        return;
    // The flag comes before the write, so the thread that poll() wakes finds it set. Nobody reads
    // the eventfd: it stays readable, and any later poll() on it, as in pause(), returns at once.
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    thread_.join();
}

// The lock keeps the other public methods off the descriptors while they close; afterwards those
// find -1, and slaveSettings() gives nullopt, pendingOnSlave() -1, and writeRaw() does nothing.
void PtySimulator::hangUp()
{
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    closeFd(master_);
    closeFd(slave_);
}

std::optional<termios> PtySimulator::slaveSettings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    termios tio{};
    if (master_ < 0 || ::tcgetattr(master_, &tio) != 0)
        return std::nullopt;
    return tio;
}

std::vector<PtySimulator::Arrival> PtySimulator::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// received_ only grows, so count is a total since the start, not a number of new bytes. The
// condition is checked before the first wait: bytes that came earlier count.
bool PtySimulator::waitForReceived(size_t count, int maxMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return received_.size() >= count; });
}

int PtySimulator::requestsAnswered() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return answered_;
}

int PtySimulator::pendingOnSlave() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &count) != 0)
        return -1;
    return count;
}

// Looks every 5 ms, since nothing signals a change on the slave's input. The amount is checked
// before the deadline, so a maxMs of 0 still gives one look.
bool PtySimulator::waitForPending(int count, int maxMs) const
{
    const int64_t deadline = steadyClockMs() + maxMs;
    for (;;) {
        if (pendingOnSlave() >= count)
            return true;
        if (steadyClockMs() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The lock is held for the whole write, so hangUp() cannot close the master midway. The bytes
// bypass outgoing_: they go ahead of reply bytes still queued, and unpaced.
void PtySimulator::writeRaw(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_ >= 0)
        writeMaster(bytes.data(), bytes.size());
}

bool PtySimulator::writeMaster(const uint8_t* bytes, size_t count)
{
    // The line closes and opens its port again in every exchange, and the
    // master hangs up while nobody has the slave open: bytes wait for room
    // until the simulator stops.
    WriteWait wait;
    wait.between = [this] { return !stopping_; };
    wait.hangUpFails = false;
    return writeAll(master_, bytes, count, wait) == 0;
}

// Sleeps up to ms, or less when the simulator is being stopped; false then.
bool PtySimulator::pause(int ms)
{
    pollfd p{wake_, POLLIN, 0};
    ::poll(&p, 1, ms);
    return !stopping_;
}

// Entries add up: two for one address both send, in the order they were added.
void PtySimulator::sendOnAddress(uint8_t address, std::vector<uint8_t> bytes, int times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    onAddress_.push_back({address, std::move(bytes), times});
}

// 11 bits a byte make 11000 / baud ms: about 4.58 at 2400 and 0.57 at 19200; any speed not named
// here counts as 19200. The speed is read from the pty on each call, so a change by the program
// shows in the next reply. 0 makes all bytes of a run due together.
double PtySimulator::byteTimeMs() const
{
    if (!paced_)
        return 0;
    termios tio{};
    if (::tcgetattr(master_, &tio) != 0)
        return 0;
    const speed_t speed = ::cfgetospeed(&tio);
    const int baud = speed == B2400 ? 2400 : speed == B4800 ? 4800 : speed == B9600 ? 9600 : 19200;
    return 11000.0 / baud;
}

void PtySimulator::schedule(const std::vector<uint8_t>& bytes, size_t from, size_t to, double startMs)
{
    const double step = byteTimeMs();
    double due = startMs;
    for (size_t i = from; i < to; ++i) {
        due += step;
        // In time order; bytes of replies that overlap mix, as on a wire.
        auto at = std::upper_bound(outgoing_.begin(), outgoing_.end(), due,
                                   [](double t, const Outgoing& o) { return t < o.dueMs; });
        // Behind entries with the same time, so that an unpaced reply, whose bytes share one time,
        // keeps its order.
        outgoing_.insert(at, Outgoing{bytes[i], due});
    }
}

// The queue is sorted by time, so what is due is its front part: with bytes due at 100, 100 and
// 105 and the clock at 102, two go out in one write and one stays.
void PtySimulator::sendDue()
{
    const double now = static_cast<double>(steadyClockMs());
    size_t due = 0;
    while (due < outgoing_.size() && outgoing_[due].dueMs <= now)
        ++due;
    if (due == 0)
        return;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < due; ++i)
        bytes.push_back(outgoing_[i].byte);
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<long>(due));
    writeMaster(bytes.data(), bytes.size());
}

void PtySimulator::run()
{
    while (!stopping_) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // Without a queue the wait has no limit. Otherwise it is rounded up, since a byte due in
        // 0.57 ms would turn into a timeout of 0 and a busy loop; an overdue byte gives 0, as a
        // negative timeout would wait for ever.
        int timeout = -1;
        if (!outgoing_.empty())
            timeout = static_cast<int>(
                std::max(0.0, std::ceil(outgoing_.front().dueMs - static_cast<double>(steadyClockMs()))));
        const int r = ::poll(fds, 2, timeout);
        sendDue();
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (stopping_)
            return;
        if (fds[0].revents & POLLIN) {
            uint8_t buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                const int64_t now = steadyClockMs();
                {
                    // The lock ends before take(), which locks mutex_ itself; a std::mutex cannot
                    // be locked twice by one thread.
                    std::lock_guard<std::mutex> lock(mutex_);
                    for (ssize_t i = 0; i < n; ++i)
                        received_.push_back({buf[i], now});
                }
                changed_.notify_all();
                for (ssize_t i = 0; i < n && !stopping_; ++i)
                    take(buf[i]);
                continue;
            }
        }
        // The slave is held open here, so a hang-up should not happen; if
        // it does, do not spin on it.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            pause(20);
    }
}

// With address_ empty the byte is an address; otherwise it joins the request until that has the
// length its first byte fixes.
void PtySimulator::take(uint8_t byte)
{
    if (!address_) {
        address_ = byte;
        request_.clear();
        std::vector<uint8_t> early;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (OnAddress& on : onAddress_)
                if (on.address == byte && on.times != 0) {
                    early.insert(early.end(), on.bytes.begin(), on.bytes.end());
                    // A positive count runs down to 0, which switches the entry off; -1 is left
                    // alone and goes on matching.
                    if (on.times > 0)
                        --on.times;
                }
        }
        // Written after the lock is released: the write may wait for room, and received() and the
        // others would wait with it.
        writeMaster(early.data(), early.size());
        return;
    }
    request_.push_back(byte);
    if (static_cast<int>(request_.size()) < SimDevice::requestLength(request_[0]))
        return;
    // A request to an address no device has is neither answered nor counted, but it is cleared all
    // the same, so the next byte is again an address.
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [this](const SimDevice& d) { return d.address == *address_; });
    if (it != devices_.end())
        answer(*it);
    address_.reset();
    request_.clear();
}

void PtySimulator::answer(SimDevice& device)
{
    const SimDevice::Reply reply = device.respond(request_);
    {
        // Counted before a byte of the reply goes out, so whoever has read the reply finds it
        // counted.
        std::lock_guard<std::mutex> lock(mutex_);
        ++answered_;
    }
    // The reply goes out after its delay while requests keep coming in.
    const std::vector<uint8_t>& bytes = reply.bytes;
    const double now = static_cast<double>(steadyClockMs());
    // The delay falls before byte slowIndex. With slowIndex 2 and pacing at 19200, two bytes go
    // first and the rest start 1.15 ms plus delayMs from now. A negative slowIndex puts the whole
    // reply in the first part, and delayMs has no effect.
    const size_t split = reply.slowIndex < 0 ? bytes.size() : static_cast<size_t>(reply.slowIndex);
    schedule(bytes, 0, split, now);
    schedule(bytes, split, bytes.size(), now + byteTimeMs() * static_cast<double>(split) + reply.delayMs);
    // Unpaced bytes are due already and go out here, without another round of poll().
    sendDue();
}
