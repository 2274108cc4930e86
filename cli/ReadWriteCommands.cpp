/*
 * Reads one unit, or changes some of its settings and writes them back. Both commands take the
 * same path: look the address up in the unit list, open the port, settle on the unit with
 * unitOnTheBus, then read its configuration. Writing builds on that reading, so settings not named
 * on the command line keep the values the unit holds. The layout found with the unit decides how
 * bytes become named values and back.
 */
#include "cli/CliSession.h"
#include "cli/Command.h"
#include "config/NamedSettings.h"
#include "site/SiteFile.h"

// read and write: one unit of the unit list, its settings by name.

namespace {

void printSettings(CliSession& s, const UnitRow& unit, uint8_t address, const ConfigLayout& layout,
                   const std::vector<uint8_t>& config, const std::vector<uint8_t>& request = {})
{
    if (s.options.json) {
        QJsonObject object = siteUnitObject({address, unit.type, unit.firmware, unit.serial, config}, layout);
        // Reading passes no request, so the key appears in the JSON after a write and is absent
        // after a read. The text form never shows it.
        if (!request.empty())
            object.insert(QStringLiteral("request"), bytesJson(request));
        s.out.printJson(object);
        return;
    }
    for (const auto& [name, value] : namedValues(layout, valuesFromConfig(layout, config)))
        s.out.say(name + QLatin1Char('=') + value);
}

class ReadCommand : public CliCommand {
public:
    CliOptions::Command id() const override { return CliOptions::Command::Read; }
    const char* name() const override { return "read"; }
    QString usage() const override
    {
        return QStringLiteral(
            "  read ADRESA                 konfigurace jednotky, po řádcích název=hodnota\n");
    }

    int run(CliSession& s) const override
    {
        bool unlisted = false;
        const std::optional<ListedUnit> listed = s.listedUnit(s.options.address, &unlisted);
        if (!listed && !unlisted)
            return exitUnitFailed;
        if (const int status = s.openPort())
            return status;
        const std::optional<ListedUnit> unit = s.unitOnTheBus(listed, s.options.address, QStringLiteral("nic nepřečteno"));
        if (!unit)
            return exitUnitFailed;
        std::vector<uint8_t> config;
        if (const int status = s.readUnit(unitLabel(unit->row), unit->layout, unit->address, config))
            return status;
        printSettings(s, unit->row, unit->address, unit->layout, config);
        return exitOk;
    }
};

// The named changes of the command line for the unit's type and band;
// false, when any is refused, after saying which and that nothing was sent.
bool parseSettings(CliSession& s, const ListedUnit& unit, ParsedChanges& parsed)
{
    const QString label = unitLabel(unit.row);
    // The changes are checked against type and firmware band alone, with no values from the unit,
    // which lets a listed unit's changes be checked before the port is opened.
    parsed = parseChanges(unit.layout.kind, unit.layout.firmware, s.options.assignments);
    if (parsed.refusals.isEmpty())
        return true;
    // All refusals are reported, not just the first, so the user can correct the whole command
    // line at once.
    for (const QString& refusal : parsed.refusals)
        s.out.complain(label + QStringLiteral(": ") + refusal);
    s.out.complain(label + QStringLiteral(": nic neodesláno"));
    return false;
}

class WriteCommand : public CliCommand {
public:
    CliOptions::Command id() const override { return CliOptions::Command::Write; }
    const char* name() const override { return "write"; }
    QString usage() const override
    {
        return QStringLiteral(
            "  write ADRESA název=hodnota… změní nastavení jednotky, zapíše je a ověří zpětným čtením\n");
    }

    int run(CliSession& s) const override
    {
        bool unlisted = false;
        const std::optional<ListedUnit> listed = s.listedUnit(s.options.address, &unlisted);
        if (!listed && !unlisted)
            return exitUnitFailed;
        // Everything that can be refused without the unit is refused before
        // the port is even opened; for a unit that the list does not know,
        // as soon as it has said what it is, and still before anything is
        // written.
        ParsedChanges parsed;
        // For an unlisted unit this is skipped and parsed stays empty until the unit is known.
        if (listed && !parseSettings(s, *listed, parsed))
            return exitUnitFailed;
        if (const int status = s.openPort())
            return status;
        const std::optional<ListedUnit> unit = s.unitOnTheBus(listed, s.options.address, QStringLiteral("nic nezapsáno"));
        // The changes are parsed once in either case: a listed unit's above, an unlisted one's
        // here. The test of unit comes first because parseSettings dereferences it.
        if (!unit || (!listed && !parseSettings(s, *unit, parsed)))
            return exitUnitFailed;
        const QString label = unitLabel(unit->row);
        const ConfigLayout& layout = unit->layout;
        std::vector<uint8_t> current;
        if (const int status = s.readUnit(label, layout, unit->address, current))
            return status;
        // The new configuration starts from what the unit holds now. With one assignment, one
        // named value is changed and the others are encoded again as they were read.
        ConfigValues values = valuesFromConfig(layout, current);
        // A second chance to refuse: the changes now meet the unit's present values, which
        // parseChanges did not have. Nothing has been written yet, so one refusal drops the whole
        // write.
        const QStringList refusals = applyChanges(layout.kind, values, parsed.changes);
        if (!refusals.isEmpty()) {
            for (const QString& refusal : refusals)
                s.out.complain(label + QStringLiteral(": ") + refusal);
            s.out.complain(label + QStringLiteral(": nic nezapsáno"));
            return exitUnitFailed;
        }
        const std::vector<uint8_t> config = layout.encode(values);
        if (const int status = s.writeAndConfirm(label, layout, unit->address, config))
            return status;
        // Reached after writeAndConfirm returned zero, so the settings printed are those of the
        // configuration just written, and the request shown is encoded from the same bytes.
        printSettings(s, unit->row, unit->address, layout, config, layout.writeRequest(config));
        return exitOk;
    }
};

} // namespace

const CliCommand& readCommand()
{
    static const ReadCommand command;
    return command;
}

const CliCommand& writeCommand()
{
    static const WriteCommand command;
    return command;
}
