/*
 * Sends one-line commands over a loopback socket and turns byte lists to and from the hex text
 * they carry. connect() has to succeed before ask(), on which the other calls rest; ask() waits
 * for its reply line, which keeps replies in step with commands.
 */
#include "BusControl.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <sstream>

BusControl::BusControl() : socket_(INVALID_SOCKET)
{
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
}

BusControl::~BusControl()
{
    if (socket_ != INVALID_SOCKET)
        ::closesocket(socket_);
    ::WSACleanup();
}

bool BusControl::connect(int port)
{
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

std::string BusControl::ask(const std::string& command)
{
    const std::string request = command + "\n";
    if (::send(socket_, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size()))
        return {};
    size_t end;
    // TCP may deliver a reply in pieces, so reading goes on until a line break is buffered.
    while ((end = buffered_.find('\n')) == std::string::npos) {
        char buf[512];
        const int n = ::recv(socket_, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        buffered_.append(buf, static_cast<size_t>(n));
    }
    const std::string reply = buffered_.substr(0, end);
    // Bytes past the line break stay for the next call.
    buffered_.erase(0, end + 1);
    return reply;
}

std::vector<uint8_t> BusControl::received()
{
    std::istringstream in(ask("received"));
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    // "ff 05 1d" gives 255, 5, 29; an empty reply gives no bytes.
    while (in >> std::hex >> value)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

void BusControl::putOnInput(const std::vector<uint8_t>& bytes)
{
    std::string command = "raw";
    // Holds a space, two hex digits and the terminating zero.
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, " %02x", b);
        command += buf;
    }
    // The reply is read here so that the next command does not get it.
    ask(command);
}
