#include "cli/CliSession.h"
#include "cli/Command.h"
#include "site/SiteBackup.h"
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
            ScanResult scan;
            if (const int status = s.scanUnits(scan, false))
                return status;
            rows = scan.units;
        }

        if (!o.json)
            s.out.say(tableHeading(QStringLiteral("stav")));
        int status = exitOk;
        BackupTally tally;
        QJsonArray report;
        auto note = [&](const UnitRow& row, const char* state) {
            QJsonObject entry = rowJson(row);
            entry.insert(QStringLiteral("status"), QLatin1String(state));
            report.append(entry);
        };
        UnitRow lineFailedAt;
        const UnitPass pass = runUnitPass(
            s.link, static_cast<int>(rows.size()),
            [&](int i) { s.out.progress(QStringLiteral("jednotka %1/%2").arg(i + 1).arg(rows.size())); },
            [&](int i) -> QString {
                const UnitRow& row = rows[size_t(i)];
                lineFailedAt = row;
                const UnitBackup backup = backupUnit(s.link, row, o.fromList);
                tally.add(row, backup);
                switch (backup.state) {
                case UnitBackup::State::BackedUp:
                    if (!o.json)
                        s.out.say(tableRow(backup.unit, QStringLiteral("zálohována")));
                    note(backup.unit, "backed_up");
                    break;
                case UnitBackup::State::Damaged:
                    s.out.complain(QStringLiteral("poškozený záznam v seznamu jednotek: adresa „%1“").arg(backup.unit.addr));
                    note(backup.unit, "damaged");
                    status = exitUnitFailed;
                    break;
                case UnitBackup::State::NotConfigurable:
                    if (!o.json)
                        s.out.say(tableRow(backup.unit, QStringLiteral("nelze konfigurovat")));
                    note(backup.unit, "not_configurable");
                    break;
                case UnitBackup::State::NotThere:
                    s.out.complain(QStringLiteral("%1: %2, nezálohována").arg(unitLabel(backup.unit), backup.why));
                    note(backup.unit, "failed");
                    status = exitUnitFailed;
                    break;
                case UnitBackup::State::ReadFailed:
                    s.out.complain(unitLabel(backup.unit) + QStringLiteral(": ") + backup.why);
                    note(backup.unit, "failed");
                    status = exitUnitFailed;
                    break;
                case UnitBackup::State::LineFailed:
                    lineFailedAt = backup.unit;
                    return backup.why;
                }
                return QString();
            });
        if (pass.lineFailed) {
            // What was read up to here is said, but not saved: a backup
            // cut short would replace a whole one.
            s.out.progress({});
            s.out.complain(unitLabel(lineFailedAt) + QStringLiteral(": ") + pass.lineFailure);
            s.out.complain(QStringLiteral("záloha přerušena, soubor %1 nezapsán (přečteno jednotek: %2)")
                               .arg(o.file)
                               .arg(tally.units.size()));
            if (o.json)
                s.out.printJson({{QStringLiteral("file"), o.file}, {QStringLiteral("saved"), false},
                                 {QStringLiteral("units"), report}, {QStringLiteral("line_error"), pass.lineFailure}});
            return exitNoPort;
        }
        s.out.progress({});

        if (!backupWorthSaving(tally.units)) {
            s.out.complain(QStringLiteral("žádná jednotka nebyla zálohována, soubor %1 nezapsán").arg(o.file));
            if (o.json)
                s.out.printJson({{QStringLiteral("file"), o.file}, {QStringLiteral("saved"), false},
                                 {QStringLiteral("units"), report}});
            return exitUnitFailed;
        }

        if (!saveSiteFile(o.file, tally.units, siteInstallation(rows, s.converter, s.link.portName()))) {
            s.out.complain(QStringLiteral("soubor %1 nelze zapsat").arg(o.file));
            return exitUnitFailed;
        }
        if (o.json)
            s.out.printJson({{QStringLiteral("file"), o.file}, {QStringLiteral("units"), report}});
        else
            s.out.say(QStringLiteral("záloha uložena do %1 (jednotek: %2)").arg(o.file).arg(tally.units.size()));
        // The range came from the window's settings, which the user may not
        // have in mind: say which it was and how to take another.
        if (!o.json && !o.fromList && !o.highest)
            s.out.say(QStringLiteral("prohledány adresy 0 až %1 a 255 (nejvyšší adresa z nastavení okna); "
                                     "jiný rozsah: --to N, jednotky ze seznamu: --from-list")
                          .arg(s.highest()));
        return status;
    }
};

} // namespace

const CliCommand& backupCommand()
{
    static const BackupCommand command;
    return command;
}
