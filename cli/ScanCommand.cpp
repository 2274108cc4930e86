#include "cli/CliSession.h"
#include "cli/Command.h"
#include "units/UnitListFile.h"

#include <QDir>

// scan: the units on the bus as a table, and with --save the unit list file
// as the window writes it after a scan.

namespace {

class ScanCommand : public CliCommand {
public:
    CliOptions::Command id() const override { return CliOptions::Command::Scan; }
    const char* name() const override { return "scan"; }
    QString usage() const override
    {
        return QStringLiteral(
            "  scan [--to N] [--save]      vyhledání jednotek na adresách 0 až N a 255;\n"
            "                              --save uloží seznam jednotek (Files/Jednotky.dat)\n");
    }

    int run(CliSession& s) const override
    {
        const CliOptions& o = s.options;
        if (const int status = s.openPort())
            return status;
        if (!o.json)
            s.out.say(tableHeading());
        ScanResult scan;
        if (const int status = s.scanUnits(scan, !o.json))
            return status;
        const std::vector<UnitRow>& units = scan.units;

        bool saved = false;
        if (o.save && replacesSavedList(scan)) {
            saved = QDir().mkpath(QStringLiteral("Files")) && saveUnitList(unitsFilePath(), units);
            if (!saved) {
                s.out.complain(QStringLiteral("chyba uložení seznamu jednotek %1").arg(unitsFilePath()));
                return exitUnitFailed;
            }
        }
        if (o.json) {
            QJsonArray list;
            for (const UnitRow& unit : units)
                list.append(rowJson(unit));
            s.out.printJson({{QStringLiteral("port"), QString::fromStdString(s.link.portName())},
                             {QStringLiteral("units"), list},
                             {QStringLiteral("saved"), saved}});
            return exitOk;
        }
        s.out.say(QStringLiteral("nalezeno jednotek: %1").arg(units.size()));
        if (saved)
            s.out.say(QStringLiteral("seznam jednotek uložen do %1").arg(unitsFilePath()));
        return exitOk;
    }
};

} // namespace

const CliCommand& scanCommand()
{
    static const ScanCommand command;
    return command;
}
