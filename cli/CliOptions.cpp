#include "cli/CliOptions.h"

#include "bus/Rfc2217Serial.h"
#include "cli/Command.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// A decimal number of at most three digits within the range, or none.
std::optional<int> smallNumber(const QString& text, int min, int max)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int n = text.toInt();
    if (n < min || n > max)
        return std::nullopt;
    return n;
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

} // namespace

QString usageText()
{
    QString text = QStringLiteral(
        "Použití: kavor-cli [volby] PŘÍKAZ [argumenty]\n"
        "\n"
        "Příkazy:\n");
    for (const CliCommand* command : cliCommands())
        text += command->usage();
    return text
        + QStringLiteral(
               "\n"
               "Volby:\n"
               "  --port COMn    port převodníku (bez hledání převodníku); síťový převodník\n"
               "                 (RFC 2217) jako rfc2217://POČÍTAČ:PORT\n"
               "  --baud RYCHLOST  2400 nebo 19200 (jinak rychlost uložená oknem v Files/_config.ini)\n"
               "  --json         výstup ve formátu JSON\n"
               "  --sim          simulovaná instalace ukázky místo skutečných portů\n"
               "  -h, --help     tato nápověda\n"
               "\n"
               "Návratový kód: 0 úspěch, 1 jednotka selhala nebo byla odmítnuta, 2 chybné použití,\n"
               "3 port nelze otevřít nebo převodník nenalezen, 130 přerušeno klávesami Ctrl+C.\n");
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    CliOptions& o = result.options;
    auto usage = [&](const QString& error) {
        result.error = error;
        return result;
    };

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("COMn"));
    const QCommandLineOption baud(QStringLiteral("baud"), QString(), QStringLiteral("rychlost"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("N"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption sim(QStringLiteral("sim"));
    const QCommandLineOption save(QStringLiteral("save"));
    const QCommandLineOption fromList(QStringLiteral("from-list"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({port, baud, to, json, sim, save, fromList, dryRun, help});
    if (!parser.parse(QStringList{QStringLiteral("kavor-cli")} + arguments)) {
        // Qt words its errors in English; the two it reports are said here.
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.isEmpty())
            return usage(QStringLiteral("volbě chybí hodnota (podrobnosti: %1)").arg(parser.errorText()));
        return usage(QStringLiteral("neznámá volba „%1“").arg(optionAsTyped(arguments, unknown.first())));
    }
    if (parser.isSet(help)) {
        result.help = true;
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

    using Command = CliOptions::Command;
    const Command c = o.command;
    // Which options each command takes besides the common ones.
    const struct {
        const QCommandLineOption& option;
        bool allowed;
    } specific[] = {
        {to, c == Command::Scan || c == Command::Backup},
        {save, c == Command::Scan},
        {fromList, c == Command::Backup},
        {dryRun, c == Command::Restore},
    };
    for (const auto& s : specific)
        if (parser.isSet(s.option) && !s.allowed)
            return usage(QStringLiteral("volbu --%1 příkaz %2 nezná").arg(s.option.names().first(), name));
    if (parser.isSet(to) && parser.isSet(fromList))
        return usage(QStringLiteral("volby --to a --from-list nejdou dohromady"));

    if (parser.isSet(port)) {
        static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]?)$"));
        const QRegularExpressionMatch match = comName.match(parser.value(port));
        if (match.hasMatch())
            o.portNumber = match.captured(1);
        else if (isNetworkPortName(parser.value(port).toStdString()))
            o.portNumber = parser.value(port);
        else if (parser.value(port).startsWith(QLatin1String("rfc2217:"), Qt::CaseInsensitive))
            return usage(QStringLiteral("--port: „%1“ není adresa síťového převodníku: %2")
                             .arg(parser.value(port),
                                  QString::fromStdString(whyNotNetworkPortName(parser.value(port).toStdString()))));
        else
            return usage(QStringLiteral("--port: „%1“ není port COM1 až COM99 ani rfc2217://POČÍTAČ:PORT")
                             .arg(parser.value(port)));
    }
    if (parser.isSet(baud)) {
        const QString value = parser.value(baud);
        if (value != QLatin1String("2400") && value != QLatin1String("19200"))
            return usage(QStringLiteral("--baud: rychlost musí být 2400 nebo 19200, ne „%1“").arg(value));
        o.baudRate = value.toInt();
    }
    if (parser.isSet(to)) {
        o.highest = smallNumber(parser.value(to), 1, 249);
        if (!o.highest)
            return usage(QStringLiteral("--to: nejvyšší adresa musí být 1 až 249, ne „%1“").arg(parser.value(to)));
    }
    o.json = parser.isSet(json);
    o.sim = parser.isSet(sim);
    o.save = parser.isSet(save);
    o.fromList = parser.isSet(fromList);
    o.dryRun = parser.isSet(dryRun);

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
    }
    return result;
}
