#include "bus/BusOperation.h"
#include "bus/PosixSerial.h"
#include "platform/PortLock.h"
#include "sim/PtySimulator.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// One program per bus: an operation holds the port's lock from its start to
// its end, across the close and open inside every exchange, and a second
// copy of the program (another process) is refused at its start with words
// that say the port is in use.

namespace {

const QString lockFolder = QStringLiteral("/run/lock");

struct SharedPty {
    TempWorkDir work;
    PtySimulator sim{{SimDevice::converter("BYX ", 12), SimDevice::unit(1, "VOQ ", 0x45, 1234, {0xDE})}};
    PosixPortSystem ports{[this](const std::string& name) { return name == "COM1" ? sim.slavePath() : std::string(); },
                          [] { return std::string("COM1"); }};

    QString lockFile() const
    {
        return lockFolder + QLatin1Char('/') + QString::fromStdString(lockFileName(sim.slavePath()));
    }

    // kavor-cli as another process on the same pty, named COM1 there too.
    QStringList cliArguments(const QStringList& args) const
    {
        return QStringList{QStringLiteral("COM1"), QString::fromStdString(sim.slavePath())} + args
             + QStringList{QStringLiteral("--port"), QStringLiteral("COM1"), QStringLiteral("--baud"),
                           QStringLiteral("19200")};
    }

    struct Run {
        int exit;
        QString err;
    };
    Run runCli(const QStringList& args) const
    {
        QProcess p;
        p.start(QStringLiteral(KAVOR_CLI_ON_TTY), cliArguments(args));
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

    // Waits, bounded, until the lock file is there or gone.
    bool waitForLock(bool there) const
    {
        for (int i = 0; i < 2000; ++i) {
            if (QFile::exists(lockFile()) == there)
                return true;
            QThread::msleep(5);
        }
        return false;
    }
};

TEST(CliLock, ASecondCopyIsRefusedWhileTheFirstScans)
{
    SharedPty pty;
    ASSERT_TRUE(QFileInfo(lockFolder).isWritable());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The first copy scans addresses 2 to 4, where nobody answers: it
        // holds the line for seconds.
        QProcess first;
        first.start(QStringLiteral(KAVOR_CLI_ON_TTY),
                    pty.cliArguments({QStringLiteral("scan"), QStringLiteral("--to"), QStringLiteral("4")}));
        ASSERT_TRUE(first.waitForStarted());
        ASSERT_TRUE(pty.waitForLock(true));
        const SharedPty::Run second = pty.runCli({QStringLiteral("read"), QStringLiteral("1")});
        EXPECT_EQ(second.exit, 3) << second.err.toStdString();
        EXPECT_TRUE(second.err.contains(QStringLiteral("zařízení používá jiný program"))) << second.err.toStdString();
        EXPECT_TRUE(second.err.contains(QStringLiteral("cli-on-tty"))) << second.err.toStdString();
        ASSERT_TRUE(first.waitForFinished(60000));
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        EXPECT_FALSE(QFile::exists(pty.lockFile()));
    }
}

TEST(CliLock, TheWindowsOperationAndKavorCliKeepEachOtherOff)
{
    SharedPty pty;
    BusLink link(pty.ports);
    link.setPortName("COM1");
    link.baudRate = 19200;
    {
        // An operation of the window holds the port between its exchanges.
        BusOperation operation(link);
        ASSERT_TRUE(operation.open()) << operation.openFailure();
        ASSERT_EQ(link.identify(1).outcome, BusReply::Outcome::Valid);
        const SharedPty::Run cli = pty.runCli({QStringLiteral("read"), QStringLiteral("1")});
        EXPECT_EQ(cli.exit, 3) << cli.err.toStdString();
        EXPECT_TRUE(cli.err.contains(QStringLiteral("zařízení používá jiný program"))) << cli.err.toStdString();
        ASSERT_EQ(link.identify(1).outcome, BusReply::Outcome::Valid);
    }
    EXPECT_EQ(pty.runCli({QStringLiteral("read"), QStringLiteral("1")}).exit, 0);

    // And the window, started while kavor-cli scans, is refused at its start.
    QProcess scan;
    scan.start(QStringLiteral(KAVOR_CLI_ON_TTY),
               pty.cliArguments({QStringLiteral("scan"), QStringLiteral("--to"), QStringLiteral("3")}));
    ASSERT_TRUE(scan.waitForStarted());
    ASSERT_TRUE(pty.waitForLock(true));
    {
        BusOperation operation(link);
        EXPECT_FALSE(operation.open());
        EXPECT_NE(operation.openFailure().find("zařízení používá jiný program"), std::string::npos)
            << operation.openFailure();
    }
    ASSERT_TRUE(scan.waitForFinished(60000));
    EXPECT_EQ(scan.exitCode(), 0);
}

// A FIFO, or a link to one, planted under the port's lock name in the
// lock folder that every user may write in: kavor-cli and the window's
// operation are refused at once, with what is there and what to do, and
// never wait on it; nothing is removed.
TEST(CliLock, APlantedFifoAsTheLockIsRefusedWithoutHanging)
{
    SharedPty pty;
    ASSERT_TRUE(QFileInfo(lockFolder).isWritable());
    QTemporaryDir fifoFolder;
    const QString fifo = QDir(fifoFolder.path()).filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0666), 0);
    struct Plant {
        const char* name;
        bool link;
        const char* words;
    };
    for (const Plant& plant :
         {Plant{"a FIFO", false, "pojmenovaná roura (FIFO)"}, Plant{"a link to a FIFO", true, "odkaz na "}}) {
        SCOPED_TRACE(plant.name);
        const QByteArray lock = pty.lockFile().toLocal8Bit();
        // Whatever happens, the folder that others use is left clean.
        const std::unique_ptr<const char, void (*)(const char*)> removed(lock.constData(),
                                                                         [](const char* path) { ::unlink(path); });
        ASSERT_EQ(plant.link ? ::symlink(fifo.toLocal8Bit().constData(), lock.constData())
                             : ::mkfifo(lock.constData(), 0666),
                  0);
        const QString words = QStringLiteral("port COM1: místo souboru zámku portu %1 je %2")
                                  .arg(pty.lockFile(), QString::fromUtf8(plant.words));
        const SharedPty::Run cli = pty.runCli({QStringLiteral("read"), QStringLiteral("1")});
        EXPECT_EQ(cli.exit, 3) << cli.err.toStdString();
        EXPECT_TRUE(cli.err.contains(words)) << cli.err.toStdString();
        EXPECT_FALSE(cli.err.contains(QStringLiteral("zařízení používá jiný program"))) << cli.err.toStdString();

        BusLink link(pty.ports);
        link.setPortName("COM1");
        link.baudRate = 19200;
        {
            BusOperation operation(link);
            EXPECT_FALSE(operation.open());
            EXPECT_NE(operation.openFailure().find(words.toStdString()), std::string::npos) << operation.openFailure();
        }
        struct stat st {};
        ASSERT_EQ(::lstat(lock.constData(), &st), 0);
        EXPECT_TRUE(plant.link ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode));
    }
}

} // namespace
