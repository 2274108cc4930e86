#include "cli/CliSession.h"
#include "cli/Command.h"
#include "config/NamedSettings.h"
#include "config/UnitSelection.h"
#include "settings/StoredSettings.h"
#include "units/UnitListFile.h"

// complete: what the shell's completion offers, one word a line, from the
// same tables and files the commands use, so that the completion script
// (packaging/completion/kavor-cli) keeps no list of its own. It never opens
// a port.
//
//   complete commands            the commands
//   complete options [COMMAND]   the options (of the command); "--port=" takes a value
//   complete ports               the COM names offered, then the listed network converters
//   complete speeds              the speeds --baud takes
//   complete addresses           the addresses of the configurable units of the unit list
//   complete settings ADDR       the setting names of the unit the unit list has at ADDR;
//                                every name when the list does not know it
//   complete values ADDR NAME    the values that setting takes

namespace {

// The unit list's unit at the address, when it can be configured: its
// layout. none and *unlisted when the list does not know the address.
std::optional<ConfigLayout> listedLayout(CliSession& s, bool& unlisted)
{
    const std::optional<ListedUnit> unit = s.listedUnit(s.options.address, &unlisted);
    if (!unit)
        return std::nullopt;
    return unit->layout;
}

QStringList settingNames(CliSession& s)
{
    bool unlisted = false;
    const std::optional<ConfigLayout> layout = listedLayout(s, unlisted);
    QStringList names;
    if (layout) {
        for (const NamedSetting* setting : settingsOf(layout->kind, layout->firmware))
            names << QLatin1String(setting->name);
    } else if (unlisted) {
        // kavor-cli asks the unit what it is: any type's names may do.
        for (const NamedSetting& setting : namedSettings())
            if (!names.contains(QLatin1String(setting.name)))
                names << QLatin1String(setting.name);
    }
    return names;
}

QStringList settingValues(CliSession& s, const QString& name)
{
    bool unlisted = false;
    const std::optional<ConfigLayout> layout = listedLayout(s, unlisted);
    QStringList values;
    for (const NamedSetting& setting : namedSettings()) {
        if (name != QLatin1String(setting.name))
            continue;
        if (layout ? setting.kind == layout->kind && setting.existsFor(layout->firmware) : unlisted)
            for (const QString& value : valueTexts(setting))
                if (!values.contains(value))
                    values << value;
    }
    return values;
}

QStringList configurableAddresses()
{
    QStringList addresses;
    for (const UnitRow& row : loadUnitList(unitsFilePath()).rows) {
        const UnitSelection selection = selectUnit(row.addr, row.type, row.firmware);
        if (selection.valid && selection.readWrite)
            addresses << QString::number(*selection.busAddr);
    }
    return addresses;
}

class CompleteCommand : public CliCommand {
public:
    CliOptions::Command id() const override { return CliOptions::Command::Complete; }
    const char* name() const override { return "complete"; }
    QString usage() const override { return {}; }
    bool hidden() const override { return true; }

    int run(CliSession& s) const override
    {
        const QStringList& subject = s.options.subject;
        const QString what = subject.first();
        QStringList words;
        if (what == QLatin1String("commands")) {
            for (const CliCommand* command : cliCommands())
                if (!command->hidden())
                    words << QLatin1String(command->name());
        } else if (what == QLatin1String("options")) {
            const CliCommand* command = subject.size() > 1 ? findCliCommand(subject[1]) : nullptr;
            if (subject.size() == 1 || command)
                words = cliOptionWords(command ? std::optional(command->id()) : std::nullopt);
        } else if (what == QLatin1String("ports")) {
            for (const PortRow& row : s.detectionRows())
                words << QString::fromStdString(row.name);
        } else if (what == QLatin1String("speeds")) {
            words << QString::number(StoredSettings::slowBaudRate) << QString::number(StoredSettings::fastBaudRate);
        } else if (what == QLatin1String("addresses")) {
            words = configurableAddresses();
        } else if (what == QLatin1String("settings")) {
            words = settingNames(s);
        } else if (what == QLatin1String("values")) {
            words = settingValues(s, subject[2]);
        }
        for (const QString& word : words)
            s.out.say(word);
        return exitOk;
    }
};

} // namespace

const CliCommand& completeCommand()
{
    static const CompleteCommand command;
    return command;
}
