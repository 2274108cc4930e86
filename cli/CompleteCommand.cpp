#include "cli/CliDispatcher.h"
#include "cli/CliSession.h"
#include "cli/Command.h"
#include "config/NamedSettings.h"
#include "settings/StoredSettings.h"
#include "units/UnitList.h"
#include "units/UnitListFile.h"

#include <algorithm>

// complete: what the shell's completion offers, one word a line, from the
// same tables and files the commands use, so that the completion script
// (packaging/bash-completion/kavor-cli) keeps no list of its own. It never opens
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

// What the shell's completion may ask for (complete SUBJECT ...), with the
// number of arguments each takes.
struct CompletionSubject {
    const char* name;
    int minArguments;
    int maxArguments;
};
const CompletionSubject completionSubjects[] = {
    {"commands", 0, 0},  {"options", 0, 1},  {"ports", 0, 0},  {"speeds", 0, 0},
    {"addresses", 0, 0}, {"settings", 1, 1}, {"values", 2, 2},
};

// The unit list's unit at the address, when it can be configured: its
// layout. none and *unlisted when the list does not know the address.
std::optional<ConfigLayout> listedLayout(CliSession& s, uint8_t address, bool& unlisted)
{
    const std::optional<Unit> unit = s.listedUnit(address, &unlisted);
    if (!unit)
        return std::nullopt;
    return configLayoutOf(*unit);
}

QStringList settingNames(CliSession& s, uint8_t address)
{
    bool unlisted = false;
    const std::optional<ConfigLayout> layout = listedLayout(s, address, unlisted);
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

QStringList settingValues(CliSession& s, uint8_t address, const QString& name)
{
    bool unlisted = false;
    const std::optional<ConfigLayout> layout = listedLayout(s, address, unlisted);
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

QStringList configurableAddresses(CliSession& s)
{
    QStringList addresses;
    for (const Unit& unit : UnitList::ofRows(s.unitList().rows).units())
        if (configLayoutOf(unit))
            addresses << QString::number(unit.address);
    return addresses;
}

class CompleteCommand : public CliCommand {
public:
    const char* name() const override { return "complete"; }
    QString summary() const override { return {}; }
    bool hidden() const override { return true; }

    QString parse(const QCommandLineParser& line, const QStringList& args) override
    {
        if (const QString error = parseCommon(line); !error.isEmpty())
            return error;
        const auto subject = std::find_if(
            std::begin(completionSubjects), std::end(completionSubjects),
            [&](const CompletionSubject& s) { return !args.isEmpty() && args.first() == QLatin1String(s.name); });
        if (subject == std::end(completionSubjects))
            return QStringLiteral("příkaz complete: chybí nebo je neznámé, co vypsat");
        const qsizetype count = args.size() - 1;
        if (count < subject->minArguments || count > subject->maxArguments)
            return QStringLiteral("příkaz complete %1: chybný počet argumentů").arg(args.first());
        // settings and values: the unit's address comes first.
        if (subject->minArguments > 0)
            if (const QString error = readUnitAddress(args[1], address_); !error.isEmpty())
                return error;
        subject_ = args;
        return {};
    }

    int run(CliSession& s) override
    {
        const QStringList& subject = subject_;
        const QString what = subject.first();
        QStringList words;
        if (what == QLatin1String("commands")) {
            for (const std::unique_ptr<CliCommand>& command : cliCommands())
                if (!command->hidden())
                    words << QLatin1String(command->name());
        } else if (what == QLatin1String("options")) {
            const std::unique_ptr<CliCommand> command = subject.size() > 1 ? findCliCommand(subject[1]) : nullptr;
            if (subject.size() == 1 || command)
                words = cliOptionWords(command.get());
        } else if (what == QLatin1String("ports")) {
            for (const PortRow& row : s.detectionRows())
                words << QString::fromStdString(row.name);
        } else if (what == QLatin1String("speeds")) {
            words << QString::number(StoredSettings::slowBaudRate) << QString::number(StoredSettings::fastBaudRate);
        } else if (what == QLatin1String("addresses")) {
            words = configurableAddresses(s);
        } else if (what == QLatin1String("settings")) {
            words = settingNames(s, address_);
        } else if (what == QLatin1String("values")) {
            words = settingValues(s, address_, subject[2]);
        }
        for (const QString& word : words)
            s.out.say(word);
        return exitOk;
    }

private:
    QStringList subject_; // what to list, then its arguments
    uint8_t address_ = 0; // settings and values: the unit's address
};

} // namespace

std::unique_ptr<CliCommand> makeCompleteCommand()
{
    return std::make_unique<CompleteCommand>();
}
