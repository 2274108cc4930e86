#pragma once

#include <cstddef>
#include <functional>

// Writing a buffer whole to a non-blocking descriptor, on POSIX: the serial
// line's device, the network line's socket, the pty simulator's master.

// How writeAll waits while the descriptor has no room.
struct WriteWait {
    // The write fails with ETIMEDOUT when the last byte is not written
    // this long after the call; -1: no limit.
    int limitMs = -1;
    // The longest wait for room at a time; `between` runs after each one.
    int sliceMs = 100;
    // Called after each wait for room; false gives the write up
    // (ECANCELED). What it throws passes through.
    std::function<bool()> between;
    // A socket is written with send() and raises no SIGPIPE when the other
    // end has gone.
    bool socket = false;
    // A hang-up while waiting for room fails the write (EIO). A pty's
    // master reports one whenever nobody has the slave open, yet takes
    // bytes again once somebody does: for it the wait goes on.
    bool hangUpFails = true;
};

// Writes count bytes, going on after writes cut short and interrupted ones,
// and waiting for room (poll) while the descriptor has none. Returns 0 once
// every byte is written; otherwise the error number: the failed write's own,
// EIO for a hang-up or an error of the descriptor while waiting, ETIMEDOUT
// or ECANCELED (see WriteWait). Bytes before the failure may have been
// written.
int writeAll(int fd, const void* bytes, size_t count, const WriteWait& wait = {});
