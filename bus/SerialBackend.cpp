/*
 * Records a line's last failure as text plus kind, cleared only when a port is opened.
 */
#include "bus/SerialBackend.h"

#include <chrono>
#include <cstring>

int64_t steadyClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SerialBackend::open(const PortName& port)
{
    error_.clear();
    failure_ = LineFailure::None;
    return openPort(port);
}

bool SerialBackend::fail(const std::string& text, LineFailure kind)
{
    error_ = text;
    failure_ = kind;
    return false;
}

bool SerialBackend::failErrno(const std::string& operation, int err)
{
    // Text and kind both come from err, so a later change of errno cannot make them disagree.
    return fail(operation + ": " + std::strerror(err), lineFailureForErrno(err));
}
