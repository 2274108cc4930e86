/*
 * Defines what the commands have in common on the command line: the shared options, the checks of
 * their values, and the layout of the help text. A command's options() joins the shared, its own
 * and the program's options, and parse() stores the checked values in the command for run() to
 * use. Checks return an error text, where an empty string means success, and the first error ends
 * the parsing. Values left out stay unset, so that the stored settings can be consulted later,
 * when the command runs.
 */
#include "cli/Command.h"

#include "bus/PortNames.h"
#include "cli/CliSession.h"
#include "settings/StoredSettings.h"
#include "units/UnitTexts.h"

#include <QRegularExpression>

namespace {

// A decimal number of at most three digits within the range, or none.
std::optional<int> smallNumber(const QString& text, int min, int max)
{
    // The pattern refuses signs and longer numbers before the conversion, so toInt() cannot
    // overflow. For an address up to 255, "007" gives 7, "256" matches the pattern but fails the
    // range, and "+5" does not match at all.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int n = text.toInt();
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

// The help text's width of the names of a command with its arguments and
// options, and of an option with its value.
constexpr int commandColumn = 30;
// Column where an option's description starts; optionUsage() pads the names to two less and adds
// two spaces, so that a gap always remains.
constexpr int optionColumn = 17;

// The text after its first line, each further line indented to the column.
QString indented(const QString& text, int column)
{
    // The first line stays unindented because the caller has already filled the space to its left
    // with the names. The result ends with a line break, so entries can be put one after another.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i)
        lines[i] = QString(column, QLatin1Char(' ')) + lines[i];
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QList<QCommandLineOption> commonOptions()
{
    return {
        QCommandLineOption(QStringLiteral("port"),
                           QStringLiteral("port převodníku COM1 až COM255 (bez hledání převodníku);\n"
                                          "síťový převodník (RFC 2217) jako rfc2217://POČÍTAČ:PORT"),
                           QStringLiteral("COMn")),
        QCommandLineOption(QStringLiteral("baud"),
                           QStringLiteral("%1 nebo %2 (jinak rychlost uložená oknem v %3)")
                               .arg(StoredSettings::slowBaudRate)
                               .arg(StoredSettings::fastBaudRate)
                               .arg(StoredSettings::defaultPath()),
                           QStringLiteral("RYCHLOST")),
        QCommandLineOption(QStringLiteral("json"), QStringLiteral("výstup ve formátu JSON")),
        QCommandLineOption(QStringLiteral("sim"), QStringLiteral("simulovaná instalace ukázky místo skutečných portů")),
        QCommandLineOption(QStringLiteral("trace"),
                           QStringLiteral("komunikace na sběrnici na standardní chybový výstup, jako ji\n"
                                          "ukazuje okno „Záznam komunikace“")),
    };
}

QList<QCommandLineOption> programOptions()
{
    return {
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("tato nápověda")),
        QCommandLineOption(QStringLiteral("version"), QStringLiteral("verze programu")),
    };
}

QString optionName(const QCommandLineOption& option)
{
    // The last name is the one shown, so an option with a short form must list the long one last,
    // as {"h", "help"} does.
    return option.names().constLast();
}

// The line of an option in the help text ("  -h, --help     tato nápověda").
QString optionUsage(const QCommandLineOption& option)
{
    QStringList names;
    // One-letter names get a single dash and longer ones two. "  -h, --help" has 12 characters and
    // is padded to 15; with the two spaces the description starts after 17.
    for (const QString& name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString left = QStringLiteral("  ") + names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        left += QLatin1Char(' ') + option.valueName();
    return left.leftJustified(optionColumn - 2) + QStringLiteral("  ") + indented(option.description(), optionColumn);
}

QList<QCommandLineOption> CliCommand::options() const
{
    return commonOptions() + ownOptions() + programOptions();
}

bool CliCommand::takes(const QString& name) const
{
    // Any name of an option counts, so both "h" and "help" are found.
    for (const QCommandLineOption& option : options())
        if (option.names().contains(name))
            return true;
    return false;
}

QString CliCommand::usage() const
{
    QString left = QStringLiteral("  ") + QLatin1String(name());
    if (!arguments().isEmpty())
        left += QLatin1Char(' ') + arguments();
    // Only the command's own options are listed, since the shared ones would repeat for every
    // command.
    for (const QCommandLineOption& option : ownOptions()) {
        left += QStringLiteral(" [--") + optionName(option);
        if (!option.valueName().isEmpty())
            left += QLatin1Char(' ') + option.valueName();
        left += QLatin1Char(']');
    }
    // Names too long for their column stand on a line of their own.
    if (left.size() < commandColumn)
        left = left.leftJustified(commandColumn);
    else
        left += QLatin1Char('\n') + QString(commandColumn, QLatin1Char(' '));
    return left + indented(summary(), commandColumn);
}

// A command with arguments or options of its own overrides this and then has to call parseCommon()
// itself, or the shared options stay at their defaults.
QString CliCommand::parse(const QCommandLineParser& line, const QStringList& arguments)
{
    if (const QString error = parseCommon(line); !error.isEmpty())
        return error;
    return noArguments(arguments);
}

QString CliCommand::noArguments(const QStringList& arguments) const
{
    if (!arguments.isEmpty())
        return QStringLiteral("příkaz %1 nebere argumenty").arg(QLatin1String(name()));
    return {};
}

QString CliCommand::parseCommon(const QCommandLineParser& line)
{
    // Options are read in a fixed order and the first error returns at once, leaving the later
    // fields at their defaults; a command whose parsing failed should not be run.
    CommonOptions& o = common_;
    if (line.isSet(QStringLiteral("port")))
        if (const QString error = readPortOption(line.value(QStringLiteral("port")), o.port); !error.isEmpty())
            return error;
    if (line.isSet(QStringLiteral("baud"))) {
        const QString speed = line.value(QStringLiteral("baud"));
        // The speed is compared as text, so only the exact spelling of the two speeds passes; a
        // leading zero or a sign is refused. That is also why toInt() below needs no check of its
        // own.
        if (speed != QString::number(StoredSettings::slowBaudRate)
            && speed != QString::number(StoredSettings::fastBaudRate))
            return QStringLiteral("--baud: rychlost musí být %1 nebo %2, ne „%3“")
                .arg(StoredSettings::slowBaudRate)
                .arg(StoredSettings::fastBaudRate)
                .arg(speed);
        o.baudRate = speed.toInt();
    }
    o.json = line.isSet(QStringLiteral("json"));
    o.sim = line.isSet(QStringLiteral("sim"));
    o.trace = line.isSet(QStringLiteral("trace"));
    return {};
}

// The port is stored whole, as typed, and only when the name parses; on an error it keeps its
// former value. The prefix test merely picks the more fitting message: text that starts like a
// network name is told what is wrong with that name, anything else which forms are accepted.
QString readPortOption(const QString& text, std::optional<QString>& port)
{
    const std::string name = text.toStdString();
    if (PortName::parse(name))
        port = text;
    else if (text.startsWith(QLatin1String("rfc2217:"), Qt::CaseInsensitive))
        return QStringLiteral("--port: „%1“ není adresa síťového převodníku: %2")
            .arg(printableText(text), QString::fromStdString(whyNotPortName(name)));
    else
        return QStringLiteral("--port: „%1“ není port %2 ani rfc2217://POČÍTAČ:PORT")
            .arg(printableText(text), QString::fromStdString(comPortRange()));
    return {};
}

QString readUnitAddress(const QString& text, uint8_t& address)
{
    const std::optional<int> n = smallNumber(text, 0, 255);
    if (!n)
        return QStringLiteral("„%1“ není adresa jednotky (0 až 255)").arg(text);
    // The range check above makes the cast lossless. On an error the address is left untouched, so
    // the caller must look at the returned text first.
    address = static_cast<uint8_t>(*n);
    return {};
}

QCommandLineOption HighestAddressOption::declaration()
{
    // The description is empty because usage() prints only the name and value of a command's own
    // options; the explanation belongs in the command's summary.
    return QCommandLineOption(QStringLiteral("to"), QString(), QStringLiteral("N"));
}

QString HighestAddressOption::parse(const QCommandLineParser& line)
{
    if (!line.isSet(QStringLiteral("to")))
        return {};
    const QString text = line.value(QStringLiteral("to"));
    // An accepted value makes given() true. A refused one leaves to_ empty, the same as no --to,
    // so only the returned error tells the two apart.
    to_ = smallNumber(text, StoredSettings::lowestAddress, StoredSettings::highestAddress);
    if (!to_)
        return QStringLiteral("--to: nejvyšší adresa musí být %1 až %2, ne „%3“")
            .arg(StoredSettings::lowestAddress)
            .arg(StoredSettings::highestAddress)
            .arg(text);
    return {};
}

int HighestAddressOption::highest(CliSession& session) const
{
    // The stored settings are touched only without --to, and loading them may print the note that
    // names their file.
    return to_ ? *to_ : session.storedSettings().highest();
}

// To be used only when given() is false: with --to, highest() would return that number while the
// text says it came from the window's settings.
QString HighestAddressOption::storedRangeNote(CliSession& session) const
{
    return QStringLiteral("prohledány adresy 0 až %1 a 255 (nejvyšší adresa z nastavení okna); jiný rozsah: --to N")
        .arg(highest(session));
}
