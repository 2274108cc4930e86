#include "CliTestFixture.h"
#include "settings/StoredSettings.h"

#include <QFileInfo>
#include <QProcess>

#include <ostream>

// kavor-cli's bash completion (packaging/bash-completion/kavor-cli) in a
// real bash with bash-completion loaded, as bash calls it after Tab: the
// command line split into COMP_WORDS as bash splits it, the function called,
// COMPREPLY read. The kavor-cli it asks is the one just built, found on the
// PATH, in a working directory with a unit list and a network converter.

namespace {

const QString bashCompletion = QStringLiteral("/usr/share/bash-completion/bash_completion");

// The words bash gives a completion function for a command line with the
// cursor at its end: blanks separate words, and each run of ":" or "="
// (both in COMP_WORDBREAKS) is a word of its own; after a blank, the word
// being completed is empty.
QStringList completionWords(const QString& line)
{
    QStringList words;
    QString word;
    bool breakRun = false;
    for (const QChar c : line) {
        const bool isBreak = c == QLatin1Char(':') || c == QLatin1Char('=');
        if (c == QLatin1Char(' ') || (!word.isEmpty() && isBreak != breakRun)) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        }
        if (c != QLatin1Char(' ')) {
            word += c;
            breakRun = isBreak;
        }
    }
    words << word;
    return words;
}

QString quoted(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

struct CompletionCase {
    const char* name;
    QString line;
    QStringList offered;
};
void PrintTo(const CompletionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Completion : public CliTest, public testing::WithParamInterface<CompletionCase> {
protected:
    // COMPREPLY after Tab at the end of the line.
    QStringList complete(const QString& line)
    {
        const QStringList words = completionWords(line);
        QStringList quotedWords;
        for (const QString& w : words)
            quotedWords << quoted(w);
        const QString script = QStringLiteral(". %1 || exit 90\n"
                                              ". %2 || exit 91\n"
                                              "COMP_LINE=%3\n"
                                              "COMP_POINT=${#COMP_LINE}\n"
                                              "COMP_WORDS=(%4)\n"
                                              "COMP_CWORD=%5\n"
                                              "_kavor_cli\n"
                                              "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
                                   .arg(quoted(bashCompletion),
                                        quoted(QStringLiteral(KAVOR_SOURCE_DIR "/packaging/bash-completion/kavor-cli")),
                                        quoted(line), quotedWords.join(QLatin1Char(' ')))
                                   .arg(words.size() - 1);
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   QFileInfo(QStringLiteral(KAVOR_CLI_PROGRAM)).absolutePath() + QLatin1Char(':') + env.value("PATH"));
        bash.setProcessEnvironment(env);
        bash.setWorkingDirectory(work.path());
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"), script});
        EXPECT_TRUE(bash.waitForFinished(60000));
        EXPECT_EQ(bash.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
        return QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST(CompletionWords, AsBashSplitsThem)
{
    EXPECT_EQ(completionWords("kavor-cli "), QStringList({"kavor-cli", ""}));
    EXPECT_EQ(completionWords("kavor-cli --port rfc2217:"), QStringList({"kavor-cli", "--port", "rfc2217", ":"}));
    EXPECT_EQ(completionWords("kavor-cli --port rfc2217://h:2"),
              QStringList({"kavor-cli", "--port", "rfc2217", ":", "//h", ":", "2"}));
    EXPECT_EQ(completionWords("kavor-cli write 2 a=b c=="),
              QStringList({"kavor-cli", "write", "2", "a", "=", "b", "c", "=="}));
}

TEST_P(Completion, OffersWhatKavorCliTakes)
{
    ASSERT_TRUE(QFileInfo::exists(bashCompletion)) << "bash-completion is not installed (scripts/deps.sh test)";
    saveInstallationList();
    ASSERT_TRUE(StoredSettings().storeNetworkConverters({QStringLiteral("rfc2217://192.0.2.7:2001")}));
    QFile site(QStringLiteral("site.json"));
    ASSERT_TRUE(site.open(QIODevice::WriteOnly));
    site.close();

    const CompletionCase& c = GetParam();
    EXPECT_EQ(complete(c.line), c.offered) << c.line.toStdString();
}

// What the completion asks kavor-cli, asked directly: every subject answers
// without touching the bus, and a question it does not know is a usage
// error. The help text leaves the command out.
TEST_F(CliTest, CompleteNeverOpensAPort)
{
    saveInstallationList();
    const QList<QStringList> questions = {
        {"complete", "commands"},         {"complete", "options"},
        {"complete", "options", "write"}, {"complete", "ports"},
        {"complete", "speeds"},           {"complete", "addresses"},
        {"complete", "settings", "1"},    {"complete", "values", "2", "time_limit_min"},
    };
    for (const QStringList& question : questions) {
        const Run r = run(question);
        EXPECT_EQ(r.exit, exitOk) << question.join(' ').toStdString();
        EXPECT_FALSE(r.out.isEmpty()) << question.join(' ').toStdString();
    }
    EXPECT_EQ(run({"complete", "ports"}).out, "COM1\nCOM3\n");
    EXPECT_EQ(bus.countEvents(SimBus::Event::Kind::Open), 0);
    EXPECT_EQ(bus.countEvents(SimBus::Event::Kind::OpenFailed), 0);

    for (const QStringList& wrong :
         {QStringList{"complete"}, QStringList{"complete", "everything"}, QStringList{"complete", "settings"},
          QStringList{"complete", "settings", "300"}, QStringList{"complete", "values", "2"}})
        EXPECT_EQ(run(wrong).exit, exitUsage) << wrong.join(' ').toStdString();

    const QString help = run({"--help"}).out;
    EXPECT_FALSE(help.contains("complete")) << help.toStdString();
    EXPECT_TRUE(help.contains("--version")) << help.toStdString();
}

// The unit list: VOQA 4.5.0 at 1, VOQI 1.5.0 at 2, ZELK at 3, VOQA 4.1.0 at
// 4, QIB (not configurable) at 9, the converter at 255.
INSTANTIATE_TEST_SUITE_P(
    Bash, Completion,
    testing::Values(
        CompletionCase{"Commands", "kavor-cli ", {"ports", "detect", "scan", "read", "write", "backup", "restore"}},
        CompletionCase{"CommandsByPrefix", "kavor-cli re", {"read", "restore"}},
        CompletionCase{
            "OptionsOfTheCommand",
            "kavor-cli scan --",
            {"--port", "--baud", "--json", "--sim", "--trace", "--to", "--save", "--quick", "--help", "--version"}},
        CompletionCase{"OptionsBeforeTheCommand", "kavor-cli --s", {"--sim", "--save"}},
        // An option's value is not taken for the command.
        CompletionCase{"CommandAfterOptionValues", "kavor-cli --port COM3 --baud 2400 de", {"detect"}},
        CompletionCase{"PortsOfTheDemo", "kavor-cli --sim --port ", {"COM1", "COM3", "rfc2217://192.0.2.7:2001"}},
        CompletionCase{"PortAfterEquals", "kavor-cli --sim --port=CO", {"COM1", "COM3"}},
        // Bash replaces only what follows the last colon.
        CompletionCase{"NetworkConverterAfterItsColon", "kavor-cli --sim --port rfc2217:", {"//192.0.2.7:2001"}},
        CompletionCase{"NetworkConverterBesideTheSystemsPorts", "kavor-cli --port rfc", {"rfc2217://192.0.2.7:2001"}},
        CompletionCase{"Speeds", "kavor-cli --baud ", {"2400", "19200"}},
        CompletionCase{"AddressesOfConfigurableUnits", "kavor-cli read ", {"1", "2", "3", "4"}},
        CompletionCase{"ReadTakesOnlyTheAddress", "kavor-cli read 1 ", {}},
        CompletionCase{"SettingsOfTheListedUnit",
                       "kavor-cli write 1 ",
                       {"door_contact=", "button_input1=", "button_input2=", "toggle_mode=", "alarm_sound=",
                        "idle_led_blink=", "wiegand32=", "pin_code="}},
        CompletionCase{
            "SettingsOfAnOlderFirmware",
            "kavor-cli --baud 19200 write 4 ",
            {"door_contact=", "button_input1=", "button_input2=", "toggle_mode=", "alarm_sound=", "idle_led_blink="}},
        CompletionCase{"SettingTheFirmwareLacks", "kavor-cli write 4 pin", {}},
        CompletionCase{"SettingsNotGivenYet",
                       "kavor-cli write 2 time_limit_min=50 single_relay=on ",
                       {"repeat_entry_ban=", "ban_time_limit=", "idle_led_blink=", "wiegand32=", "pin_code="}},
        CompletionCase{"SettingsOfAUnitTheListDoesNotKnow", "kavor-cli write 7 bri", {"brightness="}},
        CompletionCase{"SettingsOfAUnitThatCannotBeConfigured", "kavor-cli write 9 ", {}},
        CompletionCase{"NumberValues",
                       "kavor-cli write 2 time_limit_min=",
                       {"10", "20", "30", "40", "50", "60", "70", "80", "90"}},
        CompletionCase{"OnOffValues", "kavor-cli write 1 door_contact=o", {"off", "on"}},
        CompletionCase{"BackupFile", "kavor-cli backup si", {"site.json"}}),
    caseName<CompletionCase>);

} // namespace
