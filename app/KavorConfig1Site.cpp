// The main window's site entries under "Program": back up every unit of the
// list into a site file, restore units from one, and the installation
// report. The bus work is the core's; here are the progress, the dialogs and
// the boxes.
#include "app/KavorConfig1.h"

#include "app/InstallationReport.h"
#include "app/ProgramTexts.h"
#include "app/RestoreDialog.h"
#include "bus/BusOperation.h"
#include "config/ConfigExchange.h"
#include "site/RestorePreview.h"
#include "site/SiteBackup.h"
#include "site/SiteFile.h"
#include "site/SiteReport.h"
#include "widgets/Dialogs.h"
#include "widgets/Gauge.h"
#include "widgets/ListView.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

// A heading with a count, then one indented line for each unit it counts.
QString countedLines(const QString& heading, const QStringList& lines)
{
    // Two failed units give "Selhalo: 2" and two indented lines, and an empty list gives just
    // "Selhalo: 0". The lines are appended, not passed through arg, so a percent sign in them is
    // not taken for a place marker.
    QString text = QStringLiteral("%1: %2").arg(heading).arg(lines.size());
    for (const QString& line : lines)
        text += QStringLiteral("\n    ") + line;
    return text;
}

} // namespace

// Progress ----------------------------------------------------------------

THlavni1::SitePass THlavni1::runSitePass(int count, const std::function<int(int)>& addressOf,
                                         const std::function<QString(int)>& step, const QString& interrupted)
{
    // Cancelled is the starting value because nothing sets it later: a pass broken off before
    // runUnitPass returns leaves it standing, and so does a runOperation that does not start the
    // body.
    SitePass end = SitePass::Cancelled;
    QString lineError;
    runOperation(
        State::SitePass,
        [&](BusOperation& operation) {
            // The chosen unit and its panel stay: they come back as they
            // were. Esc cancels.
            qApp->installEventFilter(this);
            // Filter and progress are set up before the port is opened, so the report below can
            // undo both in the same way even when opening fails.
            showProgress(count);
            if (!operation.open()) {
                end = SitePass::NoPort;
                showOpenFailure(operation);
                return;
            }
            showLockWarning();
            const UnitPass pass = runUnitPass(
                bus_, count, [&](int i) { progressStep(addressOf(i)); }, step);
            // Reached only when runUnitPass returns, that is, after the last step or after a step
            // reported a line failure.
            end = pass.lineFailed ? SitePass::LineFailed : SitePass::Completed;
            lineError = pass.lineFailure;
        },
        [&] {
            // Splits the broken-off passes in two, so that callers can report a cancel by the user
            // and stay silent when the window is closing. A pass that completed keeps its result
            // even with a close pending.
            if (closePending_ && end == SitePass::Cancelled)
                end = SitePass::Closing;
            hideProgress();
            qApp->removeEventFilter(this);
            if (end == SitePass::LineFailed) {
                // A worded failure brings its own full stop.
                if (!lineError.endsWith(QLatin1Char('.')))
                    lineError += QLatin1Char('.');
                // Gives for example "Záloha přerušena: " and the failure. Both texts go in with
                // one arg call, so a percent sign in one cannot be mistaken for the other's
                // marker.
                showMessage(this, MessageIcon::Error, QStringLiteral("%1: %2").arg(interrupted, lineError));
            }
        });
    return end;
}

// Backup ------------------------------------------------------------------

void THlavni1::menuZalohovatClick()
{
    // Asked before the file dialog, so that nobody picks a file for a backup that cannot start.
    if (!BusOperation::canStart(bus_))
        return;
    // A copy made now. The pass, the tally and the saved file all go by it, so a row index means
    // the same entry throughout.
    const UnitList listed = listedUnits();
    if (listed.empty()) {
        showMessage(this, MessageIcon::Error,
                    QStringLiteral("Seznam jednotek je prázdný. Nejprve vyhledejte jednotky."));
        return;
    }
    // The date has the form year-month-day, and the folder is the current working directory.
    const QString suggested = QDir::current().filePath(
        QStringLiteral("zaloha-%1.json").arg(QDate::currentDate().toString(Qt::ISODate)));
    const QString path = chooseFileToSave(this, QStringLiteral("Zálohovat konfiguraci"), suggested, siteFileFilter);
    if (path.isEmpty())
        return;

    // Filled step by step through the reference the lambda holds, and used only once the pass has
    // completed.
    BackupTally tally;
    const SitePass end = runSitePass(
        listed.size(),
        [&](int i) {
            const ListedUnit& entry = listed.at(i);
            // A row without a unit has no address, so the progress shows 0 for it; its step is
            // still run.
            return entry.unit ? int(entry.unit->address) : 0;
        },
        [&](int i) {
            const ListedUnit& entry = listed.at(i);
            // The list may be older than what is on the bus now: each unit
            // is identified first.
            const UnitBackup backup = backupListedUnit(bus_, entry);
            // Every outcome is counted, a line failure included. Only that one returns a text, and
            // a text is what ends the pass; a unit that fails in another way lets the next one
            // have its turn.
            tally.add(entry.row(), backup);
            return backup.state == UnitBackup::State::LineFailed ? backup.why : QString();
        },
        QStringLiteral("Záloha přerušena"));
    // Only a cancel needs a word here: runSitePass has already shown its box for a missing port or
    // a failed line, and a closing window gets none. In all these cases no file is written.
    if (end == SitePass::Cancelled)
        showMessage(this, MessageIcon::Information, QStringLiteral("Zálohování zrušeno, záloha nebyla uložena."));
    if (end != SitePass::Completed)
        return;
    if (!backupWorthSaving(tally.units)) {
        showMessage(this, MessageIcon::Error,
                    QStringLiteral(
                        "Žádnou jednotku se nepodařilo zálohovat, záloha nebyla uložena.\n\nNelze konfigurovat: %1\n%2")
                        .arg(tally.notConfigurable)
                        .arg(countedLines(QStringLiteral("Selhalo"), tally.failed)));
        return;
    }

    // The path to save to may differ from the chosen one, so everything below uses
    // destination.path. When it differs, the reason ends up in the warning.
    const BackupDestination destination = backupDestination(path, tally.units, bus_.lateBytes());
    QString problem;
    if (!saveSiteFile(destination.path, tally.units, siteInstallation(listed, converter_, bus_.portName()), &problem)) {
        showMessage(this, MessageIcon::Error,
                    QStringLiteral("Zálohu nelze uložit do souboru %1.\n%2").arg(destination.path, problem));
        return;
    }
    // Set only after a successful save, because restore and report offer this file first.
    lastBackupFile = destination.path;
    // Each warning brings its own blank line in front, so none, one or both can be put at the end
    // of the message.
    QString warning;
    if (!destination.late.isEmpty())
        warning += QStringLiteral("\n\nPozor: %1; jednotka na některé z těchto adres mohla odpovědět pozdě a v záloze "
                                  "chybět.")
                       .arg(destination.late);
    if (!destination.reason.isEmpty())
        warning += QStringLiteral("\n\nPozor: %1, záloha proto uložena vedle něj, původní soubor ponechán.")
                       .arg(destination.reason);
    // Units that cannot be configured do not count as trouble. Three saved, one not configurable
    // and none failed still gives the information icon, provided the destination is clean.
    showMessage(this, tally.failed.isEmpty() && destination.clean() ? MessageIcon::Information : MessageIcon::Error,
                QStringLiteral("Záloha uložena do souboru %1.\n\nZálohováno jednotek: %2\nNelze konfigurovat: %3\n%4%5")
                    .arg(QDir::toNativeSeparators(destination.path))
                    .arg(tally.units.size())
                    .arg(tally.notConfigurable)
                    .arg(countedLines(QStringLiteral("Selhalo"), tally.failed), warning));
}

// Restore -----------------------------------------------------------------

void THlavni1::menuObnovitZeZalohyClick()
{
    if (!BusOperation::canStart(bus_))
        return;
    const QString path = chooseFileToOpen(this, QStringLiteral("Obnovit ze zálohy"), lastBackupFile, siteFileFilter);
    if (path.isEmpty())
        return;
    // A damaged file, or one of a newer version, is refused before the port
    // is even opened.
    const SiteFileContents site = loadSiteFile(path);
    if (!site.error.isEmpty()) {
        showMessage(this, MessageIcon::Error,
                    QStringLiteral("Zálohu nelze použít, nic nebylo odesláno.\n%1").arg(site.error));
        return;
    }
    // The number of units in the file. It stays the total in the summary, however many are
    // written.
    const int count = static_cast<int>(site.units.size());
    auto addressOf = [&](int i) { return int(site.units[size_t(i)].unit.address); };

    // Every unit is read first; nothing is written before the user saw what
    // would change.
    std::vector<PlannedUnit> plans;
    const SitePass read = runSitePass(
        count, addressOf,
        [&](int i) {
            const PlannedUnit planned = planRestoreReading(bus_, site.units[size_t(i)]);
            // A line failure ends the pass before anything is added. Each other step adds exactly
            // one plan, so after a completed pass plans[i] belongs to site.units[i]; the preview
            // and the writing rely on that.
            if (planned.lineFailed)
                return planned.readFailure;
            plans.push_back(planned);
            return QString();
        },
        QStringLiteral("Čtení jednotek přerušeno"));
    if (read == SitePass::Cancelled)
        showMessage(this, MessageIcon::Information, QStringLiteral("Obnova zrušena, nic nebylo zapsáno."));
    // Past this point there is a plan for every unit of the file.
    if (read != SitePass::Completed)
        return;

    std::vector<RestorePreviewUnit> preview;
    for (size_t i = 0; i < plans.size(); ++i)
        preview.push_back(previewOf(plans[i], site.units[i]));
    // The dialog stands between two operations, with the port released, so the bus may change
    // while the user reads. Declining it leaves every unit as it was.
    RestoreDialog dialog(path, preview, this);
    if (!confirmDialog(dialog))
        return;

    // Holds indices into plans and site.units, not units. With three units and the second skipped
    // it is {0, 2}, so step k = 1 of the writing pass handles unit 2.
    std::vector<size_t> toWrite;
    QStringList skipped;
    for (size_t i = 0; i < plans.size(); ++i) {
        // A unit whose present configuration could not be read is written
        // all the same (RestorePlan::writes).
        if (plans[i].plan.writes())
            toWrite.push_back(i);
        else
            skipped << QStringLiteral("%1: %2").arg(plans[i].plan.saved.label(), outcomeText(plans[i]));
    }
    QStringList restored;
    QStringList failed;
    const SitePass write = runSitePass(
        static_cast<int>(toWrite.size()), [&](int k) { return int(site.units[toWrite[size_t(k)]].unit.address); },
        [&](int k) {
            const RestorePlan& plan = plans[toWrite[size_t(k)]].plan;
            // The plan was made in an operation before the preview: the
            // unit is identified again before it is written.
            const UnitTransfer result = restoreUnit(bus_, plan, site.units[toWrite[size_t(k)]], UnitCheck::Identify);
            QString line = plan.saved.label();
            // An absent or failing unit is noted and the pass goes on; a line failure stops it.
            // The unit being written at that moment is in neither list, nor are those after it, so
            // the lists can add up to less than the file holds.
            switch (result.end) {
            case UnitTransfer::End::Done:
                // Only for a replaced unit is plan.found read, to show the new serial number
                // beside the saved one.
                if (plan.action == RestorePlan::Action::RestoreReplaced)
                    line += QStringLiteral(": vyměněná jednotka (v záloze %1, teď %2)")
                                .arg(plan.saved.serial, plan.found->serial);
                restored << line;
                break;
            case UnitTransfer::End::NotThere:
            case UnitTransfer::End::UnitFailed:
                failed << QStringLiteral("%1: %2").arg(line, result.failure);
                break;
            case UnitTransfer::End::LineFailed:
                return result.failure;
            }
            return QString();
        },
        QStringLiteral("Obnova přerušena"));
    // A cancel or a line failure goes on to the summary, because some units may have been written
    // by then and the user has to learn which.
    if (write == SitePass::Closing || write == SitePass::NoPort)
        return;
    QString summary = write == SitePass::Completed ? QString() : QStringLiteral("Obnova nebyla dokončena.\n\n");
    // With five units in the file, one skipped and one failed, this reads "Obnoveno jednotek: 3 z
    // 5".
    summary += QStringLiteral("Obnoveno jednotek: %1 z %2").arg(restored.size()).arg(count);
    for (const QString& line : restored)
        summary += QStringLiteral("\n    ") + line;
    summary += QLatin1Char('\n') + countedLines(QStringLiteral("Vynecháno"), skipped);
    summary += QLatin1Char('\n') + countedLines(QStringLiteral("Selhalo"), failed);
    // One skipped unit is enough for the error icon, even when the writing pass itself completed.
    const bool allGood = write == SitePass::Completed && skipped.isEmpty() && failed.isEmpty();
    showMessage(this, allGood ? MessageIcon::Information : MessageIcon::Error, summary);
}

// The installation report -------------------------------------------------

void THlavni1::menuProtokolClick()
{
    // The report is made from a site file alone and sends nothing to the bus, so it has no check
    // for a running operation.
    const QString source = chooseFileToOpen(this, QStringLiteral("Protokol instalace – záloha"), lastBackupFile,
                                            siteFileFilter);
    if (source.isEmpty())
        return;
    const SiteFileContents site = loadSiteFile(source);
    if (!site.error.isEmpty()) {
        showMessage(this, MessageIcon::Error, QStringLiteral("Ze zálohy nelze udělat protokol.\n%1").arg(site.error));
        return;
    }
    const QFileInfo info(source);
    // Suggests the folder of the backup and its name with only the last suffix replaced:
    // "dum.patro.json" becomes "dum.patro.pdf".
    const QString pdf = chooseFileToSave(this, QStringLiteral("Protokol instalace – uložit"),
                                         info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf")),
                                         reportFileFilter);
    if (pdf.isEmpty())
        return;
    QString error;
    if (!saveReportPdf(pdf, reportFromSite(site, source), &error)) {
        showMessage(this, MessageIcon::Error,
                    QStringLiteral("Protokol nelze uložit do souboru %1.\n%2").arg(pdf, error));
        return;
    }
    // Asked only once the file is saved. The native separators are for display; the viewer gets
    // the path as the dialog returned it.
    if (askQuestion(this, QStringLiteral("Protokol instalace uložen do souboru %1.\nOtevřít ho v prohlížeči?")
                              .arg(QDir::toNativeSeparators(pdf))))
        openInViewer(pdf);
}
