/*
 * Runs one TCP connection on a non-blocking descriptor kept in handle_. After connect answers
 * NotYet, waitConnected has to give the verdict before waitReadable, receive and sendAll are of
 * use. A refused connection closes the socket here, while a failed poll, read or send leaves it
 * open until close, the next connect or the destructor.
 */
#include "platform/TcpSocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

SocketError errnoError(int code)
{
    return {code, std::strerror(code)};
}

TcpSocket::Ready waitFor(int fd, short events, int maxMs, SocketError& error)
{
    pollfd p{fd, events, 0};
    // poll takes a negative time as no limit at all, so it is turned into a mere look.
    const int r = ::poll(&p, 1, maxMs < 0 ? 0 : maxMs);
    if (r < 0) {
        if (errno == EINTR)
            return TcpSocket::Ready::NotYet;
        error = errnoError(errno);
        return TcpSocket::Ready::Failed;
    }
    // Yes also covers an error or a hang-up, which poll reports unasked; the caller's next call on
    // the socket brings that to light.
    return r == 0 ? TcpSocket::Ready::NotYet : TcpSocket::Ready::Yes;
}

} // namespace

bool startSockets()
{
    return true;
}

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::Ready TcpSocket::connect(const SocketAddress& address, SocketError& error)
{
    close();
    const int fd = ::socket(address.family, address.type | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
    if (fd < 0) {
        error = errnoError(errno);
        return Ready::Failed;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    handle_ = fd;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(address.bytes.data()),
                  static_cast<socklen_t>(address.bytes.size()))
        == 0)
        return Ready::Yes;
    // A connect broken off by a signal goes on in the background just like one in progress, so
    // both are waited for and not started again.
    if (errno == EINPROGRESS || errno == EINTR)
        return Ready::NotYet;
    error = errnoError(errno);
    close();
    return Ready::Failed;
}

TcpSocket::Ready TcpSocket::waitConnected(int maxMs, SocketError& error)
{
    const int fd = static_cast<int>(handle_);
    const Ready ready = waitFor(fd, POLLOUT, maxMs, error);
    if (ready != Ready::Yes)
        return ready;
    int err = 0;
    socklen_t len = sizeof err;
    // A socket becomes writable when connecting fails too; only SO_ERROR tells the two apart.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        err = errno;
    if (err == 0)
        return Ready::Yes;
    error = errnoError(err);
    close();
    return Ready::Failed;
}

TcpSocket::Ready TcpSocket::waitReadable(int maxMs, SocketError& error)
{
    return waitFor(static_cast<int>(handle_), POLLIN, maxMs, error);
}

long TcpSocket::receive(uint8_t* bytes, size_t size, SocketError& error)
{
    const ssize_t n = ::recv(static_cast<int>(handle_), bytes, size, 0);
    // An interrupted read and an empty socket both become EAGAIN, so the caller has one code for
    // trying again.
    if (n < 0)
        error = errnoError(errno == EINTR || errno == EWOULDBLOCK ? EAGAIN : errno);
    return static_cast<long>(n);
}

SocketError TcpSocket::sendAll(const uint8_t* bytes, size_t count, const WriteWait& wait)
{
    WriteWait onSocket = wait;
    onSocket.socket = true;
    const int err = writeAll(static_cast<int>(handle_), bytes, count, onSocket);
    return err == 0 ? SocketError{} : errnoError(err);
}

void TcpSocket::close()
{
    if (handle_ != closedHandle)
        ::close(static_cast<int>(handle_));
    // Marks the handle as closed, so that a second close, such as the destructor's, cannot hit a
    // descriptor number the system has since given out again.
    handle_ = closedHandle;
}
