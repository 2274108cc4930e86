#include "platform/WriteAll.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// writeAll on the descriptors the program writes to: a non-blocking pipe
// (as a tty, it takes what it has room for) and a socket.

namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe()
    {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        EXPECT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
        // The smallest pipe the system allows: every write below fills it.
        ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    }
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
};

std::vector<unsigned char> pattern(size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
}

// Far more than the pipe holds goes through whole and in order, across the
// writes cut short and the waits for room. The reader starts only once the
// writer has found the pipe full.
TEST(WriteAll, WritesEveryByteInOrderWhileTheReaderTakesThem)
{
    Pipe pipe;
    const std::vector<unsigned char> sent = pattern(256 * 1024);
    std::vector<unsigned char> received;
    std::thread reader;
    int waits = 0;
    WriteWait wait;
    wait.between = [&] {
        if (waits++ == 0)
            reader = std::thread([&] {
                unsigned char buf[1000];
                for (;;) {
                    const ssize_t n = ::read(pipe.fds[0], buf, sizeof buf);
                    if (n <= 0)
                        break;
                    received.insert(received.end(), buf, buf + n);
                }
            });
        return true;
    };
    EXPECT_EQ(writeAll(pipe.fds[1], sent.data(), sent.size(), wait), 0);
    ::close(pipe.fds[1]);
    pipe.fds[1] = -1;
    ASSERT_TRUE(reader.joinable());
    reader.join();
    EXPECT_EQ(received, sent);
}

// Nobody reads: the write ends when its time is up, or when the caller
// gives it up between two waits.
TEST(WriteAll, GivesUpAfterItsTimeOrWhenTold)
{
    Pipe pipe;
    const std::vector<unsigned char> bytes = pattern(1024 * 1024);
    WriteWait limited;
    limited.limitMs = 30;
    limited.sliceMs = 5;
    EXPECT_EQ(writeAll(pipe.fds[1], bytes.data(), bytes.size(), limited), ETIMEDOUT);

    int calls = 0;
    WriteWait told;
    told.between = [&] { return ++calls < 3; };
    told.sliceMs = 1;
    EXPECT_EQ(writeAll(pipe.fds[1], bytes.data(), bytes.size(), told), ECANCELED);
    EXPECT_EQ(calls, 3);
}

// A socket whose other end has gone fails with the error, and raises no
// SIGPIPE that would end the program.
TEST(WriteAll, ASocketWhosePeerHasGoneFailsWithoutASignal)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    ::close(fds[1]);
    const unsigned char byte = 0x55;
    WriteWait wait;
    wait.socket = true;
    EXPECT_EQ(writeAll(fds[0], &byte, 1, wait), EPIPE);
    ::close(fds[0]);
}

// The error of the write itself is handed back as it is.
TEST(WriteAll, HandsBackTheWritesOwnError)
{
    Pipe pipe;
    const unsigned char byte = 0x55;
    EXPECT_EQ(writeAll(pipe.fds[0], &byte, 1), EBADF);
}

} // namespace
