#include <QProcess>
#include <gtest/gtest.h>

// kavor-config started with --version or --help, as a packaging tool or a
// user in a terminal does: it answers on standard output and ends with 0,
// without a display and without opening the window. With no display and no
// platform set, a window could not even start.

namespace {

QProcess* startWithoutDisplay(QProcess& program, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KAVOR_CONFIG_PROGRAM), arguments);
    return &program;
}

TEST(KavorConfigProgram, SaysItsVersionWithoutADisplay)
{
    QProcess program;
    startWithoutDisplay(program, {QStringLiteral("--version")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput(), "kavor-config " KAVOR_PROJECT_VERSION "\n");
    EXPECT_EQ(program.readAllStandardError(), "");
}

TEST(KavorConfigProgram, GivesItsHelpWithoutADisplay)
{
    for (const char* option : {"--help", "-h"}) {
        QProcess program;
        startWithoutDisplay(program, {QLatin1String(option)});
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0) << option;
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(QStringLiteral("Použití: kavor-config [--version | --help]\n")))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("kavor-cli"))) << out.toStdString();
    }
}

} // namespace
