/*
 * Reads one unit's configuration over the bus and prints its settings. The address is parsed
 * first, then looked up in the unit list before the port is opened, and the result of that lookup
 * is kept in a member for the bus part that follows.
 */
#include "cli/BusCommand.h"
#include "cli/CliSession.h"

// read: one unit's configuration, its settings by name.

namespace {

class ReadCommand : public BusCommand {
public:
    const char* name() const override { return "read"; }
    QString arguments() const override { return QStringLiteral("ADRESA"); }
    QString summary() const override { return QStringLiteral("konfigurace jednotky, po řádcích název=hodnota"); }

    QString parse(const QCommandLineParser& line, const QStringList& arguments) override
    {
        if (const QString error = parseCommon(line); !error.isEmpty())
            return error;
        // This check has to come before first(), which needs a list that is not empty.
        if (arguments.isEmpty())
            return QStringLiteral("chybí adresa jednotky");
        if (const QString error = readUnitAddress(arguments.first(), address_); !error.isEmpty())
            return error;
        if (arguments.size() > 1)
            return QStringLiteral("příkaz read bere jen adresu");
        return {};
    }

protected:
    std::optional<int> beforeOpening(CliSession& s) override
    {
        bool unlisted = false;
        listed_ = s.listedUnit(address_, &unlisted);
        // No unit has two meanings here. An address missing from the list goes on to the bus, but
        // any other failed lookup ends the command before the port is opened.
        if (!listed_ && !unlisted)
            return exitUnitFailed;
        return std::nullopt;
    }

    int runOnBus(CliSession& s) override
    {
        const QString consequence = QStringLiteral("nic nepřečteno");
        const std::optional<Unit> unit = s.unitOnTheBus(listed_, address_, consequence);
        if (!unit)
            return exitUnitFailed;
        const UnitTransfer read = readUnit(s.link, *unit, UnitCheck::Identified);
        // A status other than zero ends the command, so the held configuration is used just when
        // the read went through.
        if (const int status = s.status(read, consequence))
            return status;
        s.printSettings(*read.held);
        return exitOk;
    }

private:
    uint8_t address_ = 0;
    // The unit list's unit at the address; none when the list does not
    // know it, and the unit is then asked what it is.
    std::optional<Unit> listed_;
};

} // namespace

std::unique_ptr<CliCommand> makeReadCommand()
{
    return std::make_unique<ReadCommand>();
}
