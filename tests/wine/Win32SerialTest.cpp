#include "BusControl.h"

#include "bus/TBlockSerial.h"
#include "bus/Win32Serial.h"
#include "platform/PortLock.h"
#include "platform/Win32Text.h"
#include "sim/SimDevice.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// The Win32 line under Wine, on a pty with the simulated bus behind it
// (pty-bus-host). scripts/wine-test.sh maps the test's COM port to the pty
// in Wine's registry and says which in the environment:
//
//   KAVOR_WINE_COM      the port on the pty ("COM42")
//   KAVOR_WINE_TTY      what Wine's registry must map it to: the pty's link
//   KAVOR_WINE_MISSING  a port that nothing is mapped to ("COM43")
//   KAVOR_WINE_BUS      the TCP port of pty-bus-host's control connection
//
// Wine maps COM ports to the machine's real serial devices by itself, so no
// port is opened here unless its mapping is checked first.

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What Wine's registry maps a COM port to; empty when nothing.
std::string wineMapping(const std::string& com)
{
    wchar_t data[1024];
    DWORD bytes = sizeof data;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Wine\\Ports", widen(com).c_str(), RRF_RT_REG_SZ, nullptr, data,
                       &bytes)
        != ERROR_SUCCESS)
        return {};
    return narrow(data);
}

// Whether the system has a device of that name at all.
bool dosDeviceExists(const std::string& com)
{
    wchar_t target[1024];
    return ::QueryDosDeviceW(widen(com).c_str(), target, 1024) != 0;
}

// The identification request, as the bus code sends it: command 5, payload
// 29 and five zeros, checksum 227.
const std::vector<uint8_t> identification = {5, 29, 0, 0, 0, 0, 0, 227};

// Waits that only bound a test that has gone wrong.
constexpr int generousMs = 5000;

class Win32LineTest : public testing::Test {
protected:
    void SetUp() override
    {
        com = environment("KAVOR_WINE_COM");
        ASSERT_FALSE(com.empty()) << "run through scripts/wine-test.sh";
        ASSERT_EQ(wineMapping(com), environment("KAVOR_WINE_TTY")) << com << " is not mapped to the test's pty";
        ASSERT_TRUE(bus.connect(std::atoi(environment("KAVOR_WINE_BUS").c_str())));
        sentBefore = bus.received().size();
    }

    // The bytes the simulator received since the test began, once there are
    // at least count of them (the simulator reads them on a thread of its
    // own).
    std::vector<uint8_t> sentSince(size_t count = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(generousMs);
        std::vector<uint8_t> all = bus.received();
        while (all.size() < sentBefore + count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            all = bus.received();
        }
        return std::vector<uint8_t>(all.begin() + static_cast<long>(std::min(sentBefore, all.size())), all.end());
    }

    // The address byte with mark parity and the port closed and opened
    // again, then the data with space parity: the bus exchange as the bus
    // code runs it, up to the reply.
    void sendRequest(TBlockSerial& serial, uint8_t address, const std::vector<uint8_t>& data)
    {
        serial.openPort(com);
        serial.setLine(2400, Parity::Mark);
        serial.sendByte(address);
        serial.openPort(com);
        serial.setLine(2400, Parity::Space);
        for (uint8_t byte : data)
            serial.sendByte(byte);
    }

    std::string com;
    BusControl bus;
    Win32PortSystem ports;
    size_t sentBefore = 0;
};

ESynaSerError receiveFailure(TBlockSerial& serial, int timeoutMs)
{
    try {
        serial.receiveByte(timeoutMs);
    } catch (const ESynaSerError& e) {
        return e;
    }
    return ESynaSerError(ESynaSerError::Code(0), "a byte came");
}

} // namespace

// The pty keeps the parity flags the program sets: CMSPAR with PARODD for
// mark, CMSPAR alone for space. Each byte is checked while the line still
// has the parity it was sent with.
TEST_F(Win32LineTest, TheAddressGoesWithMarkParityAndTheDataWithSpace)
{
    TBlockSerial serial(ports);
    serial.openPort(com);
    serial.setLine(2400, Parity::Mark);
    serial.sendByte(255);
    EXPECT_EQ(bus.line(), "mark 2400");
    EXPECT_EQ(sentSince(1), std::vector<uint8_t>{255});

    serial.openPort(com);
    serial.setLine(2400, Parity::Space);
    EXPECT_EQ(bus.line(), "space 2400");
    for (uint8_t byte : identification)
        serial.sendByte(byte);
    EXPECT_EQ(bus.line(), "space 2400");
    std::vector<uint8_t> request{255};
    request.insert(request.end(), identification.begin(), identification.end());
    EXPECT_EQ(sentSince(request.size()), request);
}

// Each change of parity or speed reaches the line, also right after the
// port was opened again; setting again what the line has already is no
// failure.
TEST_F(Win32LineTest, EveryChangeOfParityAndSpeedReachesTheLine)
{
    struct Step {
        bool reopen;
        int32_t baud;
        Parity parity;
        const char* line;
    };
    const Step steps[] = {
        {false, 19200, Parity::Mark, "mark 19200"},   {false, 19200, Parity::Mark, "mark 19200"},
        {false, 19200, Parity::Space, "space 19200"}, {false, 2400, Parity::Space, "space 2400"},
        {false, 2400, Parity::Mark, "mark 2400"},     {true, 2400, Parity::Mark, "mark 2400"},
        {false, 2400, Parity::Space, "space 2400"},   {true, 2400, Parity::Space, "space 2400"},
        {true, 19200, Parity::Mark, "mark 19200"},    {false, 2400, Parity::Mark, "mark 2400"},
    };
    TBlockSerial serial(ports);
    serial.openPort(com);
    for (const Step& step : steps) {
        if (step.reopen)
            serial.openPort(com);
        serial.setLine(step.baud, step.parity);
        EXPECT_EQ(bus.line(), step.line) << "after setting " << step.line << (step.reopen ? " on a reopened port" : "");
    }
}

// The converter answers the identification within the bus's time-out:
// the acknowledgement, then the body as the simulated converter gives it.
TEST_F(Win32LineTest, TheConverterRepliesWithinTheTimeOut)
{
    TBlockSerial serial(ports);
    sendRequest(serial, 255, identification);
    std::vector<uint8_t> reply;
    const std::vector<uint8_t> expected = SimDevice::converter().answer(identification);
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < expected.size(); ++i)
        reply.push_back(serial.receiveByte(1000));
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(reply.front(), 252);
    EXPECT_EQ(sumOf(reply, 1), 0) << "the body's sum";
}

// Nobody at address 7: the wait for the acknowledgement ends as a time-out,
// not as a failure of the line.
TEST_F(Win32LineTest, SilenceEndsInATimeOut)
{
    TBlockSerial serial(ports);
    sendRequest(serial, 7, identification);
    const ESynaSerError e = receiveFailure(serial, 1000);
    EXPECT_EQ(e.errorCode, ESynaSerError::Timeout) << e.what();
    EXPECT_EQ(e.failure, LineFailure::None);
    EXPECT_STREQ(e.what(), ("port " + com + ": vypršel čas příjmu").c_str());
    EXPECT_TRUE(serial.isOpen());
}

// Bytes that came in outside any exchange are dropped by a purge, and by
// opening the port.
TEST_F(Win32LineTest, PurgeAndOpenDropWhatCameInBefore)
{
    TBlockSerial serial(ports);
    serial.openPort(com);
    bus.putOnInput({0x55, 0xAA, 0x55});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(generousMs);
    while (bus.pending() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(bus.pending(), 3);
    serial.purge();
    EXPECT_EQ(bus.pending(), 0);
    EXPECT_EQ(receiveFailure(serial, 100).errorCode, ESynaSerError::Timeout);

    bus.putOnInput({0x11, 0x22});
    while (bus.pending() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    serial.openPort(com);
    EXPECT_EQ(bus.pending(), 0);
    EXPECT_EQ(receiveFailure(serial, 100).errorCode, ESynaSerError::Timeout);
    // What was sent before the purge and the reopen got out all the same.
    EXPECT_TRUE(sentSince().empty());
}

TEST_F(Win32LineTest, TheRegistryListsThePort)
{
    const std::string list = ports.portList();
    EXPECT_NE(("," + list + ",").find("," + com + ","), std::string::npos) << list;
    const PortSystem::Device device = ports.describe(com);
    EXPECT_EQ(device.path, "\\\\.\\" + com);
    EXPECT_FALSE(device.adapter.empty());
}

TEST(Win32Line, AMissingPortIsReportedAsMissing)
{
    const std::string missing = environment("KAVOR_WINE_MISSING");
    ASSERT_FALSE(missing.empty()) << "run through scripts/wine-test.sh";
    ASSERT_EQ(wineMapping(missing), "") << missing << " is mapped to a device";
    ASSERT_FALSE(dosDeviceExists(missing)) << missing << " exists";

    Win32PortSystem ports;
    TBlockSerial serial(ports);
    try {
        serial.openPort(missing);
        FAIL() << "opened " << missing;
    } catch (const ESynaSerError& e) {
        EXPECT_EQ(e.errorCode, ESynaSerError::OpenFailed);
        EXPECT_EQ(e.failure, LineFailure::Missing);
        const std::string start = "port " + missing + ": zařízení nebylo nalezeno (podrobnosti: CreateFile \\\\.\\"
                                + missing + ": ";
        EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
    }
    EXPECT_FALSE(serial.isOpen());
}

// A name that is no COM port is never handed to the system: neither one
// that names no port at all nor a network port's.
TEST(Win32Line, ANameThatIsNoComPortIsMissing)
{
    Win32PortSystem ports;
    for (const char* name : {"LPT1", "COM", "COM01", "NUL", "COM1:", "COM256"}) {
        TBlockSerial serial(ports);
        try {
            serial.openPort(name);
            ADD_FAILURE() << name << " opened";
        } catch (const ESynaSerError& e) {
            EXPECT_EQ(e.failure, LineFailure::Missing) << name;
        }
    }
    Win32SerialLine line;
    EXPECT_FALSE(line.open(PortName::parse("rfc2217://127.0.0.1:2001").value()));
    EXPECT_EQ(line.failure(), LineFailure::Missing);
    EXPECT_EQ(line.errorText(), "no device for rfc2217://127.0.0.1:2001");
}

// An adapter pulled out while a reply is awaited ends the wait, and once
// it is back its port opens and answers again. (Wine reports a pty that was
// hung up as silence, where Windows fails the call on a removed device; the
// Czech words for that are the mapping's, tested above.)
TEST_F(Win32LineTest, AnAdapterPluggedInAgainAnswersAgain)
{
    TBlockSerial serial(ports);
    serial.openPort(com);
    serial.setLine(2400, Parity::Space);
    ASSERT_EQ(bus.ask("hangup"), "ok");
    EXPECT_NE(receiveFailure(serial, 1000).errorCode, ESynaSerError::Code(0));

    sendRequest(serial, 255, identification);
    EXPECT_EQ(serial.receiveByte(1000), 252);
}

// The port's lock for a whole bus operation: while one holds it, no other
// taker gets it (here another thread, as a second program would be), and it
// is free again once let go.
TEST(Win32PortLock, KeepsASecondTakerOffUntilItIsLetGo)
{
    PortLockStatus status;
    std::unique_ptr<PortLock> lock = lockSerialDevice("COM42", status, "test");
    ASSERT_TRUE(lock);
    bool secondGotIt = true;
    std::thread([&] {
        PortLockStatus other;
        secondGotIt = lockSerialDevice("COM42", other, "test") != nullptr;
    }).join();
    EXPECT_FALSE(secondGotIt);
    lock.reset();
    std::thread([&] {
        PortLockStatus other;
        secondGotIt = lockSerialDevice("COM42", other, "test") != nullptr;
    }).join();
    EXPECT_TRUE(secondGotIt);
}
