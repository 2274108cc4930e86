#include "cli/BusCommand.h"
#include "cli/CliSession.h"
#include "config/NamedSettings.h"

// write: named settings of one unit changed, written and read back.

namespace {

class WriteCommand : public BusCommand {
public:
    const char* name() const override { return "write"; }
    QString arguments() const override { return QStringLiteral("ADRESA název=hodnota…"); }
    QString summary() const override
    {
        return QStringLiteral("změní nastavení jednotky, zapíše je a ověří zpětným čtením");
    }

    QString parse(const QCommandLineParser& line, const QStringList& arguments) override
    {
        if (const QString error = parseCommon(line); !error.isEmpty())
            return error;
        if (arguments.isEmpty())
            return QStringLiteral("chybí adresa jednotky");
        if (const QString error = readUnitAddress(arguments.first(), address_); !error.isEmpty())
            return error;
        if (arguments.size() == 1)
            return QStringLiteral("chybí nastavení název=hodnota");
        for (const QString& assignment : arguments.mid(1)) {
            const qsizetype equals = assignment.indexOf(QLatin1Char('='));
            if (equals <= 0)
                return QStringLiteral("„%1“ není nastavení název=hodnota").arg(assignment);
            assignments_.emplace_back(assignment.left(equals), assignment.mid(equals + 1));
        }
        return {};
    }

protected:
    // Everything that can be refused without the unit is refused before
    // the port is even opened; for a unit that the list does not know, as
    // soon as it has said what it is, and still before anything is written.
    std::optional<int> beforeOpening(CliSession& s) override
    {
        bool unlisted = false;
        listed_ = s.listedUnit(address_, &unlisted);
        if (!listed_ && !unlisted)
            return exitUnitFailed;
        if (listed_ && !parseSettings(s, *listed_))
            return exitUnitFailed;
        return std::nullopt;
    }

    int runOnBus(CliSession& s) override
    {
        const QString consequence = QStringLiteral("nic nezapsáno");
        const std::optional<Unit> unit = s.unitOnTheBus(listed_, address_, consequence);
        if (!unit || (!listed_ && !parseSettings(s, *unit)))
            return exitUnitFailed;
        // The unit identified itself just now, in this operation: its
        // configuration is read, changed and written back, and read again.
        const UnitTransfer read = readUnit(s.link, *unit, UnitCheck::Identified);
        if (const int status = s.status(read, consequence))
            return status;
        const QString label = read.unit.label();
        const ConfigLayout layout = read.held->layout;
        ConfigValues values = valuesFromConfig(layout, read.held->config);
        const QStringList refusals = applyChanges(layout.kind, values, parsed_.changes);
        if (!refusals.isEmpty()) {
            for (const QString& refusal : refusals)
                s.out.complain(label + QStringLiteral(": ") + refusal);
            s.out.complain(label + QStringLiteral(": ") + consequence);
            return exitUnitFailed;
        }
        const std::vector<uint8_t> config = layout.encode(values);
        const UnitTransfer written = writeUnit(s.link, read.unit, config, UnitCheck::Identified,
                                               PresentConfig::ReadAlready);
        if (const int status = s.status(written, consequence))
            return status;
        s.printSettings(*written.held, layout.writeRequest(config));
        return exitOk;
    }

private:
    // The named changes of the command line for the unit's type and band;
    // false, when any is refused, after saying which and that nothing was
    // sent.
    bool parseSettings(CliSession& s, const Unit& unit)
    {
        const QString label = unit.label();
        const std::optional<ConfigLayout> layout = configLayoutOf(unit);
        if (!layout)
            return false;
        parsed_ = parseChanges(layout->kind, layout->firmware, assignments_);
        if (parsed_.refusals.isEmpty())
            return true;
        for (const QString& refusal : parsed_.refusals)
            s.out.complain(label + QStringLiteral(": ") + refusal);
        s.out.complain(label + QStringLiteral(": nic neodesláno"));
        return false;
    }

    uint8_t address_ = 0;
    std::vector<std::pair<QString, QString>> assignments_; // name, value
    // The unit list's unit at the address; none when the list does not
    // know it, and the unit is then asked what it is.
    std::optional<Unit> listed_;
    ParsedChanges parsed_;
};

} // namespace

std::unique_ptr<CliCommand> makeWriteCommand()
{
    return std::make_unique<WriteCommand>();
}
