/*
 * Turns the words of the command line into a CommandLine: options and arguments already checked, a
 * request for help or the version, or one error text. A single table of options feeds the Qt
 * parser, the check of which command takes which option, and the words for completion. Parsing
 * goes from options to the command's name, then to option values and last to the command's own
 * arguments, and it stops at the first error.
 */
#include "cli/CliOptions.h"

#include "bus/PortNames.h"
#include "cli/Command.h"
#include "settings/StoredSettings.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A decimal number of at most three digits within the range, or none.
std::optional<int> smallNumber(const QString& text, int min, int max)
{
    // The pattern lets in digits alone, so a sign or an empty text is refused before any
    // conversion. "007" passes and gives 7, while "0249" has four digits and does not.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    // Cannot overflow: three digits give 999 at most.
    const int n = text.toInt();
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

// The argument that named an option, as the user typed it ("-1", "--fast"),
// for the option's name as the parser gives it ("1", "fast").
QString optionAsTyped(const QStringList& arguments, const QString& name)
{
    // The value after "=" is cut off before comparing, so "--port=COM5" becomes "--port", loses
    // its two dashes and matches "port".
    for (const QString& a : arguments) {
        QString bare = a.section(QLatin1Char('='), 0, 0);
        if (bare.startsWith(QLatin1Char('-')) && bare.mid(bare.startsWith(QLatin1String("--")) ? 2 : 1) == name)
            return bare;
    }
    return QStringLiteral("--") + name;
}

using Command = CliOptions::Command;

// Every option: its name, the name of its value (none for a switch), and the
// commands that take it (none listed: every command), in the help text's
// order.
struct OptionRow {
    const char* name;
    const char* valueName;
    std::vector<Command> commands;

    // An empty list means that every command takes the option, so a row meant for some commands
    // must name them.
    bool takenBy(Command command) const
    {
        return commands.empty() || std::find(commands.begin(), commands.end(), command) != commands.end();
    }
};

// The names are repeated as plain strings in parseCommandLine(), so renaming a row means changing
// them there too; a new row is accepted by the parser but has no effect until its value is read
// there.
const std::vector<OptionRow>& optionRows()
{
    static const std::vector<OptionRow> rows = {
        {"port", "COMn", {}},
        {"baud", "rychlost", {}},
        {"json", nullptr, {}},
        {"sim", nullptr, {}},
        {"to", "N", {Command::Scan, Command::Backup}},
        {"save", nullptr, {Command::Scan}},
        {"from-list", nullptr, {Command::Backup}},
        {"dry-run", nullptr, {Command::Restore}},
        {"help", nullptr, {}},
        {"version", nullptr, {}},
    };
    return rows;
}

// What the shell's completion may ask for (complete SUBJECT ...), with the
// number of arguments each takes.
struct CompletionSubject {
    // The counts below leave out the subject itself.
    const char* name;
    int minArguments;
    int maxArguments;
};
const CompletionSubject completionSubjects[] = {
    {"commands", 0, 0}, {"options", 0, 1}, {"ports", 0, 0},    {"speeds", 0, 0},
    {"addresses", 0, 0}, {"settings", 1, 1}, {"values", 2, 2},
};

} // namespace

// For Command::Ports this gives --port=, --baud=, --json, --sim, --help and --version: the other
// rows name commands, and Ports is not among them. The short -h is not listed.
QStringList cliOptionWords(std::optional<CliOptions::Command> command)
{
    QStringList words;
    for (const OptionRow& row : optionRows())
        if (!command || row.takenBy(*command))
            words << QStringLiteral("--%1%2").arg(QLatin1String(row.name), QLatin1String(row.valueName ? "=" : ""));
    return words;
}

// The commands describe themselves, but the option lines are fixed text, not built from
// optionRows(), so a change of a row there has to be made here by hand.
QString usageText()
{
    QString text = QStringLiteral(
        "Použití: kavor-cli [volby] PŘÍKAZ [argumenty]\n"
        "\n"
        "Příkazy:\n");
    for (const CliCommand* command : cliCommands())
        if (!command->hidden())
            text += command->usage();
    return text
        + QStringLiteral(
               "\n"
               "Volby:\n"
               "  --port COMn    port převodníku COM1 až COM255 (bez hledání převodníku);\n"
               "                 síťový převodník (RFC 2217) jako rfc2217://POČÍTAČ:PORT\n"
               "  --baud RYCHLOST  2400 nebo 19200 (jinak rychlost uložená oknem v Files/_config.ini)\n"
               "  --json         výstup ve formátu JSON\n"
               "  --sim          simulovaná instalace ukázky místo skutečných portů\n"
               "  -h, --help     tato nápověda\n"
               "  --version      verze programu\n"
               "\n"
               "Návratový kód: 0 úspěch, 1 jednotka selhala nebo byla odmítnuta, 2 chybné použití,\n"
               "3 port nelze otevřít nebo převodník nenalezen, 130 přerušeno klávesami Ctrl+C.\n");
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    CliOptions& o = result.options;
    // Returns a copy of the result with the error set. Options read before the error stay filled
    // in, so a caller must look at error before using them.
    auto usage = [&](const QString& error) {
        result.error = error;
        return result;
    };

    QCommandLineParser parser;
    // Makes "-port" mean the same as "--port"; by default Qt would read it as the short options p,
    // o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionRow& row : optionRows()) {
        QStringList names{QLatin1String(row.name)};
        if (names.first() == QLatin1String("help"))
            names.prepend(QStringLiteral("h"));
        // An empty value name is what makes the option a switch for Qt; any other text makes it
        // demand a value.
        parser.addOption(QCommandLineOption(names, QString(), row.valueName ? QString::fromUtf8(row.valueName) : QString()));
    }
    auto isSet = [&](const char* name) { return parser.isSet(QLatin1String(name)); };
    auto value = [&](const char* name) { return parser.value(QLatin1String(name)); };
    // parse() skips the first word as the program's name, hence the one put in front. Unlike
    // process(), it reports an error by returning false and does not end the program.
    if (!parser.parse(QStringList{QStringLiteral("kavor-cli")} + arguments)) {
        // Qt words its errors in English; the two it reports are said here.
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty())
            return usage(QStringLiteral("volbě chybí hodnota (podrobnosti: %1)").arg(parser.errorText()));
        return usage(QStringLiteral("neznámá volba „%1“").arg(optionAsTyped(arguments, unknown.first())));
    }
    // Decided before the command is looked up, so --help works with a missing or unknown command,
    // and wins over --version when both are given.
    if (isSet("help")) {
        result.help = true;
        return result;
    }
    if (isSet("version")) {
        result.version = true;
        return result;
    }

    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usage(QStringLiteral("chybí příkaz"));
    const QString name = args.takeFirst();
    const CliCommand* command = findCliCommand(name);
    if (!command)
        return usage(QStringLiteral("neznámý příkaz „%1“").arg(name));
    o.command = command->id();

    const Command c = o.command;
    // The parser knows the options of all commands, since they may stand before the command's
    // name. Only now can a misplaced one be refused: "--save backup x.json" parses, but the row of
    // save lists Scan alone.
    for (const OptionRow& row : optionRows())
        if (isSet(row.name) && !row.takenBy(c))
            return usage(QStringLiteral("volbu --%1 příkaz %2 nezná").arg(QLatin1String(row.name), name));
    // Only backup takes both options, so for other commands the check above has already refused
    // one of them.
    if (isSet("to") && isSet("from-list"))
        return usage(QStringLiteral("volby --to a --from-list nejdou dohromady"));

    if (isSet("port")) {
        // The text is kept as it was typed once PortName accepts it. The rfc2217: prefix only
        // chooses the message, so that a mistyped network address gets its own explanation.
        const std::string port = value("port").toStdString();
        if (PortName::parse(port))
            o.portNumber = value("port");
        else if (value("port").startsWith(QLatin1String("rfc2217:"), Qt::CaseInsensitive))
            return usage(QStringLiteral("--port: „%1“ není adresa síťového převodníku: %2")
                             .arg(value("port"), QString::fromStdString(whyNotPortName(port))));
        else
            return usage(QStringLiteral("--port: „%1“ není port %2 ani rfc2217://POČÍTAČ:PORT")
                             .arg(value("port"), QString::fromStdString(comPortRange())));
    }
    if (isSet("baud")) {
        const QString speed = value("baud");
        // Compared as text, so the number must be written exactly: "02400" is refused. The
        // conversion below therefore cannot fail.
        if (speed != QString::number(StoredSettings::slowBaudRate) && speed != QString::number(StoredSettings::fastBaudRate))
            return usage(QStringLiteral("--baud: rychlost musí být %1 nebo %2, ne „%3“")
                             .arg(StoredSettings::slowBaudRate)
                             .arg(StoredSettings::fastBaudRate)
                             .arg(speed));
        o.baudRate = speed.toInt();
    }
    if (isSet("to")) {
        // Both ends count: "1" and "249" pass, "0" and "250" do not. Without --to, highest is not
        // touched here.
        o.highest = smallNumber(value("to"), 1, 249);
        if (!o.highest)
            return usage(QStringLiteral("--to: nejvyšší adresa musí být 1 až 249, ne „%1“").arg(value("to")));
    }
    o.json = isSet("json");
    o.sim = isSet("sim");
    o.save = isSet("save");
    o.fromList = isSet("from-list");
    o.dryRun = isSet("dry-run");

    // The command's name has been taken out of args, so what is left are its own arguments.
    switch (c) {
    case Command::Ports:
    case Command::Detect:
    case Command::Scan:
        if (!args.isEmpty())
            return usage(QStringLiteral("příkaz %1 nebere argumenty").arg(name));
        break;
    case Command::Read:
    case Command::Write: {
        if (args.isEmpty())
            return usage(QStringLiteral("chybí adresa jednotky"));
        // The range 0 to 255 is exactly what uint8_t holds, so the cast below loses nothing.
        const std::optional<int> address = smallNumber(args.first(), 0, 255);
        if (!address)
            return usage(QStringLiteral("„%1“ není adresa jednotky (0 až 255)").arg(args.first()));
        o.address = static_cast<uint8_t>(*address);
        args.removeFirst();
        if (c == Command::Read && !args.isEmpty())
            return usage(QStringLiteral("příkaz read bere jen adresu"));
        if (c == Command::Write && args.isEmpty())
            return usage(QStringLiteral("chybí nastavení název=hodnota"));
        for (const QString& assignment : args) {
            // Split at the first "=", so a value may contain more of them: "a=b=c" sets a to
            // "b=c". "a=" gives an empty value, "=5" has its sign at 0 and "a" has none (-1), and
            // both of these are refused. A name given twice is kept twice, in the order typed.
            const qsizetype equals = assignment.indexOf(QLatin1Char('='));
            if (equals <= 0)
                return usage(QStringLiteral("„%1“ není nastavení název=hodnota").arg(assignment));
            o.assignments.emplace_back(assignment.left(equals), assignment.mid(equals + 1));
        }
        break;
    }
    case Command::Backup:
    case Command::Restore:
        if (args.size() != 1)
            return usage(QStringLiteral("příkaz %1 bere právě jeden soubor").arg(name));
        o.file = args.first();
        break;
    case Command::Complete: {
        // With no arguments the condition matches no subject, so a missing subject and an unknown
        // one end in the same error.
        const auto subject = std::find_if(std::begin(completionSubjects), std::end(completionSubjects),
                                          [&](const CompletionSubject& s) { return !args.isEmpty() && args.first() == QLatin1String(s.name); });
        if (subject == std::end(completionSubjects))
            return usage(QStringLiteral("příkaz complete: chybí nebo je neznámé, co vypsat"));
        // The subject is still in args: "values 12 x" has three words and counts as 2, which the
        // table allows.
        const qsizetype count = args.size() - 1;
        if (count < subject->minArguments || count > subject->maxArguments)
            return usage(QStringLiteral("příkaz complete %1: chybný počet argumentů").arg(args.first()));
        // Tests the minimum, not the count: options may come with one argument, but its minimum is
        // 0, so that word is not read as an address. With a minimum of at least 1, args[1] is sure
        // to exist.
        if (subject->minArguments > 0) {
            // settings and values: the unit's address comes first.
            const std::optional<int> address = smallNumber(args[1], 0, 255);
            if (!address)
                return usage(QStringLiteral("„%1“ není adresa jednotky (0 až 255)").arg(args[1]));
            o.address = static_cast<uint8_t>(*address);
        }
        // Stored whole, with the subject first and any address still as text after it.
        o.subject = args;
        break;
    }
    }
    // An empty error marks success.
    return result;
}
