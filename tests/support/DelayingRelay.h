/*
 * Relays TCP traffic between one client and a local server, adding a fixed delay in each
 * direction. The constructor opens the listening socket and starts a thread on run, which accepts
 * a client, connects to the server and hands both sockets to relay. There each received piece is
 * queued with the time it is due and sent once that time has come. The destructor stops the thread
 * through an atomic flag and an eventfd that wakes its polls.
 */
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A slow network link for the tests: a TCP relay on 127.0.0.1, on a free
// port, in front of a server on another port of 127.0.0.1 (a real ser2net),
// that holds back every piece it passes on, either way, for delayMs (a
// network converter behind a VPN or a mobile line). One client at a time;
// when either side closes, the relay closes both and waits for the next.
class DelayingRelay {
public:
    // Port 0 lets the system pick a free port, which getsockname then reads back for portName. The
    // socket already listens before the thread starts, so a client may connect as soon as the
    // constructor returns.
    DelayingRelay(uint16_t serverPort, int delayMs) : serverPort_(serverPort), delayMs_(delayMs)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
            || ::listen(listener_, 4) != 0)
            throw std::runtime_error("delaying relay: cannot listen on 127.0.0.1");
        socklen_t length = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    // The flag is set before the wake-up, so the woken thread sees it. Nothing reads the eventfd,
    // so it stays readable and later polls return at once too. The descriptors are closed only
    // after the join, since the thread polls them until then.
    ~DelayingRelay()
    {
        stopping_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        thread_.join();
        ::close(listener_);
        ::close(wake_);
    }
    DelayingRelay(const DelayingRelay&) = delete;
    DelayingRelay& operator=(const DelayingRelay&) = delete;

    // "rfc2217://127.0.0.1:PORT"
    std::string portName() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

private:
    // Bytes from one recv, with the nowMs time from which they may be sent on.
    struct Piece {
        int64_t dueMs;
        std::vector<uint8_t> bytes;
    };

    static sockaddr_in loopback(uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // The steady clock keeps the delays right when the system time is changed.
    static int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Repeats send until the whole piece is out, since one call may take only part of it.
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process.
    static bool sendAll(int fd, const std::vector<uint8_t>& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    void run()
    {
        while (!stopping_) {
            pollfd p[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(p, 2, -1) <= 0 || stopping_)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = loopback(serverPort_);
            // If the server cannot be reached, the client is accepted and then simply closed, and
            // the loop waits for the next one.
            if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                relay(client, server);
            ::close(client);
            if (server >= 0)
                ::close(server);
        }
    }

    // Passes pieces both ways, each delayMs after it came, until a side
    // closes or the relay stops.
    void relay(int client, int server)
    {
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The delay is the same for every piece, so each queue is in order of due time and looking
        // at its front is enough.
        std::deque<Piece> toServer;
        std::deque<Piece> toClient;
        bool open = true;
        // After a side closes, the loop goes on until both queues are empty, so bytes received
        // before the close are still delivered, with their delay.
        while (!stopping_ && (open || !toServer.empty() || !toClient.empty())) {
            int64_t next = -1;
            for (const std::deque<Piece>* q : {&toServer, &toClient})
                if (!q->empty() && (next < 0 || q->front().dueMs < next))
                    next = q->front().dueMs;
            // Sleeps until the earliest piece is due: one due at 1050 with the clock at 1020 gives
            // 30 ms, an overdue one gives 0. With nothing queued it waits without limit for
            // traffic or the wake-up.
            const int timeout = next < 0 ? -1 : int(std::max<int64_t>(0, next - nowMs()));
            pollfd p[3] = {
                {client, short(open ? POLLIN : 0), 0}, {server, short(open ? POLLIN : 0), 0}, {wake_, POLLIN, 0}};
            ::poll(p, 3, timeout);
            for (int side = 0; side < 2 && open; ++side) {
                if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                uint8_t buf[1024];
                const ssize_t n = ::recv(p[side].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    // An end or error on one side stops reading from both; what is already queued
                    // is still sent.
                    open = false;
                    break;
                }
                (side == 0 ? toServer : toClient).push_back({nowMs() + delayMs_, {buf, buf + n}});
            }
            // Taken after the reads, so with a delay of 0 a piece goes out in the same turn it
            // came in.
            const int64_t now = nowMs();
            for (auto [q, fd] : {std::pair{&toServer, server}, std::pair{&toClient, client}})
                while (!q->empty() && q->front().dueMs <= now) {
                    // A failed send ends the relaying at once and drops whatever is still queued,
                    // either way; run then closes both sockets.
                    if (!sendAll(fd, q->front().bytes))
                        return;
                    q->pop_front();
                }
        }
    }

    uint16_t serverPort_;
    int delayMs_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
