#include "bus/PosixSerial.h"

#include "platform/WriteAll.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

struct DeviceFamily {
    const char* prefix; // device name without "/dev/"
    int firstCom;       // COM number of device 0
    int count;          // devices 0 .. count - 1 are mapped
};

// The COM rule; the ranges do not overlap and are in ascending COM order.
const DeviceFamily families[] = {
    {"ttyS", 1, 20},
    {"ttyUSB", 21, 30},
    {"ttyACM", 51, 30},
};

// A plain decimal number without sign or leading zeros, at most 3 digits;
// -1 otherwise.
int plainNumber(const std::string& digits)
{
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool speedFor(int32_t baud, speed_t& speed)
{
    static const std::pair<int32_t, speed_t> speeds[] = {
        {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    };
    for (const auto& [b, s] : speeds) {
        if (b == baud) {
            speed = s;
            return true;
        }
    }
    return false;
}

// Slaves of Unix 98 pseudo-terminals have the character majors 136 to 143.
bool isPtySlave(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

} // namespace

int comNumberForDevice(const std::string& deviceName)
{
    std::string name = deviceName;
    if (name.compare(0, 5, "/dev/") == 0)
        name.erase(0, 5);
    for (const DeviceFamily& f : families) {
        const size_t len = std::strlen(f.prefix);
        if (name.size() <= len || name.compare(0, len, f.prefix) != 0)
            continue;
        const int n = plainNumber(name.substr(len));
        if (n >= 0 && n < f.count)
            return f.firstCom + n;
    }
    return -1;
}

std::string deviceForComNumber(int com)
{
    for (const DeviceFamily& f : families)
        if (com >= f.firstCom && com < f.firstCom + f.count)
            return "/dev/" + std::string(f.prefix) + std::to_string(com - f.firstCom);
    return {};
}

std::string deviceForComName(const std::string& comName)
{
    const int com = comPortNumber(comName);
    return com < 0 ? std::string() : deviceForComNumber(com);
}

std::string comListForDevices(const std::vector<std::string>& deviceNames)
{
    std::vector<std::string> names;
    for (const std::string& name : deviceNames) {
        const int com = comNumberForDevice(name);
        if (com > 0)
            names.push_back("COM" + std::to_string(com));
    }
    return comListForNames(names);
}

PosixSerialLine::PosixSerialLine(NameMapper mapper) : mapper_(std::move(mapper)) {}

PosixSerialLine::~PosixSerialLine()
{
    close();
}

bool PosixSerialLine::openPort(const PortName& port)
{
    close();
    path_ = mapper_ && !port.isNetwork() ? mapper_(port.text()) : std::string();
    if (path_.empty())
        return fail("no device for " + port.text(), LineFailure::Missing);

    // Non-blocking, so that the open does not wait for a carrier; every wait
    // afterwards goes through poll.
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failErrno("open " + path_, errno);

    auto abandon = [this, fd](const std::string& operation) {
        const int err = errno;
        ::close(fd);
        return failErrno(operation + " " + path_, err);
    };

    if (::ioctl(fd, TIOCEXCL) != 0)
        return abandon("TIOCEXCL");

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return abandon("tcgetattr");
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return abandon("tcsetattr");

    // A line without modem control (a pty, some USB adapters) refuses the
    // request; that is no reason to refuse the port.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return abandon("TIOCMBIS");

    // Whatever came in before the open is not a reply to anything we send.
    pty_ = isPtySlave(fd);
    if (::tcflush(fd, flushQueues()) != 0)
        return abandon("tcflush");

    fd_ = fd;
    return true;
}

LineCheck checkLineSettings(const termios& now, speed_t speed, Parity parity, bool pty)
{
    // A driver without mark and space parity drops CMSPAR without a word and
    // would send odd or even parity instead, which no unit takes for an
    // address byte.
    if (!(now.c_cflag & CMSPAR))
        return LineCheck::NoMarkSpace;
    const bool taken = ::cfgetospeed(&now) == speed && ::cfgetispeed(&now) == speed && (now.c_cflag & CSIZE) == CS8
                    && !(now.c_cflag & CSTOPB) && bool(now.c_cflag & PARODD) == (parity == Parity::Mark)
                    && (pty || (now.c_cflag & PARENB));
    return taken ? LineCheck::Taken : LineCheck::NotTaken;
}

bool PosixSerialLine::configure(int32_t baud, Parity parity)
{
    if (fd_ < 0)
        return fail("configure: port not open");
    speed_t speed = B0;
    if (!speedFor(baud, speed))
        return fail("configure: unsupported speed " + std::to_string(baud));

    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return failErrno("tcgetattr", errno);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD | PARENB | CMSPAR;
    if (parity == Parity::Mark)
        tio.c_cflag |= PARODD;
    // Bytes are taken as they come: replies arrive with space parity, which
    // reads as a parity error while mark parity is set.
    tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | IGNPAR | ISTRIP | IXON | IXOFF | IXANY);
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return failErrno("cfsetspeed", errno);
    const bool setOk = ::tcsetattr(fd_, TCSANOW, &tio) == 0;
    const int setError = errno;

    // What counts is what the line has now. The C library reports EINVAL
    // when the driver quietly changed a flag it was given, and a pty always
    // clears PARENB, so that report comes even where all is well.
    termios now{};
    if (::tcgetattr(fd_, &now) != 0)
        return failErrno("tcgetattr", errno);
    switch (checkLineSettings(now, speed, parity, pty_)) {
    case LineCheck::Taken:
        break;
    case LineCheck::NoMarkSpace:
        return fail("configure: the driver of " + path_ + " dropped CMSPAR", LineFailure::NoMarkSpace);
    case LineCheck::NotTaken:
        return setOk ? fail("configure: the line did not take the settings") : failErrno("tcsetattr", setError);
    }
    baud_ = baud;
    parity_ = parity;
    return true;
}

bool PosixSerialLine::send(uint8_t byte)
{
    if (fd_ < 0)
        return fail("write: port not open");
    WriteWait wait;
    wait.limitMs = sendLimitMs;
    wait.sliceMs = sendLimitMs;
    const int err = writeAll(fd_, &byte, 1, wait);
    if (err == ETIMEDOUT)
        return fail("write: no room in the output buffer for " + std::to_string(sendLimitMs) + " ms");
    if (err != 0)
        return failErrno("write", err);
    // The port may be closed or set to the other parity right after this
    // returns, so the byte must be out of the UART first.
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR)
            return failErrno("tcdrain", errno);
    }
    // Some USB adapters report the output drained while the last byte is
    // still in the chip's own buffer. A mark-parity byte is followed at once
    // by a close and a change to space parity, so give it one more character
    // time on the wire (4.6 ms at 2400 Bd).
    if (parity_ == Parity::Mark && !pty_ && baud_ > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(11'000'000 / baud_ + 1));
    return true;
}

SerialBackend::Wait PosixSerialLine::waitByte(uint8_t& byte, int maxMs)
{
    if (fd_ < 0) {
        fail("read: port not open");
        return Wait::Failed;
    }
    const int64_t deadline = steadyClockMs() + std::max(0, maxMs);
    for (;;) {
        const int64_t left = std::max<int64_t>(0, deadline - steadyClockMs());
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            failErrno("poll", errno);
            return Wait::Failed;
        }
        if (r == 0)
            return Wait::Nothing;
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(fd_, &byte, 1);
            if (n == 1)
                return Wait::Byte;
            if (n == 0) {
                fail("read: hang-up", LineFailure::Unplugged);
                return Wait::Failed;
            }
            if (errno != EAGAIN && errno != EINTR) {
                failErrno("read", errno);
                return Wait::Failed;
            }
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            fail("poll: hang-up", LineFailure::Unplugged);
            return Wait::Failed;
        }
        if (steadyClockMs() >= deadline)
            return Wait::Nothing;
    }
}

bool PosixSerialLine::purge()
{
    if (fd_ < 0)
        return fail("tcflush: port not open");
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0)
        purged_ += static_cast<uint64_t>(waiting);
    if (::tcflush(fd_, flushQueues()) != 0)
        return failErrno("tcflush", errno);
    return true;
}

void PosixSerialLine::close()
{
    if (fd_ < 0)
        return;
    // Each step may fail on a line that is already gone; the descriptor is
    // closed in any case.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &lines);
    ::tcflush(fd_, flushQueues());
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

int PosixSerialLine::flushQueues() const
{
    // A pty has no output queue of its own: a written byte is already on
    // its way into the master's input, and flushing output reaches over and
    // drops it there, however long ago it was drained. The address byte,
    // sent just before the port is closed, would be lost that way.
    return pty_ ? TCIFLUSH : TCIOFLUSH;
}

PosixPortSystem::PosixPortSystem() : mapper_(deviceForComName), lister_(&PosixPortSystem::systemPortList) {}

PosixPortSystem::PosixPortSystem(PosixSerialLine::NameMapper mapper, Lister lister)
    : mapper_(std::move(mapper)), lister_(std::move(lister))
{
}

std::string PosixPortSystem::portList()
{
    return lister_ ? lister_() : std::string();
}

std::unique_ptr<SerialBackend> PosixPortSystem::newLine()
{
    return std::make_unique<PosixSerialLine>(mapper_);
}

PortSystem::Device PosixPortSystem::describe(const std::string& portName)
{
    Device device;
    device.path = mapper_ ? mapper_(portName) : std::string();
    if (device.path.empty())
        return device;

    struct stat st {};
    if (::stat(device.path.c_str(), &st) == 0) {
        std::vector<char> buffer(4096);
        group g{};
        group* found = nullptr;
        if (::getgrgid_r(st.st_gid, &g, buffer.data(), buffer.size(), &found) == 0 && found)
            device.group = found->gr_name;
    }

    // The stable name udev gives a USB adapter tells which one it is.
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    const QString target = QFileInfo(QString::fromStdString(device.path)).canonicalFilePath();
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (!target.isEmpty() && link.canonicalFilePath() == target) {
            device.adapter = link.fileName().toStdString();
            return device;
        }
    }
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.systemLocation().toStdString() != device.path)
            continue;
        QStringList words;
        for (const QString& word : {info.manufacturer(), info.description()})
            if (!word.isEmpty() && !words.contains(word))
                words << word;
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            words << QStringLiteral("%1:%2")
                         .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                         .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        device.adapter = words.join(QLatin1Char(' ')).toStdString();
    }
    return device;
}

std::unique_ptr<PortLock> PosixPortSystem::lock(const std::string& portName, PortLockStatus& status)
{
    const std::string path = mapper_ ? mapper_(portName) : std::string();
    // A name with no device fails at the open, as missing.
    if (path.empty()) {
        status = {};
        return std::make_unique<PortLock>();
    }
    return lockSerialDevice(path, status, lockFolder_);
}

std::string PosixPortSystem::systemPortList()
{
    // Qt lists only devices with a driver behind them (no unused ttyS
    // placeholders); names are given without "/dev/".
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.push_back(info.portName().toStdString());
    return comListForDevices(names);
}
