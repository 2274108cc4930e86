#pragma once

#include "platform/WriteAll.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The network line's TCP connection on the system's own sockets: BSD
// sockets on POSIX (TcpSocketPosix.cpp), Winsock on Windows
// (TcpSocketWin32.cpp); the name lookup is getaddrinfo on both
// (HostLookup.cpp). The line above keeps the protocol, the time limits
// and the wording; this layer does the I/O only. Every call returns at once
// or within the wait it is given.

// A failed call: the code is an errno value (Winsock's codes are mapped to
// theirs, so that the line maps one set to its causes), the text the
// system's own words.
struct SocketError {
    int code = 0;
    std::string text;
    explicit operator bool() const { return code != 0; }
};

// One address of a host, as the system's name lookup gives it.
struct SocketAddress {
    std::vector<uint8_t> bytes; // the system's sockaddr
    int family = 0;
    int type = 0;
    int protocol = 0;
    // 0.0.0.0 or [::] (also v4-mapped): no host; connecting to it reaches
    // this machine.
    bool unspecified = false;
};

enum class HostForm { IPv4, IPv6, Name };

struct HostLookup {
    enum class Result { Found, Unknown, Failed };
    Result result = Result::Failed;
    std::vector<SocketAddress> addresses;
    // Why nothing was found: Unknown for a name the name servers do not
    // know (or cannot be asked about), Failed for anything else.
    std::string error;
};

// Starts the system's sockets once (Winsock); true when they can be used.
bool startSockets();

// The addresses of host for a TCP connection to port (HostLookup.cpp, the
// same on both systems). An IPv4 or IPv6
// address is taken as it is, without asking a name server; a name may take
// as long as the name servers do.
HostLookup lookUpHost(const std::string& host, uint16_t port, HostForm form);

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool isOpen() const { return handle_ != closedHandle; }

    // Starts connecting to address, on a socket that never blocks and sends
    // each write at once (TCP_NODELAY). Ready when connected at once,
    // NotYet while under way (waitConnected), Failed otherwise (the socket
    // is closed).
    enum class Ready { Yes, NotYet, Failed };
    Ready connect(const SocketAddress& address, SocketError& error);
    // Waits up to maxMs for the connection to be made.
    Ready waitConnected(int maxMs, SocketError& error);
    // Waits up to maxMs for something to read: bytes, or the close.
    Ready waitReadable(int maxMs, SocketError& error);
    // Reads what has arrived, at most size bytes: their number, 0 when the
    // other end has closed the connection, -1 on failure; nothing to read
    // after all is -1 with EAGAIN.
    long receive(uint8_t* bytes, size_t size, SocketError& error);
    // Sends count bytes whole, waiting for room as wait says (limitMs,
    // sliceMs, between; ETIMEDOUT and ECANCELED as writeAll gives them).
    SocketError sendAll(const uint8_t* bytes, size_t count, const WriteWait& wait);
    void close();

private:
    static constexpr intptr_t closedHandle = -1;
    intptr_t handle_ = closedHandle; // a descriptor, or a Winsock SOCKET
};
