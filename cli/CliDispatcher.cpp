#include "cli/CliDispatcher.h"

#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Command.h"
#include "units/UnitTexts.h"

#include "KavorVersion.h"

#include <QCommandLineParser>

// Each command file makes its command.
std::unique_ptr<CliCommand> makePortsCommand();
std::unique_ptr<CliCommand> makeDetectCommand();
std::unique_ptr<CliCommand> makeScanCommand();
std::unique_ptr<CliCommand> makeReadCommand();
std::unique_ptr<CliCommand> makeWriteCommand();
std::unique_ptr<CliCommand> makeBackupCommand();
std::unique_ptr<CliCommand> makeRestoreCommand();
std::unique_ptr<CliCommand> makeCompleteCommand();

std::vector<std::unique_ptr<CliCommand>> cliCommands()
{
    std::vector<std::unique_ptr<CliCommand>> commands;
    for (auto make : {makePortsCommand, makeDetectCommand, makeScanCommand, makeReadCommand, makeWriteCommand,
                      makeBackupCommand, makeRestoreCommand, makeCompleteCommand})
        commands.push_back(make());
    return commands;
}

std::unique_ptr<CliCommand> findCliCommand(const QString& name)
{
    for (std::unique_ptr<CliCommand>& command : cliCommands())
        if (name == QLatin1String(command->name()))
            return std::move(command);
    return nullptr;
}

namespace {

// Every option of every command, once each, in the help text's order.
QList<QCommandLineOption> everyOption()
{
    QList<QCommandLineOption> options = commonOptions();
    QStringList names;
    for (const std::unique_ptr<CliCommand>& command : cliCommands())
        for (const QCommandLineOption& option : command->ownOptions())
            if (!names.contains(optionName(option))) {
                names << optionName(option);
                options << option;
            }
    return options + programOptions();
}

// The argument that named an option, as the user typed it ("-1", "--fast"),
// for the option's name as the parser gives it ("1", "fast").
QString optionAsTyped(const QStringList& arguments, const QString& name)
{
    for (const QString& a : arguments) {
        QString bare = a.section(QLatin1Char('='), 0, 0);
        if (bare.startsWith(QLatin1Char('-')) && bare.mid(bare.startsWith(QLatin1String("--")) ? 2 : 1) == name)
            return bare;
    }
    return QStringLiteral("--") + name;
}

// What the command line asks for: the help text, the version, or a
// command that has read its options and arguments; or why it is wrong.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool json = false; // --json, also on a line that is wrong otherwise
    std::unique_ptr<CliCommand> command;
    QString error; // a usage error, one line
};

CommandLine usageError(const QString& error, bool json)
{
    CommandLine line;
    line.error = error;
    line.json = json;
    return line;
}

// The name of the first option given more than once, or none.
QString repeatedOption(const QCommandLineParser& parser)
{
    const QStringList names = parser.optionNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.indexOf(names[i], i + 1) > 0)
            return names[i];
    return {};
}

// Options may stand before the command's name as well as after it: the
// line is read with every command's options, and then each option given
// must be one the command takes.
CommandLine readCommandLine(const QStringList& arguments)
{
    const QList<QCommandLineOption> options = everyOption();
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    if (!parser.parse(QStringList{QStringLiteral("kavor-cli")} + arguments)) {
        // Qt words its errors in English; the two it reports are said here.
        // Whether JSON was asked for is seen in the words themselves.
        const bool json = arguments.contains(QStringLiteral("--json"));
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty())
            return usageError(QStringLiteral("volbě chybí hodnota (podrobnosti: %1)").arg(parser.errorText()), json);
        return usageError(
            QStringLiteral("neznámá volba „%1“").arg(printableText(optionAsTyped(arguments, unknown.first()))), json);
    }
    CommandLine line;
    line.json = parser.isSet(QStringLiteral("json"));
    if (parser.isSet(QStringLiteral("help"))) {
        line.help = true;
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.version = true;
        return line;
    }

    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usageError(QStringLiteral("chybí příkaz"), line.json);
    const QString name = args.takeFirst();
    line.command = findCliCommand(name);
    if (!line.command)
        return usageError(QStringLiteral("neznámý příkaz „%1“").arg(printableText(name)), line.json);
    for (const QCommandLineOption& option : options)
        if (parser.isSet(optionName(option)) && !line.command->takes(optionName(option)))
            return usageError(QStringLiteral("volbu --%1 příkaz %2 nezná").arg(optionName(option), name), line.json);
    // Given twice, an option may mean two things (two --port values): none
    // is taken.
    if (const QString repeated = repeatedOption(parser); !repeated.isEmpty())
        return usageError(QStringLiteral("volba %1 je zadána vícekrát").arg(optionAsTyped(arguments, repeated)),
                          line.json);
    line.error = line.command->parse(parser, args);
    return line;
}

} // namespace

QStringList cliOptionWords(const CliCommand* command)
{
    QStringList words;
    for (const QCommandLineOption& option : command ? command->options() : everyOption())
        words << QStringLiteral("--%1%2").arg(optionName(option),
                                              QLatin1String(option.valueName().isEmpty() ? "" : "="));
    return words;
}

QString usageText()
{
    QString text = QStringLiteral("Použití: kavor-cli [volby] PŘÍKAZ [argumenty]\n"
                                  "\n"
                                  "Příkazy:\n");
    for (const std::unique_ptr<CliCommand>& command : cliCommands())
        if (!command->hidden())
            text += command->usage();
    text += QStringLiteral("\nVolby:\n");
    for (const QCommandLineOption& option : commonOptions() + programOptions())
        text += optionUsage(option);
    return text
         + QStringLiteral("\n"
                          "Návratový kód: 0 úspěch, 1 jednotka selhala nebo byla odmítnuta, 2 chybné použití,\n"
                          "3 port nelze otevřít nebo převodník nenalezen, 130 přerušeno klávesami Ctrl+C.\n");
}

int runCli(const QStringList& arguments, CliEnvironment& env)
{
    const CommandLine line = readCommandLine(arguments);
    if (line.help) {
        printLine(env.out, usageText().trimmed());
        return exitOk;
    }
    if (line.version) {
        printLine(env.out, QStringLiteral("kavor-cli " KAVOR_VERSION));
        return exitOk;
    }
    if (!line.error.isEmpty()) {
        printLine(env.err, QStringLiteral("kavor-cli: ") + line.error);
        printLine(env.err, QStringLiteral("kavor-cli --help vypíše nápovědu"));
        if (line.json)
            printJsonObject(env.out, jsonError({}, line.error, exitUsage));
        return exitUsage;
    }

    CliSession session(line.command->common(), env);
    return session.out.finish(line.command->run(session));
}
