#include "platform/PortLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// The UUCP lock file of a serial device: what serial programs on Linux
// honour, so that no two of them talk on one line at once.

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
    std::string holder;
    {
        const std::unique_ptr<PortLock> lock = lockSerialDevice("/dev/ttyUSB7", holder, folder);
        ASSERT_TRUE(lock);
        // Ten ASCII digits and a new line: the form other programs read.
        EXPECT_EQ(readAll(file), QByteArray::number(static_cast<int>(::getpid())).rightJustified(10, ' ') + "\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("LCK..ttyUSB7")});

        // A second taker, also in this process, is refused and told who.
        EXPECT_FALSE(lockSerialDevice("/dev/ttyUSB7", holder, folder));
        EXPECT_NE(holder.find("PID " + std::to_string(::getpid())), std::string::npos) << holder;
        EXPECT_NE(holder.find(file.toStdString()), std::string::npos) << holder;
    }
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(lockSerialDevice("/dev/ttyUSB7", holder, folder));
}

TEST(PortLock, HonoursAnotherProgramsLockAndTakesOverAStaleOne)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const QString file = dir.filePath(QStringLiteral("LCK..ttyS4"));
    std::string holder;

    struct Case {
        const char* name;
        QByteArray contents;
        bool held;
    };
    // The parent of this process runs; a process number above the kernel's
    // limit never does.
    const QByteArray running = QByteArray::number(static_cast<int>(::getppid())).rightJustified(10, ' ') + "\n";
    const QByteArray gone = QByteArray("  99999999\n");
    const Case cases[] = {
        {"a running program's lock", running, true},
        {"a lock whose program has ended", gone, false},
        {"a lock without a number", QByteArray("\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.contents);
        const std::unique_ptr<PortLock> lock = lockSerialDevice("/dev/ttyS4", holder, folder);
        EXPECT_EQ(!lock, c.held) << holder;
        if (c.held)
            EXPECT_EQ(readAll(file), c.contents);
        QFile::remove(file);
    }
}

} // namespace
