/*
 * Tries to write first and polls for room only when the descriptor takes nothing, repeating until
 * done reaches count. The limit, the hang-up rule and the caller's callback act only in that
 * waiting part.
 */
#include "platform/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int writeAll(int fd, const void* bytes, size_t count, const WriteWait& wait)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    // A fixed end on the steady clock: it spans all the waits together, and setting the system
    // time does not move it.
    const int64_t deadline = wait.limitMs < 0 ? -1 : nowMs() + wait.limitMs;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = wait.socket ? ::send(fd, data + done, count - done, MSG_NOSIGNAL)
                                      : ::write(fd, data + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        // No room: wait for it.
        int sliceMs = std::max(0, wait.sliceMs);
        if (deadline >= 0) {
            const int64_t left = deadline - nowMs();
            if (left <= 0)
                return ETIMEDOUT;
            // The last wait is cut to the time left: with 30 ms left and a slice of 100, poll gets
            // 30.
            sliceMs = static_cast<int>(std::min<int64_t>(left, sliceMs));
        }
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, sliceMs);
        if (r < 0 && errno != EINTR)
            return errno;
        if (r > 0 && (p.revents & POLLNVAL))
            return EBADF;
        if (r > 0 && wait.hangUpFails && (p.revents & (POLLHUP | POLLERR)))
            return EIO;
        // Reached after a timed-out or interrupted poll too, so the caller can cancel while no
        // room appears.
        if (wait.between && !wait.between())
            return ECANCELED;
    }
    return 0;
}
