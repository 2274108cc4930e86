#pragma once

#include <string>

// Why a serial line failed, in the terms the user is told. A backend records
// the kind of its last failure beside its own text (SerialBackend::failure
// and errorText); TBlockSerial turns both into the text of its error, and
// every message about the line shows that text.
enum class LineFailure {
    None,         // the line reported no failure of its own
    Unplugged,    // the device was unplugged or the line was lost (EIO, ENXIO, a hang-up)
    AccessDenied, // EACCES, EPERM
    Missing,      // there is no such device (ENOENT, ENODEV)
    Busy,         // another program holds the device (EBUSY)
    NotSerial,    // the device is not a serial port (ENOTTY)
    NoMarkSpace,  // the adapter's driver dropped mark/space parity (CMSPAR)
    // A line behind a network device server:
    Refused,       // the server refused the connection (ECONNREFUSED)
    NoRoute,       // no route to the server (EHOSTUNREACH, ENETUNREACH)
    TimedOut,      // the server did not answer in time (connecting, or an acknowledgement)
    NameNotFound,  // the server's name does not resolve
    NoComPort,     // the server does not offer control of its serial port
    ParityRefused, // the server would not set mark or space parity
    SpeedRefused,  // the server would not set the speed
    Flooded,       // the server sent more than any real one does (a flood, an endless command)
    ServerClosed,  // the server ended the connection: it serves another client, or was taken over by one
    // Any line:
    StrayBytes, // bytes that no request asked for: a reply followed by more, or a flood
    Other,      // anything else: the failed operation's own words apply
};

// The kind of failure a system error number stands for.
LineFailure lineFailureForErrno(int err);

// The kind of failure a Win32 error code (GetLastError) stands for. On
// Windows a COM port that another program holds is refused with "access
// denied" (ERROR_ACCESS_DENIED), so when opening that code means Busy. A
// USB adapter pulled out makes the calls on its open port fail with
// ERROR_GEN_FAILURE, ERROR_BAD_COMMAND, ERROR_OPERATION_ABORTED,
// ERROR_DEVICE_REMOVED or, with some drivers, ERROR_ACCESS_DENIED: on a
// port that is open (portOpen) nobody else can hold it, and access denied
// means the device is gone. A device that is no serial port refuses the
// comm calls with ERROR_INVALID_FUNCTION or ERROR_NOT_SUPPORTED.
LineFailure lineFailureForWin32Error(unsigned long code, bool portOpen = false);

// The Czech words for a kind of failure; empty for None and Other, which have
// no words of their own.
std::string lineFailureWords(LineFailure failure);

// The one wording of a line error:
//
//     port COM3: zařízení bylo odpojeno nebo se přerušilo spojení (podrobnosti: poll: hang-up)
//
// The cause is the failure's words, or the operation's words ("nelze
// otevřít") when the failure has none; the system's own text, usually
// English, follows only as a detail, and is left out when empty.
std::string lineErrorText(const std::string& portName, LineFailure failure, const std::string& operation,
                          const std::string& detail);
