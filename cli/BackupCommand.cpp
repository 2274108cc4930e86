#include "cli/CliSession.h"
#include "cli/Command.h"
#include "config/UnitSelection.h"
#include "site/SiteFile.h"
#include "units/UnitListFile.h"

// backup: every configurable unit of a scan, or of the unit list, read into
// a site file.

namespace {

class BackupCommand : public CliCommand {
public:
    CliOptions::Command id() const override { return CliOptions::Command::Backup; }
    const char* name() const override { return "backup"; }
    QString usage() const override
    {
        return QStringLiteral(
            "  backup SOUBOR [--to N] [--from-list]\n"
            "                              záloha konfigurace všech jednotek vyhledávání (nebo seznamu\n"
            "                              jednotek) do souboru JSON\n");
    }

    int run(CliSession& s) const override
    {
        const CliOptions& o = s.options;
        std::vector<UnitRow> rows;
        if (o.fromList) {
            const LoadedUnitList list = loadUnitList(unitsFilePath());
            if (list.status != LoadStatus::Loaded) {
                s.out.complain(list.status == LoadStatus::NoFile
                                   ? QStringLiteral("seznam jednotek %1 neexistuje; vytvoří ho příkaz scan --save").arg(unitsFilePath())
                                   : QStringLiteral("chyba otevření seznamu jednotek %1").arg(unitsFilePath()));
                return exitUnitFailed;
            }
            rows = list.rows;
            if (const int status = s.openPort())
                return status;
        } else {
            if (const int status = s.openPort())
                return status;
            if (const int status = s.scanUnits(rows, false))
                return status;
        }

        if (!o.json)
            s.out.say(tableHeading(QStringLiteral("stav")));
        int status = exitOk;
        std::vector<SiteUnit> units;
        QJsonArray report;
        auto note = [&](const UnitRow& row, const char* state) {
            QJsonObject entry = rowJson(row);
            entry.insert(QStringLiteral("status"), QLatin1String(state));
            report.append(entry);
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            s.out.progress(QStringLiteral("jednotka %1/%2").arg(i + 1).arg(rows.size()));
            s.link.pump();
            const UnitRow& row = rows[i];
            const UnitSelection selection = selectUnit(row.addr, row.type, row.firmware);
            if (!selection.busAddr) {
                s.out.complain(QStringLiteral("poškozený záznam v seznamu jednotek: adresa „%1“").arg(row.addr));
                note(row, "damaged");
                status = exitUnitFailed;
                continue;
            }
            // A firmware text that is no version number cannot be
            // configured either: the window refuses to select its row.
            if (!selection.readWrite) {
                if (!o.json)
                    s.out.say(tableRow(row, QStringLiteral("nelze konfigurovat")));
                note(row, "not_configurable");
                continue;
            }
            UnitRow unit = row;
            if (o.fromList) {
                const std::optional<UnitRow> found = s.confirmUnit(row, *selection.busAddr, QStringLiteral("nezálohována"));
                if (!found) {
                    note(row, "failed");
                    status = exitUnitFailed;
                    continue;
                }
                unit = *found;
            }
            const ConfigLayout layout = *configLayout(unit.type, *firmwareNumber(unit.firmware));
            std::vector<uint8_t> config;
            const int read = s.readUnit(unitLabel(unit), layout, *selection.busAddr, config);
            if (read == exitNoPort)
                return read;
            if (read != exitOk) {
                note(unit, "failed");
                status = exitUnitFailed;
                continue;
            }
            units.push_back({*selection.busAddr, unit.type, unit.firmware, unit.serial, config});
            if (!o.json)
                s.out.say(tableRow(unit, QStringLiteral("zálohována")));
            note(unit, "backed_up");
        }
        s.out.progress({});

        if (!saveSiteFile(o.file, units, siteInstallation(rows, s.converter, s.link.portNumber))) {
            s.out.complain(QStringLiteral("soubor %1 nelze zapsat").arg(o.file));
            return exitUnitFailed;
        }
        if (o.json)
            s.out.printJson({{QStringLiteral("file"), o.file}, {QStringLiteral("units"), report}});
        else
            s.out.say(QStringLiteral("záloha uložena do %1 (jednotek: %2)").arg(o.file).arg(units.size()));
        return status;
    }
};

} // namespace

const CliCommand& backupCommand()
{
    static const BackupCommand command;
    return command;
}
