#include "bus/LineFailure.h"
#include "bus/SerialBackend.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// What the user reads when opening a port fails with a system error: the
// cause in Czech, the system's own text only as a detail after it.
struct ErrnoCase {
    const char* name;
    int err;
    const char* text;
};
void PrintTo(const ErrnoCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineErrorText : public testing::TestWithParam<ErrnoCase> {};

TEST_P(LineErrorText, GivesTheCauseInCzechAndTheSystemTextAsADetail)
{
    const ErrnoCase& c = GetParam();
    EXPECT_EQ(lineErrorText("COM21", lineFailureForErrno(c.err), "nelze otevřít", "open /dev/ttyUSB0: system text"),
              c.text);
}

const ErrnoCase errnoCases[] = {
    {"PermissionDenied", EACCES,
     "port COM21: přístup k zařízení byl odepřen (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"NotPermitted", EPERM, "port COM21: přístup k zařízení byl odepřen (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"NoSuchFile", ENOENT, "port COM21: zařízení nebylo nalezeno (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"NoSuchDevice", ENODEV, "port COM21: zařízení nebylo nalezeno (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"Busy", EBUSY, "port COM21: zařízení používá jiný program (podrobnosti: open /dev/ttyUSB0: system text)"},
    // What a line that was unplugged or hung up reports.
    {"InputOutputError", EIO,
     "port COM21: zařízení bylo odpojeno nebo se přerušilo spojení (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"NoSuchDeviceOrAddress", ENXIO,
     "port COM21: zařízení bylo odpojeno nebo se přerušilo spojení (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"NotATerminal", ENOTTY, "port COM21: zařízení není sériový port (podrobnosti: open /dev/ttyUSB0: system text)"},
    // A network device server: a connection refused, no route to it, no
    // answer in time, a connection reset (a lost line, as an unplugged
    // adapter).
    {"ConnectionRefused", ECONNREFUSED,
     "port COM21: síťový převodník odmítl spojení (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"HostUnreachable", EHOSTUNREACH,
     "port COM21: k síťovému převodníku nevede v síti žádná cesta (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"NetworkUnreachable", ENETUNREACH,
     "port COM21: k síťovému převodníku nevede v síti žádná cesta (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"TimedOut", ETIMEDOUT,
     "port COM21: síťový převodník neodpověděl včas (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"ConnectionReset", ECONNRESET,
     "port COM21: zařízení bylo odpojeno nebo se přerušilo spojení (podrobnosti: open /dev/ttyUSB0: system text)"},
    // A cause without words of its own: the operation says what failed.
    {"InvalidArgument", EINVAL, "port COM21: nelze otevřít (podrobnosti: open /dev/ttyUSB0: system text)"},
    {"NoErrorNumber", 0, "port COM21: nelze otevřít (podrobnosti: open /dev/ttyUSB0: system text)"},
};
INSTANTIATE_TEST_SUITE_P(LineFailure, LineErrorText, testing::ValuesIn(errnoCases),
                         [](const testing::TestParamInfo<ErrnoCase>& info) { return std::string(info.param.name); });

// A failure that no system error number stands for, as a backend reports
// it: a hang-up seen while waiting; and a failure with no text of its own.
struct KindCase {
    const char* name;
    LineFailure failure;
    const char* operation;
    const char* detail;
    const char* text;
};
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineErrorTextOfAKind : public testing::TestWithParam<KindCase> {};

TEST_P(LineErrorTextOfAKind, IsWordedTheSameWay)
{
    const KindCase& c = GetParam();
    EXPECT_EQ(lineErrorText("COM3", c.failure, c.operation, c.detail), c.text);
}

const KindCase kindCases[] = {
    {"HangUpWhileWaiting", LineFailure::Unplugged, "chyba při příjmu", "poll: hang-up",
     "port COM3: zařízení bylo odpojeno nebo se přerušilo spojení (podrobnosti: poll: hang-up)"},
    {"NoDetail", LineFailure::None, "není otevřen", "", "port COM3: není otevřen"},
    // A network device server that sent more than any real one does.
    {"FloodedConnection", LineFailure::Flooded, "chyba při příjmu",
     "10.0.0.5:2001 sent a subnegotiation longer than 256 bytes",
     "port COM3: síťový převodník zahltil spojení daty (podrobnosti: 10.0.0.5:2001 sent a subnegotiation longer than "
     "256 bytes)"},
};
INSTANTIATE_TEST_SUITE_P(LineFailure, LineErrorTextOfAKind, testing::ValuesIn(kindCases),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// What the user reads when a call of the Win32 comm API fails: the same
// causes as on Linux. A COM port held by another program is refused with
// "access denied" on Windows.
struct Win32Case {
    const char* name;
    unsigned long code;
    LineFailure failure;
};
void PrintTo(const Win32Case& c, std::ostream* os)
{
    *os << c.name;
}

class Win32ErrorKind : public testing::TestWithParam<Win32Case> {};

TEST_P(Win32ErrorKind, MapsToTheLinuxCause)
{
    EXPECT_EQ(lineFailureForWin32Error(GetParam().code), GetParam().failure);
}

// Once the port is ours, nobody else can hold it: access denied on it is
// what some drivers report for a removed adapter. The rest is the same.
TEST_P(Win32ErrorKind, OnAnOpenPortAccessDeniedMeansUnplugged)
{
    const LineFailure expected = GetParam().code == 5 ? LineFailure::Unplugged : GetParam().failure;
    EXPECT_EQ(lineFailureForWin32Error(GetParam().code, true), expected);
}

const Win32Case win32Cases[] = {
    {"Success", 0, LineFailure::None},
    {"FileNotFound", 2, LineFailure::Missing},
    {"PathNotFound", 3, LineFailure::Missing},
    {"NoSuchDevice", 433, LineFailure::Missing},
    {"AccessDeniedMeansHeldByAnotherProgram", 5, LineFailure::Busy},
    {"SharingViolation", 32, LineFailure::Busy},
    {"GenFailureAfterUnplugging", 31, LineFailure::Unplugged},
    {"BadCommandAfterUnplugging", 22, LineFailure::Unplugged},
    {"OperationAborted", 995, LineFailure::Unplugged},
    {"DeviceNotConnected", 1167, LineFailure::Unplugged},
    {"DeviceRemoved", 1617, LineFailure::Unplugged},
    {"NoLongerAvailable", 55, LineFailure::Unplugged},
    {"InvalidFunctionOnANonSerialDevice", 1, LineFailure::NotSerial},
    {"PrivilegeNotHeld", 1314, LineFailure::AccessDenied},
    {"InvalidParameter", 87, LineFailure::Other},
};
INSTANTIATE_TEST_SUITE_P(LineFailure, Win32ErrorKind, testing::ValuesIn(win32Cases),
                         [](const testing::TestParamInfo<Win32Case>& info) { return std::string(info.param.name); });

} // namespace
