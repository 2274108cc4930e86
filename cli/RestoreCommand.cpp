/*
 * Writes the units saved in a site file back over the bus, one after another, and reports on each.
 * The file is loaded before the port is opened, and a dry run ends there with the requests
 * printed. Otherwise each unit is first planned against what is found on the bus and then written
 * if the plan allows it. A refused or failed unit does not stop the others, but a failed line
 * does. The outcome is gathered in a JSON report, a count and an exit code.
 */
#include "cli/BusCommand.h"
#include "cli/CliSession.h"
#include "config/ConfigExchange.h"
#include "site/SiteBackup.h"
#include "site/SiteFile.h"

// restore: each unit of a site file written back where the unit at its
// address has the same type and firmware band; --dry-run prints the
// requests instead.

namespace {

class RestoreCommand : public BusCommand {
public:
    const char* name() const override { return "restore"; }
    QString arguments() const override { return QStringLiteral("SOUBOR"); }
    QString summary() const override
    {
        return QStringLiteral("zapíše zálohu zpět do jednotek stejného typu a pásma firmwaru;\n"
                              "--dry-run jen vypíše požadavky a nic neodešle");
    }
    QList<QCommandLineOption> ownOptions() const override { return {QCommandLineOption(QStringLiteral("dry-run"))}; }

    QString parse(const QCommandLineParser& line, const QStringList& arguments) override
    {
        if (const QString error = parseCommon(line); !error.isEmpty())
            return error;
        dryRun_ = line.isSet(QStringLiteral("dry-run"));
        if (arguments.size() != 1)
            return QStringLiteral("příkaz restore bere právě jeden soubor");
        file_ = arguments.first();
        return {};
    }

protected:
    // The site file is read whole before the port is opened; --dry-run ends
    // there.
    std::optional<int> beforeOpening(CliSession& s) override
    {
        // Kept in a member because runOnBus works from the same contents once the port is open.
        site_ = loadSiteFile(file_);
        if (!site_.error.isEmpty()) {
            s.out.complain(site_.error + QStringLiteral("; nic neodesláno"));
            return exitUnitFailed;
        }
        // Returning a value ends the command with that exit code, and returning none lets it go on
        // to the bus. The dry run always returns one, so runOnBus can report dry_run as false.
        if (dryRun_)
            return dryRun(s, site_);
        return std::nullopt;
    }

    int runOnBus(CliSession& s) override
    {
        const CommonOptions& o = s.options;
        const SiteFileContents& site = site_;
        if (!o.json)
            s.out.say(tableHeading(QStringLiteral("stav")));
        QJsonArray report;
        int status = exitOk;
        int restored = 0;
        // The callback's return value steers the pass: an empty string moves on to the next unit,
        // a text is the line's failure and ends it. That is why refused and failed units return an
        // empty string after being recorded.
        const UnitPass pass = runUnitPass(
            s.link, static_cast<int>(site.units.size()),
            [&](int i) { s.out.progress(QStringLiteral("jednotka %1/%2").arg(i + 1).arg(site.units.size())); },
            [&](int i) -> QString {
                const SiteUnit& unit = site.units[size_t(i)];
                const RestorePlan plan = planRestore(s.link, unit);
                // The entry starts from the saved unit, and each way out of the callback adds a
                // status and appends it, so a unit that was tried has one entry in the report.
                QJsonObject entry = plan.saved.json();
                if (!plan.writes()) {
                    s.out.complain(QStringLiteral("%1: %2, neobnovena").arg(plan.saved.label(), plan.problem));
                    entry.insert(QStringLiteral("status"), QStringLiteral("refused"));
                    report.append(entry);
                    // The status is never set back to exitOk. With three units and the second
                    // refused, the summary counts 2 of 3 and the command still ends with
                    // exitUnitFailed.
                    status = exitUnitFailed;
                    return QString();
                }
                // Planned just now, in this operation.
                const UnitTransfer transfer = restoreUnit(s.link, plan, unit, UnitCheck::Identified);
                // Checked before s.status, because a failed line ends the whole pass, while the
                // failures handled below concern one unit. The unit is recorded before the return,
                // so the report shows where the restore stopped.
                if (transfer.end == UnitTransfer::End::LineFailed) {
                    entry.insert(QStringLiteral("status"), QStringLiteral("line_failed"));
                    report.append(entry);
                    return plan.saved.label() + QStringLiteral(": ") + transfer.failure;
                }
                const int written = s.status(transfer, QStringLiteral("neobnovena"));
                if (written != exitOk) {
                    entry.insert(QStringLiteral("status"), QStringLiteral("failed"));
                    report.append(entry);
                    status = exitUnitFailed;
                    return QString();
                }
                ++restored;
                // A unit replaced by another of the same type and band is
                // restored all the same, and said to be another one.
                const Unit& found = *plan.found;
                // A replaced unit counts among the restored ones; just the wording and the JSON
                // status differ.
                const bool replaced = plan.action == RestorePlan::Action::RestoreReplaced;
                QString state = QStringLiteral("obnovena");
                if (replaced)
                    state += QStringLiteral(", vyměněná jednotka (v záloze %1)").arg(unit.unit.serial);
                // The band matched, but the exact firmware may differ. The table row shows the
                // firmware found on the bus, so the one in the backup is added to the text.
                if (found.firmware != unit.unit.firmware)
                    state += QStringLiteral(", firmware v záloze %1").arg(unit.unit.firmware);
                if (!o.json)
                    s.out.say(tableRow(found.row(), state));
                entry.insert(QStringLiteral("status"),
                             replaced ? QStringLiteral("replaced") : QStringLiteral("restored"));
                entry.insert(QStringLiteral("serial_on_bus"), found.serial);
                entry.insert(QStringLiteral("firmware_on_bus"), found.firmware);
                report.append(entry);
                return QString();
            });
        // Why the line ended the restore before the last unit; what was done
        // up to then is still said, unit by unit and in the summary.
        const QString lineError = pass.lineFailure;
        s.out.progress({});
        if (!lineError.isEmpty())
            s.out.complain(QStringLiteral("obnova přerušena: %1").arg(lineError));
        if (o.json) {
            QJsonObject object{
                {QStringLiteral("file"), file_}, {QStringLiteral("dry_run"), false}, {QStringLiteral("units"), report}};
            if (!lineError.isEmpty())
                object.insert(QStringLiteral("line_error"), lineError);
            s.out.printJson(object);
        } else {
            s.out.say(QStringLiteral("obnoveno jednotek: %1 z %2").arg(restored).arg(site.units.size()));
        }
        // A line failure outranks the units' own status: if unit 2 was refused and the line failed
        // at unit 4, the result is exitNoPort, not exitUnitFailed.
        return lineError.isEmpty() ? status : exitNoPort;
    }

private:
    int dryRun(CliSession& s, const SiteFileContents& site) const
    {
        const CommonOptions& o = s.options;
        QJsonArray report;
        if (!o.json)
            s.out.say(tableHeading(QStringLiteral("adresa | požadavek")));
        for (const SiteUnit& unit : site.units) {
            // The request is encoded from the saved layout and bytes alone. No unit is asked, so a
            // unit listed here may still be refused in a real restore.
            const std::vector<uint8_t> request = unit.layout.writeRequest(unit.config);
            if (!o.json)
                s.out.say(tableRow(unit.unit.row(),
                                   QStringLiteral("%1 | %2").arg(unit.unit.address).arg(bytesText(request))));
            QJsonObject entry = unit.unit.json();
            entry.insert(QStringLiteral("request"), bytesJson(request));
            report.append(entry);
        }
        if (o.json)
            s.out.printJson({{QStringLiteral("file"), file_},
                             {QStringLiteral("dry_run"), true},
                             {QStringLiteral("units"), report}});
        return exitOk;
    }

    QString file_;
    bool dryRun_ = false;
    SiteFileContents site_;
};

} // namespace

std::unique_ptr<CliCommand> makeRestoreCommand()
{
    return std::make_unique<RestoreCommand>();
}
