#include "bus/Win32Serial.h"

#include "platform/Win32Text.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace {

HANDLE portHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

} // namespace

Win32SerialLine::Win32SerialLine() = default;

Win32SerialLine::~Win32SerialLine()
{
    close();
}

bool Win32SerialLine::failWin32(const std::string& operation, unsigned long code)
{
    return fail(operation + ": " + win32ErrorMessage(code), lineFailureForWin32Error(code, handle_ != nullptr));
}

bool Win32SerialLine::openPort(const PortName& port)
{
    close();
    baud_ = 0;
    readTimeoutMs_ = -1;
    unsentBytes_ = false;
    if (port.isNetwork()) {
        path_.clear();
        return fail("no device for " + port.text(), LineFailure::Missing);
    }
    // The device namespace reaches every COM number; a plain "COM10" does
    // not.
    path_ = "\\\\.\\" + port.text();
    const HANDLE h = ::CreateFileW(widen(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return failWin32("CreateFile " + path_, ::GetLastError());

    auto abandon = [this, h](const std::string& operation) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(h);
        return failWin32(operation + " " + path_, code);
    };

    // Only a comm device has a line state: anything else is no serial port.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb))
        return abandon("GetCommState");

    // A line without modem control (some USB adapters, a pty under Wine)
    // refuses these; that is no reason to refuse the port.
    ::EscapeCommFunction(h, SETDTR);
    ::EscapeCommFunction(h, SETRTS);

    // Whatever came in before the open is not a reply to anything we send.
    if (!::PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR))
        return abandon("PurgeComm");

    handle_ = h;
    if (!setReadTimeout(0)) {
        const std::string text = errorText();
        const LineFailure kind = failure();
        close();
        return fail(text, kind);
    }
    return true;
}

bool Win32SerialLine::configure(int32_t baud, Parity parity)
{
    if (!handle_)
        return fail("configure: port not open");
    if (baud <= 0)
        return fail("configure: unsupported speed " + std::to_string(baud));
    // Asking for what the line has already fails on some drivers, and the
    // parity the port would report cannot tell what it has: the line is set
    // once after the open and then on every change only.
    if (baud == baud_ && parity == parity_)
        return true;

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(portHandle(handle_), &dcb))
        return failWin32("GetCommState", ::GetLastError());
    // Every field the bus depends on is set here; only the driver's own
    // characters (XON, XOFF, error and end-of-file) are kept.
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.StopBits = ONESTOPBIT;
    dcb.Parity = parity == Parity::Mark ? MARKPARITY : SPACEPARITY;
    dcb.fBinary = TRUE;
    // Replies come with space parity, which is a parity error while mark
    // is set: received bytes are taken as they come.
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(portHandle(handle_), &dcb)) {
        // A line that refuses to be set to the parity it has already (a pty
        // under Wine does, also when only the speed changes, and the parity
        // it has after an open cannot be asked) takes it by way of the other
        // one. No byte is on its way meanwhile: every send has drained.
        const DWORD code = ::GetLastError();
        DCB other = dcb;
        other.Parity = dcb.Parity == MARKPARITY ? SPACEPARITY : MARKPARITY;
        if (!::SetCommState(portHandle(handle_), &other) || !::SetCommState(portHandle(handle_), &dcb)) {
            // What the line has now is not known: the next configure sets it.
            baud_ = 0;
            return failWin32("SetCommState", code);
        }
    }
    baud_ = baud;
    parity_ = parity;
    return true;
}

bool Win32SerialLine::setReadTimeout(int maxMs)
{
    maxMs = maxMs < 0 ? 0 : maxMs;
    if (maxMs == readTimeoutMs_)
        return true;
    COMMTIMEOUTS timeouts{};
    // ReadFile returns at once with a byte that is there; otherwise it waits
    // up to maxMs for the first one. With no time at all it only takes what
    // is there.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = maxMs > 0 ? MAXDWORD : 0;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(maxMs);
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = sendLimitMs;
    if (!::SetCommTimeouts(portHandle(handle_), &timeouts)) {
        readTimeoutMs_ = -1;
        return failWin32("SetCommTimeouts", ::GetLastError());
    }
    readTimeoutMs_ = maxMs;
    return true;
}

bool Win32SerialLine::send(uint8_t byte)
{
    if (!handle_)
        return fail("WriteFile: port not open");
    DWORD written = 0;
    if (!::WriteFile(portHandle(handle_), &byte, 1, &written, nullptr)) {
        unsentBytes_ = true;
        return failWin32("WriteFile", ::GetLastError());
    }
    if (written != 1) {
        unsentBytes_ = true;
        return fail("WriteFile: no room in the output buffer for " + std::to_string(sendLimitMs) + " ms");
    }
    // The port may be closed or set to the other parity right after this
    // returns, so the byte must be out of the UART first.
    if (!::FlushFileBuffers(portHandle(handle_)))
        return failWin32("FlushFileBuffers", ::GetLastError());
    // Some USB adapters report the output drained while the last byte is
    // still in the chip's own buffer. A mark-parity byte is followed at once
    // by a close and a change to space parity, so give it one more character
    // time on the wire (4.6 ms at 2400 Bd).
    if (parity_ == Parity::Mark && baud_ > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(11'000'000 / baud_ + 1));
    return true;
}

SerialBackend::Wait Win32SerialLine::waitByte(uint8_t& byte, int maxMs)
{
    if (!handle_) {
        fail("ReadFile: port not open");
        return Wait::Failed;
    }
    if (!setReadTimeout(maxMs))
        return Wait::Failed;
    DWORD got = 0;
    if (!::ReadFile(portHandle(handle_), &byte, 1, &got, nullptr)) {
        failWin32("ReadFile", ::GetLastError());
        return Wait::Failed;
    }
    return got == 1 ? Wait::Byte : Wait::Nothing;
}

bool Win32SerialLine::purge()
{
    if (!handle_)
        return fail("PurgeComm: port not open");
    // Every send waits until its byte is gone, so the output holds nothing
    // of ours unless a send failed. Clearing it otherwise is no help, and
    // harms where the output is no queue of its own: on a pty it reaches
    // over and drops bytes already sent.
    // What waits to be read is counted before it goes.
    COMSTAT status{};
    DWORD errors = 0;
    if (::ClearCommError(portHandle(handle_), &errors, &status))
        purged_ += status.cbInQue;
    DWORD what = PURGE_RXABORT | PURGE_RXCLEAR;
    if (unsentBytes_)
        what |= PURGE_TXABORT | PURGE_TXCLEAR;
    if (!::PurgeComm(portHandle(handle_), what))
        return failWin32("PurgeComm", ::GetLastError());
    unsentBytes_ = false;
    return true;
}

void Win32SerialLine::close()
{
    if (!handle_)
        return;
    // Each step may fail on a line that is already gone; the handle is
    // closed in any case, which drops whatever is pending.
    ::EscapeCommFunction(portHandle(handle_), CLRDTR);
    ::EscapeCommFunction(portHandle(handle_), CLRRTS);
    ::CloseHandle(portHandle(handle_));
    handle_ = nullptr;
}

std::vector<Win32PortSystem::Entry> Win32PortSystem::registryPorts()
{
    std::vector<Entry> entries;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return entries;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[64];
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LSTATUS r = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                          &dataBytes);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // The data need not end in a terminating zero.
        std::wstring com(data, dataBytes / sizeof(wchar_t));
        while (!com.empty() && com.back() == L'\0')
            com.pop_back();
        entries.push_back({narrow(std::wstring(name, nameLength)), narrow(com)});
    }
    ::RegCloseKey(key);
    return entries;
}

std::string Win32PortSystem::portList()
{
    std::vector<std::string> names;
    for (const Entry& entry : registryPorts())
        names.push_back(entry.com);
    return comListForNames(names);
}

std::unique_ptr<SerialBackend> Win32PortSystem::newLine()
{
    return std::make_unique<Win32SerialLine>();
}

PortSystem::Device Win32PortSystem::describe(const std::string& portName)
{
    Device device;
    if (comPortNumber(portName) < 0)
        return device;
    device.path = "\\\\.\\" + portName;
    for (const Entry& entry : registryPorts())
        if (entry.com == portName)
            device.adapter = entry.device;
    return device;
}
