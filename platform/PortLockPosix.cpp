#include "platform/PortLock.h"

#include "platform/PrintableText.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

thread_local PortLockHooks hooks;

// No program writes a lock file longer than its number and a few words.
constexpr off_t largestLock = 1024;
// How long a taker waits for another that judges a lock in the same folder
// (which takes a moment), before it gives up.
constexpr auto folderWaitLimit = std::chrono::seconds(10);

class LockFile : public PortLock {
public:
    LockFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~LockFile() override
    {
        // Removed only while it is still this lock's file.
        struct stat own {
        }, now{};
        if (::fstat(fd_, &own) == 0 && ::lstat(path_.c_str(), &now) == 0 && own.st_ino == now.st_ino
            && own.st_dev == now.st_dev)
            ::unlink(path_.c_str());
        ::close(fd_);
    }

private:
    std::string path_;
    int fd_;
};

std::string shown(const std::string& text)
{
    return printableText(text);
}

std::string systemText(int err)
{
    return std::strerror(err);
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writable(const std::string& folder)
{
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// The lock folder: the one given, or the first of the usual ones that this
// user may write in. When there is none, the first that is there (which
// this user may not write in), or, when none is, empty.
std::string lockFolder(const std::string& given, std::string& missing)
{
    const std::vector<std::string> folders = given.empty() ? std::vector<std::string>{"/run/lock", "/var/lock"}
                                                           : std::vector<std::string>{given};
    for (const std::string& folder : folders)
        if (isFolder(folder) && writable(folder))
            return folder;
    for (const std::string& folder : folders)
        if (isFolder(folder))
            return folder;
    missing = folders.front();
    return {};
}

// What a lock that is none means for the user: another program may send at
// the same time, and as root not even the port's exclusive open keeps this
// one off a port that another program has open.
std::string unlockedWarning(const std::string& why)
{
    std::string text = "port není zamčen, " + why + ": jiný sériový program může na sběrnici vysílat zároveň";
    if (::geteuid() == 0)
        text += "; program běží jako root, a tak port otevře, i když ho jiný program právě používá";
    return text;
}

std::string missingFolderWarning(const std::string& folder)
{
    return unlockedWarning("složka zámků " + shown(folder) + " neexistuje (správce systému ji může vytvořit)");
}

std::string readOnlyWarning(const std::string& folder, int err)
{
    return unlockedWarning("do složky zámků " + shown(folder) + " nelze zapisovat (podrobnosti: " + systemText(err)
                           + ")");
}

bool refusedByFolder(int err)
{
    return err == EACCES || err == EPERM || err == EROFS;
}

// What to do when the lock file cannot be written.
std::string adviceFor(int err, const std::string& folder)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "ve složce " + shown(folder) + " není místo (nebo to nedovolí limit): uvolněte ho a zkuste to znovu";
    case EIO:
        return "systém souborů hlásí chybu zařízení: zkontrolujte ho (správce systému) a zkuste to znovu";
    default:
        return "zkontrolujte složku " + shown(folder) + " (správce systému) a zkuste to znovu";
    }
}

std::string cannotMake(const std::string& path, const std::string& folder, const std::string& step, int err)
{
    return "zámek portu " + shown(path) + " nelze vytvořit, " + step + " selhal; " + adviceFor(err, folder)
         + " (podrobnosti: " + systemText(err) + ")";
}

// The process number in a lock file: ASCII digits, with blanks around them
// (HDB UUCP: ten of them and a new line), or, from old programs, a binary
// int in host order. Four bytes are binary only when they are not all
// printable: a binary process number always holds a zero byte (no PID is
// that large), ASCII text never does. 0 when there is none.
long ownerOf(const char* text, size_t n)
{
    if (n == sizeof(int)) {
        bool printable = true;
        for (size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            printable = printable && ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t');
        }
        if (!printable) {
            int pid = 0;
            std::memcpy(&pid, text, sizeof pid);
            return pid > 0 ? pid : 0;
        }
    }
    size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long pid = 0;
    size_t digits = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9' && pid <= INT_MAX; ++i, ++digits)
        pid = pid * 10 + (text[i] - '0');
    const bool ends = i == n || text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
    return digits > 0 && ends && pid > 0 && pid <= INT_MAX ? pid : 0;
}

bool running(long pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::string programOf(long pid)
{
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char name[64] = {};
    const ssize_t n = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    std::string text(name, n > 0 ? size_t(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return shown(text);
}

// What stands where a lock file belongs and is none, in words.
std::string whatIsThere(const std::string& path, const struct stat& st)
{
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX] = {};
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        const std::string to = n > 0 ? " na " + shown(std::string(target, size_t(n))) : std::string();
        struct stat pointed {};
        return ::stat(path.c_str(), &pointed) == 0 ? "odkaz" + to : "odkaz, který nikam nevede (" + to.substr(1) + ")";
    }
    if (S_ISDIR(st.st_mode))
        return "složka";
    if (S_ISFIFO(st.st_mode))
        return "pojmenovaná roura (FIFO)";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "soubor zařízení";
    if (S_ISSOCK(st.st_mode))
        return "socket";
    if (S_ISREG(st.st_mode))
        return "soubor o " + std::to_string(st.st_size) + " bajtech, větší než kterýkoli zámek";
    return "neznámý druh souboru";
}

std::string notALock(const std::string& path, const struct stat& st)
{
    return "místo souboru zámku portu " + shown(path) + " je " + whatIsThere(path, st)
         + ": port tím nikdo nedrží, ale zámek nelze vzít; odstraňte to (správce systému) a zkuste to znovu";
}

// The lock on the lock folder that copies of this program take while they
// judge a lock and remove it when stale. Held until destroyed; none when the
// folder cannot be opened (then the re-check before removing is all).
class FolderGuard {
public:
    explicit FolderGuard(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderGuard()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

    // False when another holds the folder longer than anyone judging a lock.
    bool take()
    {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (hooks.folderBusy)
            hooks.folderBusy();
        const auto until = std::chrono::steady_clock::now() + folderWaitLimit;
        while (std::chrono::steady_clock::now() < until) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return true; // a folder that cannot be locked: the re-check alone
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    int fd_;
};

// The making of the lock file: its descriptor, or why it failed.
struct Made {
    int fd = -1;
    int err = 0;
    std::string step; // what failed, in words
};

// A lock file made whole under a name of its own, then linked to the lock's
// name: others never see it without its number, and the link fails when the
// lock exists.
Made makeLock(const std::string& path, const std::string& folder)
{
    char temp[PATH_MAX];
    std::snprintf(temp, sizeof temp, "%s/LTMP.%d.XXXXXX", folder.c_str(), static_cast<int>(::getpid()));
    const int fd = ::mkostemp(temp, O_CLOEXEC);
    if (fd < 0)
        return {-1, errno, "vytvoření souboru ve složce " + shown(folder)};
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    Made made;
    errno = 0;
    if (::fchmod(fd, 0644) != 0) {
        made = {-1, errno, "nastavení práv souboru ve složce " + shown(folder)};
    } else if (const ssize_t written = ::write(fd, text, size_t(n)); written != n) {
        made = {-1, written < 0 ? errno : ENOSPC, "zápis do souboru ve složce " + shown(folder)};
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        made = {-1, errno, "zamčení souboru ve složce " + shown(folder)};
    } else if (::link(temp, path.c_str()) != 0) {
        made = {-1, errno, "propojení souboru se jménem zámku"};
    } else {
        made.fd = fd;
    }
    ::unlink(temp);
    if (made.fd < 0)
        ::close(fd);
    return made;
}

// What was found under the lock's name.
enum class Found { Gone, Held, Stale, NotALock };

struct Judged {
    Found found = Found::Gone;
    struct stat seen {};
    long pid = 0;
};

Judged judge(const std::string& path, PortLockStatus& status)
{
    Judged j;
    if (::lstat(path.c_str(), &j.seen) != 0)
        return j; // gone meanwhile: try again
    if (!S_ISREG(j.seen.st_mode) || j.seen.st_size > largestLock) {
        status.problem = notALock(path, j.seen);
        j.found = Found::NotALock;
        return j;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Replaced meanwhile, or someone's lock that this user may not
        // read: try again, or take it for held.
        if (errno == ENOENT || errno == ELOOP)
            return j;
        status.holder = shown(path);
        j.found = Found::Held;
        return j;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != j.seen.st_ino
        || opened.st_dev != j.seen.st_dev) {
        ::close(fd);
        return j;
    }
    char text[largestLock + 1] = {};
    const ssize_t n = ::pread(fd, text, size_t(largestLock), 0);
    j.pid = n > 0 ? ownerOf(text, size_t(n)) : 0;
    // A lock file of this program stays locked while its owner holds it,
    // also when the owner is this very process.
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    const bool mine = j.pid == static_cast<long>(::getpid());
    if (!locked && (mine || !running(j.pid))) {
        j.found = Found::Stale;
        return j;
    }
    const std::string program = running(j.pid) ? programOf(j.pid) : std::string();
    status.holder = (program.empty() ? std::string() : program + ", ")
                  + (j.pid > 0 ? "PID " + std::to_string(j.pid) + ", " : "") + shown(path);
    j.found = Found::Held;
    return j;
}

} // namespace

void setPortLockHooks(PortLockHooks given)
{
    hooks = std::move(given);
}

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

std::unique_ptr<PortLock> lockSerialDevice(const std::string& device, PortLockStatus& status,
                                           const std::string& lockDir)
{
    status = {};
    std::string missing;
    const std::string folder = lockFolder(lockDir, missing);
    if (folder.empty()) {
        status.warning = missingFolderWarning(missing);
        return std::make_unique<PortLock>();
    }
    const std::string path = folder + "/" + lockFileName(device);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const Made made = makeLock(path, folder);
        if (made.fd >= 0)
            return std::make_unique<LockFile>(path, made.fd);
        if (made.err != EEXIST) {
            if (refusedByFolder(made.err)) {
                status.warning = readOnlyWarning(folder, made.err);
                return std::make_unique<PortLock>();
            }
            status.problem = cannotMake(path, folder, made.step, made.err);
            return nullptr;
        }

        // Someone's lock, judged and, when stale, removed while no other copy
        // of this program judges one in this folder: what one removes is then
        // never another's fresh lock.
        FolderGuard guard(folder);
        if (!guard.take()) {
            status.problem = "složku zámků " + shown(folder)
                           + " drží zamčenou jiný program déle, než trvá posouzení zámku; zkuste to znovu";
            return nullptr;
        }
        const Judged judged = judge(path, status);
        if (judged.found == Found::Held || judged.found == Found::NotALock)
            return nullptr;
        if (judged.found == Found::Stale) {
            // Removed only while it is still the file that was judged.
            struct stat now {};
            if (::lstat(path.c_str(), &now) == 0 && now.st_ino == judged.seen.st_ino
                && now.st_dev == judged.seen.st_dev) {
                if (hooks.staleJudged)
                    hooks.staleJudged();
                ::unlink(path.c_str());
            }
        }
    }
    status.holder = shown(path);
    return nullptr;
}
