/*
 * Turns a host name or a numeric address and a port into a list of socket addresses. The sockets
 * are started first, then getaddrinfo is asked, and its linked list is copied into the result
 * before it is freed. Failures come back as a result kind with a text.
 */
#include "platform/TcpSocket.h"

// The name lookup of the network line: getaddrinfo, which both systems
// have, from their own headers.
#ifdef _WIN32
#include "platform/Win32Text.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

namespace {

// 0.0.0.0, [::] and [::ffff:0.0.0.0].
bool isUnspecified(const addrinfo& a)
{
    // The IPv4 address is stored in network byte order, hence htonl. The IPv6 forms are compared
    // over all 16 bytes, so ::1, whose last byte differs, is not unspecified.
    if (a.ai_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a.ai_addr)->sin_addr.s_addr == htonl(INADDR_ANY);
    if (a.ai_family != AF_INET6)
        return false;
    const auto* address = reinterpret_cast<const uint8_t*>(
        &reinterpret_cast<const sockaddr_in6*>(a.ai_addr)->sin6_addr);
    static const uint8_t any[16] = {};
    static const uint8_t mappedAny[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    return std::memcmp(address, any, 16) == 0 || std::memcmp(address, mappedAny, 16) == 0;
}

// The system's words for a failed lookup.
std::string lookupError(int result)
{
#ifdef _WIN32
    return win32ErrorMessage(static_cast<unsigned long>(result));
#else
    // EAI_SYSTEM only says that the cause is in errno, so this must run before another call
    // changes errno.
    return result == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(result);
#endif
}

} // namespace

HostLookup lookUpHost(const std::string& host, uint16_t port, HostForm form)
{
    HostLookup lookup;
    if (!startSockets()) {
        lookup.error = "the system's sockets could not be started";
        return lookup;
    }
    addrinfo hints{};
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_family = form == HostForm::IPv4 ? AF_INET : form == HostForm::IPv6 ? AF_INET6 : AF_UNSPEC;
    // With AI_NUMERICHOST a host that is no literal address fails at once, without a name query.
    if (form != HostForm::Name)
        hints.ai_flags |= AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (result != 0) {
        const bool unknown = result == EAI_NONAME || result == EAI_NODATA || result == EAI_FAIL || result == EAI_AGAIN;
        lookup.result = unknown ? HostLookup::Result::Unknown : HostLookup::Result::Failed;
        lookup.error = lookupError(result);
        return lookup;
    }
    for (const addrinfo* a = found; a; a = a->ai_next) {
        SocketAddress address;
        const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
        // The bytes are copied, so the result outlives freeaddrinfo.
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
