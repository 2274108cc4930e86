#include "platform/PortLock.h"

#include "bus/BusLink.h"
#include "bus/PosixSerial.h"
#include "platform/PrintableText.h"
#include "sim/PtySimulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <mutex>
#include <ostream>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The UUCP lock file of a serial device: what serial programs on Linux
// honour, so that no two of them talk on one line at once. Everything here
// runs in a folder of the test's own, with holders that are child processes
// of the test.

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray asciiLock(long pid)
{
    return QByteArray::number(static_cast<qlonglong>(pid)).rightJustified(10, ' ') + "\n";
}

QByteArray binaryLock(long pid)
{
    const int value = static_cast<int>(pid);
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// A process number that no process can have: above the kernel's limit.
long neverRunning()
{
    long limit = 4194304; // the largest the kernel allows
    if (FILE* f = std::fopen("/proc/sys/kernel/pid_max", "r")) {
        if (std::fscanf(f, "%ld", &limit) != 1)
            limit = 4194304;
        std::fclose(f);
    }
    return limit + 1;
}

// A child process that runs until it is let go (its pipe closed), under a
// name of the test's choice.
class Holder {
public:
    explicit Holder(const char* name = nullptr)
    {
        int fds[2], ready[2];
        if (::pipe(fds) != 0 || ::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[1]);
            ::close(ready[0]);
            if (name)
                ::prctl(PR_SET_NAME, name, 0, 0, 0);
            char byte = 0;
            (void)!::write(ready[1], &byte, 1);
            // Until the test lets go: its end of the pipe closes.
            while (::read(fds[0], &byte, 1) != 0) {
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        ::close(ready[1]);
        // Running, under its name.
        char byte;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
        release_ = fds[1];
    }
    ~Holder() { letGo(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    pid_t pid() const { return pid_; }
    void letGo()
    {
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

// A running child whose process number, as a binary int, holds a byte that
// is an ASCII digit or a blank: what a reader that looks for digits takes
// for text. Process numbers are given out one after another, so among a few
// hundred children there is always one.
std::unique_ptr<Holder> holderWithDigitLikeByte()
{
    for (int i = 0; i < 5000; ++i) {
        auto holder = std::make_unique<Holder>();
        const QByteArray bytes = binaryLock(holder->pid());
        for (const char c : bytes)
            if ((c >= '0' && c <= '9') || c == ' ')
                return holder;
    }
    return nullptr;
}

TEST(PortLock, NamesTheLockAfterTheDevice)
{
    EXPECT_EQ(lockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(lockFileName("/dev/pts/3"), "LCK..pts_3");
}

TEST(PortLock, HoldsTheLockFileWithItsNumberAndLetsGo)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const QString file = dir.filePath(QStringLiteral("LCK..ttyUSB7"));
    PortLockStatus status;
    {
        const std::unique_ptr<PortLock> lock = lockSerialDevice("/dev/ttyUSB7", status, folder);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(status.warning.empty()) << status.warning;
        // Ten ASCII digits and a new line: the form other programs read.
        EXPECT_EQ(readAll(file), asciiLock(::getpid()));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("LCK..ttyUSB7")});

        // A second taker, also in this process, is refused and told who.
        EXPECT_FALSE(lockSerialDevice("/dev/ttyUSB7", status, folder));
        EXPECT_NE(status.holder.find("PID " + std::to_string(::getpid())), std::string::npos) << status.holder;
        EXPECT_NE(status.holder.find(file.toStdString()), std::string::npos) << status.holder;
        EXPECT_TRUE(status.problem.empty()) << status.problem;
    }
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(lockSerialDevice("/dev/ttyUSB7", status, folder));
}

// A lock file found in place, of a holder that runs or not, in every form
// that programs write.
struct FoundLock {
    const char* name;
    // Init: process 1, which always runs, in four printable bytes: read as
    // a binary int they would name no process.
    enum class Owner { Running, RunningDigitLike, Init, Gone, ThisProcess, Nobody } owner;
    bool binary;
    const char* text = nullptr; // the file as it is, for Init and Nobody
    bool held() const { return owner == Owner::Running || owner == Owner::RunningDigitLike || owner == Owner::Init; }
};

void PrintTo(const FoundLock& c, std::ostream* os)
{
    *os << c.name;
}

class PortLockFound : public ::testing::TestWithParam<FoundLock> {};

TEST_P(PortLockFound, IsHonouredWhileItsOwnerRunsAndTakenOverOtherwise)
{
    const FoundLock& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("LCK..ttyS4"));
    std::unique_ptr<Holder> holder;
    long pid = 0;
    switch (c.owner) {
    case FoundLock::Owner::Running:
        holder = std::make_unique<Holder>();
        pid = holder->pid();
        break;
    case FoundLock::Owner::RunningDigitLike:
        holder = holderWithDigitLikeByte();
        ASSERT_TRUE(holder);
        pid = holder->pid();
        break;
    case FoundLock::Owner::Init:
        pid = 1;
        break;
    case FoundLock::Owner::Gone:
        pid = neverRunning();
        break;
    case FoundLock::Owner::ThisProcess:
        // Left by an earlier process that had this number (after a reboot,
        // in a container): this one holds no lock, so it is stale.
        pid = ::getpid();
        break;
    case FoundLock::Owner::Nobody:
        break;
    }
    const QByteArray contents = c.text ? QByteArray(c.text) : c.binary ? binaryLock(pid) : asciiLock(pid);
    writeFile(file, contents);

    PortLockStatus status;
    const std::unique_ptr<PortLock> lock = lockSerialDevice("/dev/ttyS4", status, dir.path().toStdString());
    EXPECT_EQ(!lock, c.held()) << status.holder << status.problem;
    EXPECT_TRUE(status.problem.empty()) << status.problem;
    if (c.held()) {
        EXPECT_EQ(readAll(file), contents);
        EXPECT_NE(status.holder.find("PID " + std::to_string(pid) + ", "), std::string::npos) << status.holder;
    } else {
        EXPECT_EQ(readAll(file), asciiLock(::getpid()));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Contents, PortLockFound, ::testing::Values(
    FoundLock{"RunningAscii",               FoundLock::Owner::Running,          false},
    FoundLock{"RunningBinary",              FoundLock::Owner::Running,          true},
    FoundLock{"RunningBinaryWithDigitByte", FoundLock::Owner::RunningDigitLike, true},
    FoundLock{"InitInFourBytes",            FoundLock::Owner::Init,             false, "   1"},
    FoundLock{"InitInFourBytesWithNewLine", FoundLock::Owner::Init,             false, "  1\n"},
    FoundLock{"GoneAscii",                  FoundLock::Owner::Gone,             false},
    FoundLock{"GoneBinary",                 FoundLock::Owner::Gone,             true},
    FoundLock{"ThisProcessNotLocked",       FoundLock::Owner::ThisProcess,      false},
    FoundLock{"ThisProcessBinary",          FoundLock::Owner::ThisProcess,      true},
    FoundLock{"Empty",                      FoundLock::Owner::Nobody,           false, ""},
    FoundLock{"NoNumber",                   FoundLock::Owner::Nobody,           false, "\n"},
    FoundLock{"Words",                      FoundLock::Owner::Nobody,           false, "lock"}),
    [](const ::testing::TestParamInfo<FoundLock>& info) { return std::string(info.param.name); });
// clang-format on

TEST(PortLock, EscapesTheHoldersNameForTheTerminal)
{
    Holder holder("\x1b[2Jx\x07y");
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("LCK..ttyS4")), asciiLock(holder.pid()));
    PortLockStatus status;
    EXPECT_FALSE(lockSerialDevice("/dev/ttyS4", status, dir.path().toStdString()));
    EXPECT_EQ(status.holder.rfind("\\u001b[2Jx\\u0007y, PID " + std::to_string(holder.pid()) + ", ", 0), 0u)
        << status.holder;
    EXPECT_EQ(status.holder.find('\x1b'), std::string::npos);
}

// Something else than a lock file under the lock's name: nobody holds the
// port with it, and the taker says what is there and what to do; it never
// blocks on a FIFO, and never follows a link.
struct NotALock {
    const char* name;
    const char* words;
    std::function<void(const QString& path, const QString& folder)> plant;
};

void PrintTo(const NotALock& c, std::ostream* os)
{
    *os << c.name;
}

class PortLockNotALock : public ::testing::TestWithParam<NotALock> {};

TEST_P(PortLockNotALock, IsReportedWithWhatIsThereAndLeftAlone)
{
    const NotALock& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LCK..ttyS0"));
    c.plant(path, dir.path());
    struct stat before {};
    ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &before), 0);
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

    PortLockStatus status;
    EXPECT_FALSE(lockSerialDevice("/dev/ttyS0", status, dir.path().toStdString()));
    EXPECT_TRUE(status.holder.empty()) << status.holder;
    EXPECT_NE(status.problem.find("místo souboru zámku portu " + path.toStdString() + " je " + c.words),
              std::string::npos)
        << status.problem;
    EXPECT_NE(status.problem.find("odstraňte to"), std::string::npos) << status.problem;

    struct stat after {};
    ASSERT_EQ(::lstat(path.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), entries);
}

void makeFifo(const QString& path)
{
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0644), 0);
}

void makeLink(const QString& target, const QString& path)
{
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PortLockNotALock,
    ::testing::Values(
        NotALock{"Folder", "složka", [](const QString& path, const QString&) { ASSERT_TRUE(QDir().mkdir(path)); }},
        NotALock{"Fifo", "pojmenovaná roura (FIFO)", [](const QString& path, const QString&) { makeFifo(path); }},
        NotALock{"LinkToAFifo", "odkaz na ",
                 [](const QString& path, const QString& folder) {
                     makeFifo(folder + QStringLiteral("/fifo"));
                     makeLink(folder + QStringLiteral("/fifo"), path);
                 }},
        NotALock{
            "DanglingLink", "odkaz, který nikam nevede (na ",
            [](const QString& path, const QString& folder) { makeLink(folder + QStringLiteral("/nothing"), path); }},
        // A link to a lock of a process that is gone: taken over, it would
        // remove the file it points at, or write through it.
        NotALock{"LinkToAStaleLock", "odkaz na ",
                 [](const QString& path, const QString& folder) {
                     writeFile(folder + QStringLiteral("/text"), asciiLock(neverRunning()));
                     makeLink(folder + QStringLiteral("/text"), path);
                 }},
        NotALock{"HugeFile", "soubor o 1048576 bajtech",
                 [](const QString& path, const QString&) { writeFile(path, QByteArray(1 << 20, ' ')); }}),
    [](const ::testing::TestParamInfo<NotALock>& info) { return std::string(info.param.name); });

TEST(PortLock, ALinkIsNeitherFollowedNorRemoved)
{
    // The file a planted link points at stays as it was.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("text"));
    const QByteArray stale = asciiLock(neverRunning());
    writeFile(target, stale);
    makeLink(target, dir.filePath(QStringLiteral("LCK..ttyS0")));
    PortLockStatus status;
    EXPECT_FALSE(lockSerialDevice("/dev/ttyS0", status, dir.path().toStdString()));
    EXPECT_EQ(readAll(target), stale);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("LCK..ttyS0"))).isSymLink());
}

TEST(PortLock, WarnsWhenThereIsNoLockFolder)
{
    QTemporaryDir dir;
    const std::string folder = dir.filePath(QStringLiteral("none")).toStdString();
    PortLockStatus status;
    EXPECT_TRUE(lockSerialDevice("/dev/ttyS0", status, folder));
    EXPECT_TRUE(status.holder.empty() && status.problem.empty());
    EXPECT_EQ(status.warning.rfind("port není zamčen, složka zámků " + folder + " neexistuje", 0), 0u)
        << status.warning;
    EXPECT_NE(status.warning.find("jiný sériový program může na sběrnici vysílat zároveň"), std::string::npos);
    EXPECT_EQ(status.warning.find("root") != std::string::npos, ::geteuid() == 0) << status.warning;
}

// The taking of a lock in a child process, as an ordinary user (nobody,
// when the test runs as root): whether it got one, and what it was told.
std::string lockAsOrdinaryUser(const std::string& folder)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const uid_t nobody = 65534;
        std::string result;
        if (::getuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
                || ::setresuid(nobody, nobody, nobody) != 0)) {
            result = "cannot drop rights";
        } else {
            PortLockStatus status;
            const bool taken = lockSerialDevice("/dev/ttyS0", status, folder) != nullptr;
            result = (taken ? "taken|" : "refused|") + status.warning + "|" + status.problem + "|" + status.holder;
        }
        (void)!::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

TEST(PortLock, WarnsWhenTheLockFolderIsReadOnly)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0555), 0);
    const std::string folder = dir.path().toStdString();
    const std::string told = lockAsOrdinaryUser(folder);
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    EXPECT_EQ(told.rfind("taken|port není zamčen, do složky zámků " + folder + " nelze zapisovat", 0), 0u) << told;
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(PortLock, SaysWhatFailedWhenTheLockFileCannotBeWritten)
{
    // No byte may be written to any file: the lock file's write fails
    // (EFBIG), as it does on a full disk.
    QTemporaryDir dir;
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore = {};
    struct sigaction old = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    struct rlimit none = before;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    PortLockStatus status;
    const bool taken = lockSerialDevice("/dev/ttyS0", status, dir.path().toStdString()) != nullptr;
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(taken);
    EXPECT_TRUE(status.holder.empty()) << status.holder;
    const std::string path = dir.filePath(QStringLiteral("LCK..ttyS0")).toStdString();
    EXPECT_EQ(status.problem.rfind("zámek portu " + path + " nelze vytvořit, zápis do souboru ve složce", 0), 0u)
        << status.problem;
    EXPECT_NE(status.problem.find("není místo"), std::string::npos) << status.problem;
    EXPECT_NE(status.problem.find("(podrobnosti: " + std::string(std::strerror(EFBIG)) + ")"), std::string::npos)
        << status.problem;
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// Two copies meet a stale lock: the first has judged it and is about to
// remove it when the second comes. The second must not get the port as
// well, nor may the first remove the second's fresh lock.
TEST(PortLock, TwoTakersOfAStaleLockNeverBothGetIt)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const QString file = dir.filePath(QStringLiteral("LCK..ttyS5"));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        writeFile(file, asciiLock(neverRunning()));
        std::mutex m;
        std::condition_variable changed;
        bool secondGo = false, secondWaitsOrIsDone = false, firstDone = false;
        const auto signal = [&](bool& flag) {
            std::lock_guard<std::mutex> hold(m);
            flag = true;
            changed.notify_all();
        };
        const auto waitFor = [&](bool& flag) {
            std::unique_lock<std::mutex> hold(m);
            changed.wait(hold, [&] { return flag; });
        };
        std::unique_ptr<PortLock> first, second;
        PortLockStatus firstStatus, secondStatus;
        std::thread firstTaker([&] {
            // In the window between judging and removing, the second taker
            // has its go, and this one goes on only when it waits or is done.
            setPortLockHooks({[&] {
                                  signal(secondGo);
                                  waitFor(secondWaitsOrIsDone);
                              },
                              {}});
            first = lockSerialDevice("/dev/ttyS5", firstStatus, folder);
            setPortLockHooks({});
            signal(firstDone);
        });
        std::thread secondTaker([&] {
            waitFor(secondGo);
            // Found the folder locked: it tries again only once the first
            // is done, so that no wait of its own is timed.
            setPortLockHooks({{}, [&] {
                                  signal(secondWaitsOrIsDone);
                                  waitFor(firstDone);
                              }});
            second = lockSerialDevice("/dev/ttyS5", secondStatus, folder);
            setPortLockHooks({});
            signal(secondWaitsOrIsDone);
        });
        firstTaker.join();
        secondTaker.join();
        EXPECT_TRUE(first) << firstStatus.holder << firstStatus.problem;
        EXPECT_FALSE(second);
        EXPECT_NE(secondStatus.holder.find("PID " + std::to_string(::getpid())), std::string::npos)
            << secondStatus.holder << secondStatus.problem;
        EXPECT_EQ(readAll(file), asciiLock(::getpid()));
        first.reset();
        second.reset();
        EXPECT_FALSE(QFile::exists(file));
    }
}

// The same with two processes started together, as two copies of the
// program are, many times over: exactly one gets the port every time.
TEST(PortLock, TwoProcessesStartedTogetherAgainstAStaleLockOneGetsIt)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const QString file = dir.filePath(QStringLiteral("LCK..ttyS6"));
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        writeFile(file, asciiLock(neverRunning()));
        int start[2], told[2], end[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(told), 0);
        ASSERT_EQ(::pipe(end), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            child = ::fork();
            if (child == 0) {
                ::close(start[1]);
                ::close(told[0]);
                ::close(end[1]);
                char byte;
                // Both start when the test closes its end.
                (void)!::read(start[0], &byte, 1);
                PortLockStatus status;
                std::unique_ptr<PortLock> lock = lockSerialDevice("/dev/ttyS6", status, folder);
                const char answer = lock ? 'Y' : status.holder.empty() ? '?' : 'N';
                (void)!::write(told[1], &answer, 1);
                // The lock is held until the test has heard both.
                (void)!::read(end[0], &byte, 1);
                lock.reset();
                ::_exit(0);
            }
        }
        ::close(start[0]);
        ::close(told[1]);
        ::close(end[0]);
        ::close(start[1]);
        std::string answers;
        char answer;
        while (answers.size() < 2 && ::read(told[0], &answer, 1) == 1)
            answers += answer;
        ::close(end[1]);
        ::close(told[0]);
        for (const pid_t child : children)
            ::waitpid(child, nullptr, 0);
        std::sort(answers.begin(), answers.end());
        EXPECT_EQ(answers, "NY");
        EXPECT_FALSE(QFile::exists(file));
    }
}

// What the link makes of it, for both front ends: a lock that cannot be
// taken is no "busy" port, and a port without a lock is said in the traffic
// log and kept for the front end to say.
TEST(PortLockOnTheLink, SaysWhatIsWrongAndWarnsOfAPortWithoutALock)
{
    PtySimulator sim;
    QTemporaryDir dir;
    PosixPortSystem ports([&](const std::string&) { return sim.slavePath(); }, [] { return std::string(); });
    BusLink link(ports);
    link.setPortName("COM1");
    std::vector<TrafficEvent> notes;
    link.tap = [&](const TrafficEvent& e) {
        if (e.kind == TrafficEvent::Kind::Note)
            notes.push_back(e);
    };

    ports.setLockFolder(dir.path().toStdString());
    const QString lockPath = dir.filePath(QString::fromStdString(lockFileName(sim.slavePath())));
    ASSERT_TRUE(QDir().mkdir(lockPath));
    EXPECT_FALSE(link.OtevriPort());
    EXPECT_EQ(link.lastOpenFailure, LineFailure::Other);
    EXPECT_EQ(
        link.lastOpenError.rfind("port COM1: místo souboru zámku portu " + lockPath.toStdString() + " je složka", 0),
        0u)
        << link.lastOpenError;
    EXPECT_EQ(link.lastOpenError.find("jiný program"), std::string::npos) << link.lastOpenError;
    ASSERT_TRUE(QDir().rmdir(lockPath));

    ASSERT_TRUE(link.OtevriPort()) << link.lastOpenError;
    EXPECT_TRUE(link.lockWarning().empty());
    EXPECT_TRUE(notes.empty());
    link.ZavriPort();

    const std::string missing = dir.filePath(QStringLiteral("none")).toStdString();
    ports.setLockFolder(missing);
    ASSERT_TRUE(link.OtevriPort()) << link.lastOpenError;
    EXPECT_EQ(link.lockWarning().rfind("port COM1: port není zamčen, složka zámků " + missing, 0), 0u)
        << link.lockWarning();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().error, link.lockWarning());
    link.ZavriPort();
}

TEST(PrintableText, EscapesWhatCouldReachATerminalRaw)
{
    struct Case {
        const char* text;
        const char* printed;
    };
    // clang-format off
    const Case cases[] = {
        {"minicom",              "minicom"},
        {"žluťoučký kůň",        "žluťoučký kůň"},
        {"\x1b[2Jx",             "\\u001b[2Jx"},
        {"a\nb\tc\rd",           "a\\u000ab\\u0009c\\u000dd"},
        {"del\x7f",              "del\\u007f"},
        {"c1\xc2\x9b" "2J",      "c1\\u009b2J"},
        {"bad\xff\xc3",          "bad\\xff\\xc3"},
        {"overlong\xc0\xaf",     "overlong\\xc0\\xaf"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(printableText(c.text), c.printed) << c.text;
}

} // namespace
