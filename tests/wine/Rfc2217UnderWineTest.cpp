#include "bus/PortRouter.h"
#include "bus/TBlockSerial.h"
#include "bus/Win32Serial.h"
#include "sim/SimDevice.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <string>

// The network line on Windows's own sockets (Winsock), under Wine, through a
// real ser2net on the loopback interface in front of the pty bus
// (scripts/wine-test.sh starts it and names it in KAVOR_WINE_RFC2217).

namespace {

std::string networkPort()
{
    const char* value = std::getenv("KAVOR_WINE_RFC2217");
    return value ? value : "";
}

const std::vector<uint8_t> identification = {5, 29, 0, 0, 0, 0, 0, 227};

// The converter answers through ser2net as it does on a serial port: the
// address with mark parity, the request with space, the reply whole.
TEST(Rfc2217UnderWine, TheConverterAnswersThroughSer2net)
{
    const std::string port = networkPort();
    ASSERT_FALSE(port.empty()) << "run through scripts/wine-test.sh";
    Win32PortSystem local;
    PortRouter ports(local);
    TBlockSerial serial(ports);
    serial.openPort(port);
    serial.setLine(2400, Parity::Mark);
    serial.sendByte(255);
    serial.setLine(2400, Parity::Space);
    for (uint8_t byte : identification)
        serial.sendByte(byte);
    const std::vector<uint8_t> expected = SimDevice::converter().answer(identification);
    ASSERT_FALSE(expected.empty());
    std::vector<uint8_t> reply;
    for (size_t i = 0; i < expected.size(); ++i)
        reply.push_back(serial.receiveByte(1000));
    EXPECT_EQ(reply, expected);
}

// A port on which a socket is bound but nobody listens refuses the
// connection at once, and says so in the line's words.
TEST(Rfc2217UnderWine, APortWhereNobodyListensRefuses)
{
    WSADATA data;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET bound = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(bound, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    Win32PortSystem local;
    PortRouter ports(local);
    TBlockSerial serial(ports);
    try {
        serial.openPort(port);
        FAIL() << "connected to " << port;
    } catch (const ESynaSerError& e) {
        EXPECT_EQ(e.errorCode, ESynaSerError::OpenFailed);
        EXPECT_EQ(e.failure, LineFailure::Refused) << e.what();
    }
    ::closesocket(bound);
    ::WSACleanup();
}

} // namespace
