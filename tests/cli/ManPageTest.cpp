#include "cli/CliDispatcher.h"
#include "cli/Command.h"
#include "config/NamedSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <vector>

// The manual page kavor-cli(1) against the program's own tables: its
// commands, options, exit statuses and the setting names by type, so that
// the page cannot drift from the program.

namespace {

QString manPage()
{
    QFile file(QStringLiteral(KAVOR_SOURCE_DIR "/docs/man/kavor-cli.1.in"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll());
}

// The text of a section, from its heading to the next one.
QString section(const QString& page, const QString& heading)
{
    const QString start = QStringLiteral("\n.SH ") + heading + QLatin1Char('\n');
    const qsizetype from = page.indexOf(start);
    EXPECT_GE(from, 0) << heading.toStdString();
    if (from < 0)
        return {};
    const qsizetype to = page.indexOf(QStringLiteral("\n.SH "), from + start.size());
    return page.mid(from + start.size(), to < 0 ? -1 : to - from - start.size());
}

// The first line of each .TP paragraph: what it is about.
QStringList paragraphTags(const QString& text)
{
    QStringList tags;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == QLatin1String(".TP"))
            tags << lines[i + 1];
    return tags;
}

QString bold(const QString& word)
{
    return QStringLiteral("\\fB") + word + QStringLiteral("\\fR");
}

// A setting as the page lists it: bold, a number with its range.
QString settingWord(const NamedSetting& s)
{
    QString word = bold(QLatin1String(s.name));
    if (!s.onOff()) {
        const QStringList values = valueTexts(s);
        word += QStringLiteral(" (%1\\ až\\ %2").arg(values.first(), values.last());
        if (s.scale != 1)
            word += QStringLiteral("\\ po\\ %1").arg(s.scale);
        word += QLatin1Char(')');
    }
    return word;
}

// The page's block of settings by type, as the table gives it.
QString settingsBlock()
{
    std::vector<UnitKind> kinds;
    for (const NamedSetting& s : namedSettings())
        if (std::find(kinds.begin(), kinds.end(), s.kind) == kinds.end())
            kinds.push_back(s.kind);
    QString block;
    for (UnitKind kind : kinds) {
        block += QStringLiteral(".TP\n.B %1\n").arg(kindName(kind));
        std::map<int, QStringList> byFirmware;
        for (const NamedSetting& s : namedSettings())
            if (s.kind == kind)
                byFirmware[s.fromFirmware] << settingWord(s);
        for (const auto& [firmware, words] : byFirmware) {
            if (firmware != byFirmware.begin()->first)
                block += QStringLiteral(".br\nod firmwaru %1 také ").arg(firmwareNumberText(firmware));
            block += words.join(QStringLiteral(", ")) + QLatin1Char('\n');
        }
        for (const NamedSetting& s : namedSettings())
            if (s.kind == kind && s.needs)
                block += QStringLiteral(".br\n%1 jde zapnout jen se zapnutým %2; vypnutí %2 ho vypne\n")
                             .arg(bold(QLatin1String(s.name)), bold(QLatin1String(s.needs)));
    }
    return block;
}

TEST(ManPage, ListsTheSettingsOfEachTypeAsTheTableHasThem)
{
    const QString page = manPage();
    const QString begin = QStringLiteral(".\\\" settings begin\n");
    const QString end = QStringLiteral(".\\\" settings end\n");
    const qsizetype from = page.indexOf(begin);
    const qsizetype to = page.indexOf(end);
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    EXPECT_EQ(page.mid(from + begin.size(), to - from - begin.size()), settingsBlock())
        << "the block between \"settings begin\" and \"settings end\" in docs/man/kavor-cli.1.in, as the table "
           "gives it:\n"
        << settingsBlock().toStdString();
    // ...and it stands in the section of the settings.
    EXPECT_TRUE(section(page, QStringLiteral("NASTAVENÍ")).contains(settingsBlock()));
}

TEST(ManPage, ListsTheCommands)
{
    QStringList listed;
    static const QRegularExpression command(QStringLiteral("^\\\\fB([a-z]+)\\\\fR"));
    for (const QString& tag : paragraphTags(section(manPage(), QStringLiteral("PŘÍKAZY")))) {
        const QRegularExpressionMatch m = command.match(tag);
        EXPECT_TRUE(m.hasMatch()) << tag.toStdString();
        listed << m.captured(1);
    }
    QStringList commands;
    for (const auto& c : cliCommands())
        if (!c->hidden())
            commands << QLatin1String(c->name());
    EXPECT_EQ(listed, commands);
}

// Each option as the parser has it: "--port=" for one that takes a value
// (the page names the value in italics).
TEST(ManPage, ListsTheOptions)
{
    QStringList listed;
    static const QRegularExpression option(QStringLiteral("\\\\fB\\\\-\\\\-((?:[a-z]|\\\\-)+)\\\\fR"));
    for (const QString& tag : paragraphTags(section(manPage(), QStringLiteral("VOLBY")))) {
        const QRegularExpressionMatch m = option.match(tag);
        EXPECT_TRUE(m.hasMatch()) << tag.toStdString();
        listed << QStringLiteral("--") + m.captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"))
                      + (tag.contains(QStringLiteral("\\fI")) ? QStringLiteral("=") : QString());
    }
    EXPECT_EQ(listed, cliOptionWords());
}

// The paragraphs of a section: the first line of each .TP paragraph, and
// what follows it up to the next one.
std::vector<std::pair<QString, QString>> paragraphs(const QString& text)
{
    std::vector<std::pair<QString, QString>> result;
    const QStringList parts = text.split(QStringLiteral(".TP\n"));
    for (qsizetype i = 1; i < parts.size(); ++i)
        result.emplace_back(parts[i].section(QLatin1Char('\n'), 0, 0), parts[i].section(QLatin1Char('\n'), 1));
    return result;
}

// Each command declares its own options; the page names them in the
// command's synopsis, and says of each option that not every command takes
// which ones do ("(jen scan a backup)").
TEST(ManPage, SaysWhichCommandsTakeEachOption)
{
    const QString page = manPage();
    static const QRegularExpression bracketed(QStringLiteral("\\[\\\\fB\\\\-\\\\-((?:[a-z]|\\\\-)+)\\\\fR"));
    std::map<QString, QStringList> synopsisOptions;
    for (const auto& [tag, body] : paragraphs(section(page, QStringLiteral("PŘÍKAZY")))) {
        QStringList& options = synopsisOptions[tag.section(QStringLiteral("\\fR"), 0, 0).mid(3)];
        for (const QRegularExpressionMatch& m : bracketed.globalMatch(tag))
            options << m.captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    }
    std::map<QString, QStringList> takenBy; // option: the commands the page says take it, none for every one
    static const QRegularExpression optionTag(QStringLiteral("\\\\fB\\\\-\\\\-((?:[a-z]|\\\\-)+)\\\\fR"));
    static const QRegularExpression commandWord(QStringLiteral("^\\.BR? ([a-z]+)"),
                                                QRegularExpression::MultilineOption);
    for (const auto& [tag, body] : paragraphs(section(page, QStringLiteral("VOLBY")))) {
        const QString option = optionTag.match(tag).captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"));
        const qsizetype only = body.indexOf(QStringLiteral("(jen"));
        QStringList& commands = takenBy[option];
        if (only >= 0)
            for (const QRegularExpressionMatch& m :
                 commandWord.globalMatch(body.mid(only).section(QLatin1Char(')'), 0, 0)))
                commands << m.captured(1);
    }

    std::map<QString, QStringList> expectedTakenBy;
    for (const auto& c : cliCommands()) {
        if (c->hidden())
            continue;
        QStringList own;
        for (const QCommandLineOption& option : c->ownOptions()) {
            own << optionName(option);
            expectedTakenBy[optionName(option)] << QLatin1String(c->name());
        }
        EXPECT_EQ(synopsisOptions[QLatin1String(c->name())], own) << c->name();
    }
    for (const QCommandLineOption& option : commonOptions() + programOptions())
        expectedTakenBy[optionName(option)] = {};
    EXPECT_EQ(takenBy, expectedTakenBy);
}

TEST(ManPage, ListsTheExitStatuses)
{
    QStringList listed;
    for (const QString& tag : paragraphTags(section(manPage(), QStringLiteral("NÁVRATOVÝ KÓD"))))
        listed << tag;
    QStringList statuses;
    for (int status : {exitOk, exitUnitFailed, exitUsage, exitNoPort, exitInterrupted})
        statuses << QStringLiteral(".B %1").arg(status);
    EXPECT_EQ(listed, statuses);
}

} // namespace
