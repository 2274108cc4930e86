#pragma once

#include "bus/SerialBackend.h"
#include "bus/TelnetDecoder.h"
#include "sim/SimBus.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A scripted RFC 2217 server on 127.0.0.1, on a free port, for one client
// at a time. It agrees to the port option (or not, as its greeting says), answers
// every COM-PORT-OPTION command with the value asked for unless the script
// says otherwise, and records what it was sent. Given devices, it has a
// simulated bus behind it (virtual time, so replies are there at once): the
// data bytes go to the bus with the parity the client set, and the bus's
// replies come back as data.
//
// Set the script, then start(). The server serves one client after another
// until it is destroyed or the script ends the connection (a hang-up, a
// close after so many data bytes). Its accessors wait while it answers.
class ScriptedRfc2217Server {
public:
    struct Command {
        uint8_t code;
        std::vector<uint8_t> value; // unescaped
        size_t streamOffset;        // where it began in the raw stream
    };

    // What the server says on its own when the client connects.
    std::vector<uint8_t> greeting = {telnet::IAC, telnet::WILL, 1,  telnet::IAC, telnet::DO,   24,
                                     telnet::IAC, telnet::DO,   44, telnet::IAC, telnet::WILL, 3,
                                     telnet::IAC, telnet::WILL, 0};
    // Answers to send instead of the value asked for, by command code.
    std::map<uint8_t, std::vector<uint8_t>> answers;
    // Commands left unanswered, by command code.
    std::set<uint8_t> unanswered;
    // Answers to SET-PARITY by the value asked (0 is the query; 4 MARK, 5
    // SPACE): another value (1 is NONE), or std::nullopt for none at all.
    std::map<uint8_t, std::optional<uint8_t>> parityAnswers;
    // Data bytes the server sends just before and just after its answer to
    // PURGE-DATA, in one write with the answer.
    std::vector<uint8_t> beforePurgeAnswer;
    std::vector<uint8_t> afterPurgeAnswer;
    // How long the answer to a parity query is held back.
    int queryDelayMs = 0;
    // Garbage sent just before the answer to a command, by command code: so
    // many data bytes (0xFF among them, doubled), behind floodPrefix.
    std::map<uint8_t, size_t> floodBefore;
    // What goes ahead of a flood: nothing for data bytes; {IAC, SB, 44, 107}
    // makes it a subnegotiation that never ends.
    std::vector<uint8_t> floodPrefix;
    // The server closes the connection once it has received this many data
    // bytes from the client (-1: never).
    long closeAfterDataBytes = -1;
    // The server sends everything one byte at a time, with this pause after
    // each byte.
    int bytePauseMs = 0;

    explicit ScriptedRfc2217Server(std::vector<SimDevice> devices = {})
    {
        if (!devices.empty()) {
            bus_ = std::make_unique<SimBus>(SimBus::Timing::Instant);
            bus_->addPort(1, std::move(devices));
            busLine_ = bus_->newLine();
            if (!busLine_->open(PortName::parse("COM1").value()) || !busLine_->configure(baud_, Parity::Space))
                throw std::runtime_error("scripted server: no simulated bus");
        }
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listen_, 1) != 0
            || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("scripted server: cannot listen");
        port = ntohs(a.sin_port);
    }
    ~ScriptedRfc2217Server()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listen_);
    }
    ScriptedRfc2217Server(const ScriptedRfc2217Server&) = delete;
    ScriptedRfc2217Server& operator=(const ScriptedRfc2217Server&) = delete;

    void start()
    {
        thread_ = std::thread([this] { run(); });
    }
    std::string name() const { return "rfc2217://127.0.0.1:" + std::to_string(port); }

    // Bytes to send as they are, outside any answer.
    void sendRaw(const std::vector<uint8_t>& bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        toSend_.insert(toSend_.end(), bytes.begin(), bytes.end());
    }
    // Closes the connection (the client reads its end).
    void hangUp() { hangUp_ = true; }

    std::vector<uint8_t> raw() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return raw_;
    }
    // The data bytes received, unescaped.
    std::vector<uint8_t> data() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return data_;
    }
    std::vector<Command> commands() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    // The bytes the simulated bus received, each with its parity.
    std::vector<std::pair<uint8_t, Parity>> busBytes() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bus_ ? bus_->bytesReceived(1) : std::vector<std::pair<uint8_t, Parity>>{};
    }
    // The steady-clock time at which the held-back query answer went out.
    int64_t queryAnsweredMs() const { return queryAnsweredMs_; }
    // Data bytes sent as garbage so far.
    size_t flooded() const { return flooded_; }
    bool waitForData(size_t count, int maxMs) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return data_.size() >= count; });
    }
    // Whether count connections have ended (hung up, closed after the
    // data bytes, or left by the client), within maxMs.
    bool waitForClosed(int count, int maxMs) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return closed_ >= count; });
    }

    uint16_t port = 0;

private:
    // One client after another, each on a fresh Telnet state; the bus
    // behind stays as it is.
    void run()
    {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // A write that the client does not read gives up when the test
            // ends.
            const timeval limit{0, 100 * 1000};
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                client_ = client;
                iac_ = inSub_ = subIac_ = false;
                verb_ = 0;
            }
            const bool more = serve();
            std::lock_guard<std::mutex> lock(mutex_);
            ::close(client_);
            client_ = -1;
            ++closed_;
            changed_.notify_all();
            if (!more)
                return;
        }
    }

    // Serves one client; false when the script ends the serving (a hang-up,
    // a close after so many data bytes).
    bool serve()
    {
        if (!write(greeting))
            return true;
        while (!stop_) {
            if (hangUp_) {
                ::shutdown(client_, SHUT_RDWR);
                return false;
            }
            std::vector<uint8_t> out;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                out.swap(toSend_);
            }
            if (!write(out))
                return true;
            pollfd p{client_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            uint8_t buf[256];
            const ssize_t n = ::recv(client_, buf, sizeof buf, 0);
            if (n <= 0)
                return true;
            std::lock_guard<std::mutex> lock(mutex_);
            for (ssize_t i = 0; i < n; ++i) {
                if (closing_) {
                    ::shutdown(client_, SHUT_RDWR);
                    return false;
                }
                if (!take(buf[i]))
                    return true;
            }
            if (closing_) {
                ::shutdown(client_, SHUT_RDWR);
                return false;
            }
            if (!forwardBusReplies())
                return true;
        }
        return false;
    }

    // Sends bytes whole; false when the client has gone or the test ends.
    bool write(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const size_t piece = bytePauseMs > 0 ? 1 : bytes.size() - done;
            const ssize_t n = ::send(client_, bytes.data() + done, piece, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && !stop_)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
            for (int waited = 0; waited < bytePauseMs && !stop_; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, bytePauseMs - waited)));
        }
        return true;
    }

    static void appendData(std::vector<uint8_t>& out, uint8_t byte)
    {
        out.push_back(byte);
        if (byte == telnet::IAC)
            out.push_back(telnet::IAC);
    }

    // Called with the mutex held; false once the connection is to end.
    bool take(uint8_t b)
    {
        using namespace telnet;
        raw_.push_back(b);
        if (inSub_) {
            if (subIac_) {
                subIac_ = false;
                if (b == SE) {
                    inSub_ = false;
                    return answer(sub_);
                }
                sub_.push_back(b);
            } else if (b == IAC) {
                subIac_ = true;
            } else {
                sub_.push_back(b);
            }
            return true;
        }
        if (verb_) {
            verb_ = 0;
            return true;
        }
        if (iac_) {
            iac_ = false;
            if (b == IAC)
                return takeData(IAC);
            if (b == SB) {
                inSub_ = true;
                sub_.clear();
                subStart_ = raw_.size() - 2;
            } else if (b >= WILL) {
                verb_ = b;
            }
            return true;
        }
        if (b == IAC) {
            iac_ = true;
            return true;
        }
        return takeData(b);
    }

    bool takeData(uint8_t b)
    {
        data_.push_back(b);
        changed_.notify_all();
        if (busLine_)
            busLine_->send(b);
        if (closeAfterDataBytes >= 0 && data_.size() >= static_cast<size_t>(closeAfterDataBytes))
            closing_ = true;
        return true;
    }

    bool forwardBusReplies()
    {
        if (!busLine_)
            return true;
        std::vector<uint8_t> out;
        uint8_t b = 0;
        while (busLine_->waitByte(b, 0) == SerialBackend::Wait::Byte)
            appendData(out, b);
        return write(out);
    }

    // The garbage of a flood: every byte value in turn.
    bool flood(size_t count)
    {
        std::vector<uint8_t> out = floodPrefix;
        for (size_t i = 0; i < count; ++i)
            appendData(out, static_cast<uint8_t>(i * 7 + 1));
        flooded_ += count;
        return write(out);
    }

    // Called with the mutex held, for a whole subnegotiation.
    bool answer(const std::vector<uint8_t>& sub)
    {
        using namespace telnet;
        if (sub.size() < 2 || sub[0] != optComPort)
            return true;
        const uint8_t code = sub[1];
        std::vector<uint8_t> value(sub.begin() + 2, sub.end());
        commands_.push_back({code, value, subStart_});
        if (floodBefore.count(code) && !flood(floodBefore[code]))
            return false;
        if (unanswered.count(code))
            return true;
        std::vector<uint8_t> out;
        if (code == 12) {
            if (busLine_)
                busLine_->purge();
            out = beforePurgeAnswer;
        }
        if (code == 3 && value.size() == 1) {
            const uint8_t asked = value[0];
            if (parityAnswers.count(asked)) {
                if (!parityAnswers[asked])
                    return true;
                value = {*parityAnswers[asked]};
            }
            if (asked == 0) {
                if (!parityAnswers.count(0))
                    value = {lastParity_};
                if (queryDelayMs > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(queryDelayMs));
                    queryAnsweredMs_ = steadyClockMs();
                }
            }
        }
        if (answers.count(code))
            value = answers[code];
        if (code == 1 && value.size() == 4)
            baud_ = static_cast<int32_t>(uint32_t(value[0]) << 24 | uint32_t(value[1]) << 16 | uint32_t(value[2]) << 8
                                         | value[3]);
        if (code == 3 && value.size() == 1 && value[0] != 0) {
            lastParity_ = value[0];
            // The bus has mark and space only; any other parity leaves it as
            // it was.
            if (busLine_ && (value[0] == 4 || value[0] == 5))
                busLine_->configure(baud_, value[0] == 4 ? Parity::Mark : Parity::Space);
        }
        out.insert(out.end(), {IAC, SB, optComPort, static_cast<uint8_t>(code + serverOffset)});
        for (uint8_t v : value)
            appendData(out, v);
        out.insert(out.end(), {IAC, SE});
        if (code == 12)
            out.insert(out.end(), afterPurgeAnswer.begin(), afterPurgeAnswer.end());
        return write(out);
    }

    int listen_ = -1;
    int client_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUp_{false};
    std::atomic<int64_t> queryAnsweredMs_{0};
    std::atomic<size_t> flooded_{0};

    std::unique_ptr<SimBus> bus_;
    std::unique_ptr<SerialBackend> busLine_;
    int32_t baud_ = 9600;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<uint8_t> toSend_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> data_;
    std::vector<Command> commands_;
    int closed_ = 0;       // connections ended
    bool closing_ = false; // the data bytes to close after have come
    bool iac_ = false, inSub_ = false, subIac_ = false;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sub_;
    size_t subStart_ = 0;
    uint8_t lastParity_ = 1;
};
