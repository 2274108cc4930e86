/*
 * Runs one TCP connection on a non-blocking Winsock socket, with select doing the waiting. connect
 * starts Winsock if need be and stores the socket in handle_; after NotYet, waitConnected gives
 * the verdict, and then bytes can be read and sent. Errors leave here with an errno code for the
 * caller to decide by and the text of the Winsock code, or a fixed text where this code itself
 * gives up.
 */
#include "platform/TcpSocket.h"

#include "platform/Win32Text.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Winsock's codes as the errno values of the same meaning.
int errnoFor(int code)
{
    // Codes that call for the same reaction share one value, so an interrupted call reads as
    // EAGAIN, like a full or empty socket. A code not listed becomes EPROTO, so it still counts as
    // a failure.
    switch (code) {
    case WSAECONNREFUSED:
        return ECONNREFUSED;
    case WSAETIMEDOUT:
        return ETIMEDOUT;
    case WSAEHOSTUNREACH:
    case WSAEHOSTDOWN:
        return EHOSTUNREACH;
    case WSAENETUNREACH:
    case WSAENETDOWN:
        return ENETUNREACH;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAESHUTDOWN:
        return ECONNRESET;
    case WSAEWOULDBLOCK:
    case WSAEINTR:
        return EAGAIN;
    case WSAEINPROGRESS:
    case WSAEALREADY:
        return EINPROGRESS;
    case WSAEACCES:
        return EACCES;
    default:
        return EPROTO;
    }
}

SocketError winsockError(int code)
{
    // The text is made from the Winsock code, since the mapping to errno merges several codes into
    // one.
    return {errnoFor(code), win32ErrorMessage(static_cast<unsigned long>(code))};
}

SocketError lastError()
{
    return winsockError(::WSAGetLastError());
}

// Waits up to maxMs until the socket can be written (or, with the except
// set, has failed to connect) or read.
TcpSocket::Ready waitFor(SOCKET s, bool forWrite, int maxMs, SocketError& error, bool* failed = nullptr)
{
    fd_set set;
    fd_set problems;
    FD_ZERO(&set);
    FD_ZERO(&problems);
    FD_SET(s, &set);
    FD_SET(s, &problems);
    // Whole seconds and the rest in microseconds: 1500 ms gives 1 and 500000. A negative wait
    // counts as zero.
    timeval limit{std::max(0, maxMs) / 1000, (std::max(0, maxMs) % 1000) * 1000};
    // Winsock ignores the first argument. It reports a failed connect in the except set and not as
    // writable, so without that set a refusal would look like a connection still under way.
    const int r = ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &problems, &limit);
    if (r == SOCKET_ERROR) {
        error = lastError();
        return TcpSocket::Ready::Failed;
    }
    // After a timeout select has emptied the sets, so this is then false.
    if (failed)
        *failed = FD_ISSET(s, &problems) != 0;
    return r == 0 ? TcpSocket::Ready::NotYet : TcpSocket::Ready::Yes;
}

int64_t nowMs()
{
    using namespace std::chrono;
    // The steady clock keeps a change of the system time from moving a deadline.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Winsock is started once, for the life of the program.
bool startSockets()
{
    // The static runs this on the first call only, also with several threads, and keeps a failure
    // as the lasting answer.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::Ready TcpSocket::connect(const SocketAddress& address, SocketError& error)
{
    close();
    if (!startSockets()) {
        error = {EPROTO, "Winsock could not be started"};
        return Ready::Failed;
    }
    const SOCKET s = ::WSASocketW(address.family, address.type, address.protocol, nullptr, 0,
                                  WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        error = lastError();
        return Ready::Failed;
    }
    // Stored before the steps that can fail, so that close() finds the socket and releases it.
    handle_ = static_cast<intptr_t>(s);
    u_long nonBlocking = 1;
    const BOOL one = TRUE;
    if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        error = lastError();
        close();
        return Ready::Failed;
    }
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    if (::connect(s, reinterpret_cast<const sockaddr*>(address.bytes.data()), static_cast<int>(address.bytes.size()))
        == 0)
        return Ready::Yes;
    // Taken at once, because closing the socket further down may replace the thread's last error.
    const int code = ::WSAGetLastError();
    if (code == WSAEWOULDBLOCK || code == WSAEINPROGRESS)
        return Ready::NotYet;
    error = winsockError(code);
    close();
    return Ready::Failed;
}

TcpSocket::Ready TcpSocket::waitConnected(int maxMs, SocketError& error)
{
    const SOCKET s = static_cast<SOCKET>(handle_);
    bool failed = false;
    const Ready ready = waitFor(s, true, maxMs, error, &failed);
    if (ready != Ready::Yes)
        return ready;
    if (!failed)
        return Ready::Yes;
    int code = 0;
    int len = sizeof code;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &len) != 0 || code == 0)
        code = ::WSAGetLastError();
    // With no code from either source, the failure is reported as a refused connection.
    error = winsockError(code ? code : WSAECONNREFUSED);
    close();
    return Ready::Failed;
}

TcpSocket::Ready TcpSocket::waitReadable(int maxMs, SocketError& error)
{
    return waitFor(static_cast<SOCKET>(handle_), false, maxMs, error);
}

long TcpSocket::receive(uint8_t* bytes, size_t size, SocketError& error)
{
    // recv takes its size as an int; the cap of 1 MiB keeps a large size_t from being cut, and the
    // caller just gets fewer bytes at a time.
    const int n = ::recv(static_cast<SOCKET>(handle_), reinterpret_cast<char*>(bytes),
                         static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
    if (n == SOCKET_ERROR) {
        // An empty socket comes out as EAGAIN through errnoFor.
        error = lastError();
        return -1;
    }
    return n;
}

SocketError TcpSocket::sendAll(const uint8_t* bytes, size_t count, const WriteWait& wait)
{
    const SOCKET s = static_cast<SOCKET>(handle_);
    // One deadline for the whole send, not for each piece; a negative limit means none. With a
    // limit of 0 the first send is still tried, and only a lack of room ends in ETIMEDOUT.
    const int64_t deadline = wait.limitMs < 0 ? -1 : nowMs() + wait.limitMs;
    size_t done = 0;
    while (done < count) {
        const int n = ::send(s, reinterpret_cast<const char*>(bytes + done),
                             static_cast<int>(std::min<size_t>(count - done, 1 << 20)), 0);
        if (n > 0) {
            // send may take only part of the bytes; the next round goes on from there.
            done += static_cast<size_t>(n);
            continue;
        }
        const int code = ::WSAGetLastError();
        if (n == SOCKET_ERROR && code != WSAEWOULDBLOCK && code != WSAEINTR)
            return winsockError(code);
        // No room: wait for it.
        int sliceMs = std::max(0, wait.sliceMs);
        if (deadline >= 0) {
            const int64_t left = deadline - nowMs();
            if (left <= 0)
                return {ETIMEDOUT, "no room to send"};
            // The last slice is cut to the time left: with 30 ms to go, a slice of 100 waits 30.
            sliceMs = static_cast<int>(std::min<int64_t>(left, sliceMs));
        }
        SocketError error;
        // NotYet and Yes both lead to another send, so a slice that runs out is no failure.
        if (waitFor(s, true, sliceMs, error) == Ready::Failed)
            return error;
        // Asked after each wait, which makes the slice the longest time select delays a cancel.
        // Part of the bytes may have gone out by then.
        if (wait.between && !wait.between())
            return {ECANCELED, "given up"};
    }
    return {};
}

void TcpSocket::close()
{
    if (handle_ != closedHandle)
        ::closesocket(static_cast<SOCKET>(handle_));
    handle_ = closedHandle;
}
