/*
 * Reads the configuration of many units in one pass and writes it to a single site file. parse()
 * fixes where the units come from; beforeOpening() fills list_ from the stored unit list, or
 * runOnBus() fills it from a scan, so that one loop serves both. A unit that fails is reported and
 * the pass goes on, while a failed line ends it with nothing written. The file is written once,
 * after the whole pass, and may land beside the one asked for.
 */
#include "cli/BusCommand.h"
#include "cli/CliSession.h"
#include "site/SiteBackup.h"
#include "site/SiteFile.h"
#include "units/UnitList.h"
#include "units/UnitListFile.h"

// backup: every configurable unit of a scan, or of the unit list, read into
// a site file.

namespace {

class BackupCommand : public BusCommand {
public:
    const char* name() const override { return "backup"; }
    QString arguments() const override { return QStringLiteral("SOUBOR"); }
    QString summary() const override
    {
        return QStringLiteral("záloha konfigurace všech jednotek vyhledávání (nebo seznamu\n"
                              "jednotek) do souboru JSON");
    }
    QList<QCommandLineOption> ownOptions() const override
    {
        return {HighestAddressOption::declaration(), QCommandLineOption(QStringLiteral("from-list")),
                QCommandLineOption(QStringLiteral("quick"))};
    }

    QString parse(const QCommandLineParser& line, const QStringList& arguments) override
    {
        fromList_ = line.isSet(QStringLiteral("from-list"));
        quick_ = line.isSet(QStringLiteral("quick"));
        // Both conflicts have the same ground: --quick and --to shape the scan, and with
        // --from-list no scan is made, so they would be silently ignored.
        if (quick_ && fromList_)
            return QStringLiteral("volby --quick a --from-list nejdou dohromady");
        if (line.isSet(QStringLiteral("to")) && fromList_)
            return QStringLiteral("volby --to a --from-list nejdou dohromady");
        if (const QString error = parseCommon(line); !error.isEmpty())
            return error;
        if (const QString error = highest_.parse(line); !error.isEmpty())
            return error;
        if (arguments.size() != 1)
            return QStringLiteral("příkaz backup bere právě jeden soubor");
        file_ = arguments.first();
        return {};
    }

protected:
    // The units of the unit list are known before the port is opened.
    std::optional<int> beforeOpening(CliSession& s) override
    {
        // Without --from-list there is nothing to prepare: list_ stays empty until the scan in
        // runOnBus().
        if (!fromList_)
            return std::nullopt;
        const LoadedUnitList& list = s.unitList();
        // A list that cannot be loaded ends the command here, before any port is searched for or
        // opened.
        if (list.status != LoadStatus::Loaded) {
            s.out.complain(s.unitListProblem());
            return exitUnitFailed;
        }
        list_ = UnitList::ofRows(list.rows);
        return std::nullopt;
    }

    int runOnBus(CliSession& s) override
    {
        const CommonOptions& o = s.options;
        // The units of a scan just made are backed up as it identified
        // them; those of the list are identified first.
        UnitList& listed = list_;
        if (!fromList_) {
            ScanResult scan;
            QuickScanInfo quick;
            // A status other than 0 ends the command, which works because exitOk is 0. The last
            // argument is null without --quick; what it receives is not used afterwards.
            if (const int status = s.scanUnits(scan, highest_.highest(s), false, quick_ ? &quick : nullptr))
                return status;
            listed = UnitList::ofUnits(scan.units);
        }

        if (!o.json)
            s.out.say(tableHeading(QStringLiteral("stav")));
        // Moves only from exitOk to exitUnitFailed and is never set back: with units 1 and 3 read
        // and unit 2 failed, the pass runs to its end and the exit status is 1.
        int status = exitOk;
        BackupTally tally;
        QJsonArray report;
        auto note = [&](QJsonObject entry, const char* state) {
            entry.insert(QStringLiteral("status"), QLatin1String(state));
            report.append(entry);
        };
        // Set only when a unit's own reading reports the line as failed; left empty, the message
        // below goes without a label.
        QString lineFailedAt;
        // The second callback answers with an empty string to go on to the next unit, or with the
        // cause to end the pass as a line failure.
        const UnitPass pass = runUnitPass(
            s.link, listed.size(),
            [&](int i) { s.out.progress(QStringLiteral("jednotka %1/%2").arg(i + 1).arg(listed.size())); },
            [&](int i) -> QString {
                const ListedUnit& entry = listed.at(i);
                const UnitRow row = entry.row();
                // Only a scanned entry has its unit dereferenced here; a listed one is handed over
                // whole, since its row may turn out damaged.
                const UnitBackup backup = fromList_ ? backupListedUnit(s.link, entry)
                                                    : backupUnit(s.link, *entry.unit, UnitCheck::Identified);
                // Added before the states are told apart, so the tally sees every outcome, a
                // failed line included.
                tally.add(row, backup);
                const QString label = backup.label(row);
                // There is no default: a state added without a case would reach the empty return
                // below and go unreported.
                switch (backup.state) {
                case UnitBackup::State::BackedUp:
                    if (!o.json)
                        s.out.say(tableRow(backup.unit->row(), QStringLiteral("zálohována")));
                    note(backup.unit->json(), "backed_up");
                    break;
                case UnitBackup::State::Damaged:
                    s.out.complain(QStringLiteral("poškozený záznam v seznamu jednotek: adresa „%1“")
                                       .arg(printableText(row.addr)));
                    // The row as the file has it: its address is no number.
                    note({{QStringLiteral("address"), row.addr},
                          {QStringLiteral("type"), row.type},
                          {QStringLiteral("firmware"), row.firmware},
                          {QStringLiteral("serial"), row.serial}},
                         "damaged");
                    status = exitUnitFailed;
                    break;
                // Not a failure: the unit is listed in the report, but status is left as it was.
                case UnitBackup::State::NotConfigurable:
                    if (!o.json)
                        s.out.say(tableRow(backup.unit->row(), QStringLiteral("nelze konfigurovat")));
                    note(backup.unit->json(), "not_configurable");
                    break;
                case UnitBackup::State::NotThere:
                    s.out.complain(QStringLiteral("%1: %2, nezálohována").arg(label, backup.why));
                    note(backup.unit->json(), "failed");
                    status = exitUnitFailed;
                    break;
                case UnitBackup::State::ReadFailed:
                case UnitBackup::State::Unsavable:
                    s.out.complain(label + QStringLiteral(": ") + backup.why);
                    note(backup.unit->json(), "failed");
                    status = exitUnitFailed;
                    break;
                // No entry is added to the report for this unit, and status needs no change
                // because the branch after the pass returns exitNoPort itself.
                case UnitBackup::State::LineFailed:
                    lineFailedAt = label;
                    return backup.why;
                }
                return QString();
            });
        if (pass.lineFailed) {
            // What was read up to here is said, but not saved: a backup
            // cut short would replace a whole one.
            s.out.progress({});
            s.out.complain((lineFailedAt.isEmpty() ? QString() : lineFailedAt + QStringLiteral(": "))
                           + pass.lineFailure);
            s.out.complain(QStringLiteral("záloha přerušena, soubor %1 nezapsán (přečteno jednotek: %2)")
                               .arg(file_)
                               .arg(tally.units.size()));
            if (o.json)
                s.out.printJson({{QStringLiteral("file"), file_},
                                 {QStringLiteral("saved"), false},
                                 {QStringLiteral("units"), report},
                                 {QStringLiteral("line_error"), pass.lineFailure}});
            return exitNoPort;
        }
        s.out.progress({});

        // Returns exitUnitFailed outright, because status may still be exitOk here: a unit that
        // cannot be configured does not change it.
        if (!backupWorthSaving(tally.units)) {
            s.out.complain(QStringLiteral("žádná jednotka nebyla zálohována, soubor %1 nezapsán").arg(file_));
            if (o.json)
                s.out.printJson({{QStringLiteral("file"), file_},
                                 {QStringLiteral("saved"), false},
                                 {QStringLiteral("units"), report}});
            return exitUnitFailed;
        }

        // Asked only after the pass, so that lateBytes() covers all the reading. The path may
        // differ from file_, so everything from here on must use destination.path.
        const BackupDestination destination = backupDestination(file_, tally.units, s.link.lateBytes());
        QString problem;
        if (!saveSiteFile(destination.path, tally.units, siteInstallation(listed, s.converter, s.link.portName()),
                          &problem)) {
            s.out.complain(QStringLiteral("záloha nezapsána: %1").arg(problem));
            return exitUnitFailed;
        }
        if (!destination.late.isEmpty())
            s.out.complain(destination.late
                           + QStringLiteral("; jednotka na některé z těchto adres mohla odpovědět pozdě a v záloze "
                                            "chybět"));
        if (!destination.reason.isEmpty())
            s.out.complain(QStringLiteral("%1; záloha proto uložena vedle něj do %2, původní soubor ponechán")
                               .arg(destination.reason, destination.path));
        // The file is saved by now; the status still turns to 1, so that a script notices even
        // when every unit was read.
        if (!destination.clean())
            status = exitUnitFailed;
        // The path reported is the one written. The key saved appears only in the objects printed
        // when nothing was written.
        if (o.json)
            s.out.printJson({{QStringLiteral("file"), destination.path}, {QStringLiteral("units"), report}});
        else
            s.out.say(
                QStringLiteral("záloha uložena do %1 (jednotek: %2)").arg(destination.path).arg(tally.units.size()));
        // The range came from the window's settings, which the user may not
        // have in mind: say which it was and how to take another.
        if (!o.json && !fromList_ && !highest_.given())
            s.out.say(highest_.storedRangeNote(s) + QStringLiteral(", jednotky ze seznamu: --from-list"));
        return status;
    }

private:
    QString file_;
    HighestAddressOption highest_;
    bool fromList_ = false;
    bool quick_ = false;
    UnitList list_; // the units backed up, from the list or a scan
};

} // namespace

std::unique_ptr<CliCommand> makeBackupCommand()
{
    return std::make_unique<BackupCommand>();
}
