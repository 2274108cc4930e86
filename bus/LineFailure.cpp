/*
 * Sorts system error numbers into the LineFailure kinds and turns those kinds into the Czech text
 * a user reads. The errno and Win32 mappings are two separate entries to the same set of kinds, so
 * the wording does not depend on which system reported the error. lineErrorText composes the final
 * message from lineFailureWords and falls back to the caller's own words where a kind has none.
 * Nothing here keeps state, so the functions may be called in any order.
 */
#include "bus/LineFailure.h"

#include <cerrno>

// The number must be saved by the caller straight after the failing call, since the mapping works
// on its argument and does not read errno itself.
LineFailure lineFailureForErrno(int err)
{
    switch (err) {
    case 0:
        return LineFailure::None;
    case EIO:
    case ENXIO:
        return LineFailure::Unplugged;
    case EACCES:
    case EPERM:
        return LineFailure::AccessDenied;
    case ENOENT:
    case ENODEV:
        return LineFailure::Missing;
    case EBUSY:
        return LineFailure::Busy;
    case ENOTTY:
        return LineFailure::NotSerial;
    // A connection that was already up and then broke counts as a lost line, just like a pulled
    // adapter. Failures to establish a connection have kinds of their own below.
    case ECONNRESET:
    case EPIPE:
        return LineFailure::Unplugged;
    case ECONNREFUSED:
        return LineFailure::Refused;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return LineFailure::NoRoute;
    case ETIMEDOUT:
        return LineFailure::TimedOut;
    // An unlisted number still counts as a failure. Other has no words, so lineErrorText then
    // shows the operation's words.
    default:
        return LineFailure::Other;
    }
}

LineFailure lineFailureForWin32Error(unsigned long code, bool portOpen)
{
    // The values of winerror.h, so that the mapping is the same, and tested,
    // on every system.
    switch (code) {
    case 0: // ERROR_SUCCESS
        return LineFailure::None;
    case 2:   // ERROR_FILE_NOT_FOUND
    case 3:   // ERROR_PATH_NOT_FOUND
    case 433: // ERROR_NO_SUCH_DEVICE
        return LineFailure::Missing;
    case 5: // ERROR_ACCESS_DENIED
        // The only code whose meaning depends on portOpen. Code 5 from opening gives Busy, while
        // the same 5 from a call on an open port gives Unplugged, so a caller with an open port
        // must pass true.
        return portOpen ? LineFailure::Unplugged : LineFailure::Busy;
    case 32:  // ERROR_SHARING_VIOLATION
    case 170: // ERROR_BUSY
        return LineFailure::Busy;
    case 21:   // ERROR_NOT_READY
    case 22:   // ERROR_BAD_COMMAND
    case 31:   // ERROR_GEN_FAILURE
    case 55:   // ERROR_DEV_NOT_EXIST: the device is no longer there
    case 995:  // ERROR_OPERATION_ABORTED
    case 1167: // ERROR_DEVICE_NOT_CONNECTED
    case 1617: // ERROR_DEVICE_REMOVED
        return LineFailure::Unplugged;
    case 1:  // ERROR_INVALID_FUNCTION
    case 50: // ERROR_NOT_SUPPORTED
        return LineFailure::NotSerial;
    case 1314: // ERROR_PRIVILEGE_NOT_HELD
        return LineFailure::AccessDenied;
    default:
        return LineFailure::Other;
    }
}

std::string lineFailureWords(LineFailure failure)
{
    switch (failure) {
    case LineFailure::Unplugged:
        return "zařízení bylo odpojeno nebo se přerušilo spojení";
    case LineFailure::AccessDenied:
        return "přístup k zařízení byl odepřen";
    case LineFailure::Missing:
        return "zařízení nebylo nalezeno";
    case LineFailure::Busy:
        return "zařízení používá jiný program";
    case LineFailure::NotSerial:
        return "zařízení není sériový port";
    case LineFailure::NoMarkSpace:
        return "sériový adaptér nepodporuje paritu mark/space";
    case LineFailure::Refused:
        return "síťový převodník odmítl spojení";
    case LineFailure::NoRoute:
        return "k síťovému převodníku nevede v síti žádná cesta";
    case LineFailure::TimedOut:
        return "síťový převodník neodpověděl včas";
    case LineFailure::NameNotFound:
        return "název síťového převodníku nebyl nalezen";
    case LineFailure::NoComPort:
        return "síťový převodník neumožňuje ovládat sériový port (RFC 2217)";
    case LineFailure::ParityRefused:
        return "síťový převodník odmítl nastavit paritu mark/space";
    case LineFailure::SpeedRefused:
        return "síťový převodník odmítl nastavit rychlost linky";
    case LineFailure::Flooded:
        return "síťový převodník zahltil spojení daty";
    case LineFailure::ServerClosed:
        return "síťový převodník ukončil spojení: jeho port nejspíš převzal jiný program, nebo se převodník vypíná";
    case LineFailure::StrayBytes:
        return "na lince přicházejí bajty, o které žádný požadavek nežádal; odpovědím nelze věřit";
    // Named instead of covered by a default, so that a compiler which checks enum switches can
    // point out a new kind that has no words yet.
    case LineFailure::None:
    case LineFailure::Other:
        break;
    }
    return {};
}

std::string lineErrorText(const std::string& portName, LineFailure failure, const std::string& operation,
                          const std::string& detail)
{
    // With Other, operation "nelze otevřít" and an empty detail, COM3 gives "port COM3: nelze
    // otevřít". An empty port name is shown as "?", which keeps the shape of the message.
    const std::string words = lineFailureWords(failure);
    std::string text = "port " + (portName.empty() ? std::string("?") : portName) + ": "
                     + (words.empty() ? operation : words);
    if (!detail.empty())
        text += " (podrobnosti: " + detail + ")";
    return text;
}
