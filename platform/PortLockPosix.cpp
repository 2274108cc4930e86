#include "platform/PortLock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class LockFile : public PortLock {
public:
    LockFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~LockFile() override
    {
        ::unlink(path_.c_str());
        ::close(fd_);
    }

private:
    std::string path_;
    int fd_;
};

std::string lockFolder(const std::string& given)
{
    if (!given.empty())
        return given;
    for (const char* dir : {"/run/lock", "/var/lock"})
        if (::access(dir, W_OK | X_OK) == 0)
            return dir;
    return {};
}

// The process number in a lock file: ten ASCII digits (HDB UUCP), or, from
// old programs, a binary int. 0 when there is none.
long ownerOf(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    if (n == static_cast<ssize_t>(sizeof(int))) {
        bool digits = false;
        for (ssize_t i = 0; i < n; ++i)
            digits = digits || (text[i] >= '0' && text[i] <= '9') || text[i] == ' ';
        if (!digits) {
            int pid = 0;
            std::memcpy(&pid, text, sizeof pid);
            return pid;
        }
    }
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 && pid < INT_MAX ? pid : 0;
}

bool running(long pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::string programOf(long pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r");
    if (!f)
        return {};
    char name[64] = {};
    const bool read = std::fgets(name, sizeof name, f) != nullptr;
    std::fclose(f);
    std::string text = read ? name : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A lock file made whole under a name of its own, then linked to the lock's
// name: others never see it without its number, and the link fails when the
// lock exists.
int makeLock(const std::string& path, const std::string& folder)
{
    char temp[PATH_MAX];
    std::snprintf(temp, sizeof temp, "%s/LTMP.%d.XXXXXX", folder.c_str(), static_cast<int>(::getpid()));
    const int fd = ::mkostemp(temp, O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    const bool made = ::fchmod(fd, 0644) == 0 && ::write(fd, text, size_t(n)) == n
                   && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int linked = made ? ::link(temp, path.c_str()) : -1;
    const int err = errno;
    ::unlink(temp);
    if (linked != 0) {
        ::close(fd);
        errno = made ? err : EIO;
        return -1;
    }
    return fd;
}

} // namespace

std::string lockFileName(const std::string& devicePath)
{
    std::string name = devicePath;
    char real[PATH_MAX];
    if (::realpath(devicePath.c_str(), real))
        name = real;
    if (name.rfind("/dev/", 0) == 0)
        name = name.substr(5);
    else if (const size_t slash = name.rfind('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "LCK.." + name;
}

std::unique_ptr<PortLock> lockSerialDevice(const std::string& device, std::string& holder, const std::string& lockDir)
{
    holder.clear();
    const std::string folder = lockFolder(lockDir);
    if (folder.empty())
        return std::make_unique<PortLock>();
    const std::string path = folder + "/" + lockFileName(device);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (const int fd = makeLock(path, folder); fd >= 0)
            return std::make_unique<LockFile>(path, fd);
        if (errno != EEXIST)
            return errno == EACCES || errno == EROFS || errno == EPERM ? std::make_unique<PortLock>() : nullptr;

        // Someone's lock: held while its owner runs (and, for this program,
        // while its lock file is locked); stale otherwise.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue; // gone meanwhile: try again
        const long pid = ownerOf(fd);
        const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
        struct stat opened {
        }, now{};
        const bool same = ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &now) == 0 && opened.st_ino == now.st_ino
                       && opened.st_dev == now.st_dev;
        if (locked || running(pid)) {
            ::close(fd);
            const std::string program = running(pid) ? programOf(pid) : std::string();
            holder = (program.empty() ? std::string() : program + ", ")
                   + (pid > 0 ? "PID " + std::to_string(pid) + ", " : "") + path;
            return nullptr;
        }
        // Stale: removed only while it is still the file that was read.
        if (same)
            ::unlink(path.c_str());
        ::close(fd);
    }
    holder = path;
    return nullptr;
}
