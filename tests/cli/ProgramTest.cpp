#include <QProcess>
#include <gtest/gtest.h>

// kavor-cli as a user starts it: --version says its name and version and
// ends with 0, also after a command.

namespace {

TEST(KavorCliProgram, SaysItsVersion)
{
    for (const QStringList& arguments : {QStringList{"--version"}, QStringList{"scan", "--version"}}) {
        QProcess cli;
        cli.start(QStringLiteral(KAVOR_CLI_PROGRAM), arguments);
        ASSERT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 0);
        EXPECT_EQ(cli.readAllStandardOutput(), "kavor-cli " KAVOR_PROJECT_VERSION "\n");
        EXPECT_EQ(cli.readAllStandardError(), "");
    }
}

} // namespace
