#include "platform/TcpSocket.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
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

bool isUnspecified(const addrinfo& a)
{
    if (a.ai_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a.ai_addr)->sin_addr.s_addr == htonl(INADDR_ANY);
    if (a.ai_family != AF_INET6)
        return false;
    const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(a.ai_addr)->sin6_addr;
    static const uint8_t mappedAny[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    return IN6_IS_ADDR_UNSPECIFIED(&address) || std::memcmp(address.s6_addr, mappedAny, 16) == 0;
}

TcpSocket::Ready waitFor(int fd, short events, int maxMs, SocketError& error)
{
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, maxMs < 0 ? 0 : maxMs);
    if (r < 0) {
        if (errno == EINTR)
            return TcpSocket::Ready::NotYet;
        error = errnoError(errno);
        return TcpSocket::Ready::Failed;
    }
    return r == 0 ? TcpSocket::Ready::NotYet : TcpSocket::Ready::Yes;
}

} // namespace

HostLookup lookUpHost(const std::string& host, uint16_t port, HostForm form)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_family = form == HostForm::IPv4 ? AF_INET : form == HostForm::IPv6 ? AF_INET6 : AF_UNSPEC;
    if (form != HostForm::Name)
        hints.ai_flags |= AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    HostLookup lookup;
    if (result != 0) {
        const bool unknown = result == EAI_NONAME || result == EAI_NODATA || result == EAI_FAIL || result == EAI_AGAIN;
        lookup.result = unknown ? HostLookup::Result::Unknown : HostLookup::Result::Failed;
        lookup.error = result == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(result);
        return lookup;
    }
    for (const addrinfo* a = found; a; a = a->ai_next) {
        SocketAddress address;
        const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
        address.bytes.assign(bytes, bytes + a->ai_addrlen);
        address.family = a->ai_family;
        address.type = a->ai_socktype;
        address.protocol = a->ai_protocol;
        address.unspecified = isUnspecified(*a);
        lookup.addresses.push_back(std::move(address));
    }
    ::freeaddrinfo(found);
    lookup.result = HostLookup::Result::Found;
    return lookup;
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
    handle_ = closedHandle;
}
