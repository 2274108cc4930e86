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
#include "config/NamedSettings.h"
#include "config/UnitSelection.h"
#include "site/SiteBackup.h"
#include "site/SiteFile.h"
#include "widgets/Dialogs.h"
#include "widgets/Gauge.h"
#include "widgets/ListView.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// "001 VOQA 4.5.0": how the boxes name a unit.
QString unitText(const UnitRow& row)
{
    return QStringLiteral("%1 %2 %3").arg(row.addr, row.type.trimmed(), row.firmware);
}

UnitRow rowOf(const SiteUnit& unit)
{
    return {addressText(unit.address), unit.type, unit.firmware, unit.serial};
}

int busAddressOf(const UnitRow& row)
{
    return selectUnit(row.addr, row.type, row.firmware).busAddr.value_or(0);
}

// A heading with a count, then one indented line for each unit it counts.
QString countedLines(const QString& heading, const QStringList& lines)
{
    QString text = QStringLiteral("%1: %2").arg(heading).arg(lines.size());
    for (const QString& line : lines)
        text += QStringLiteral("\n    ") + line;
    return text;
}

// A unit of the file as the restore goes on with it: the core's plan, and
// for a unit to be written what it holds now.
struct PlannedUnit {
    RestorePlan plan;
    std::optional<std::vector<uint8_t>> current; // none when it could not be read
    QString readFailure;

    bool writes() const { return plan.writes() && current.has_value(); }
};

QString outcomeText(const PlannedUnit& unit)
{
    const RestorePlan& plan = unit.plan;
    if (plan.writes() && !unit.current)
        return QStringLiteral("vynechat – konfiguraci nelze přečíst (%1)").arg(unit.readFailure);
    switch (plan.action) {
    case RestorePlan::Action::Restore:
        return QStringLiteral("obnovit");
    case RestorePlan::Action::RestoreReplaced:
        return QStringLiteral("obnovit – vyměněná jednotka (teď %1)").arg(plan.found->serial);
    case RestorePlan::Action::SkipDifferent:
        return QStringLiteral("vynechat – %1").arg(plan.problem);
    case RestorePlan::Action::SkipMissing:
        return QStringLiteral("vynechat – jednotka chybí (%1)").arg(plan.problem);
    }
    return {};
}

RestorePreviewUnit previewOf(const PlannedUnit& planned, const SiteUnit& saved)
{
    const UnitRow row = rowOf(saved);
    RestorePreviewUnit unit{QStringLiteral("%1  %2").arg(unitText(row), row.serial), outcomeText(planned),
                            planned.writes(), {}};
    if (!planned.writes())
        return unit;
    const ConfigLayout layout = siteUnitLayout(saved);
    const std::vector<PanelWords> before = panelWords(layout, valuesFromConfig(layout, *planned.current));
    const std::vector<PanelWords> after = panelWords(layout, valuesFromConfig(layout, saved.config));
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i].value != after[i].value)
            unit.changes.push_back({after[i].caption, before[i].value, after[i].value});
    return unit;
}

InstallationReport reportFromSite(const SiteFileContents& site, const QString& source)
{
    InstallationReport report;
    report.made = site.installation.made.isValid() ? site.installation.made.toLocalTime()
                                                   : QFileInfo(source).lastModified();
    // Texts the file holds as they are: printed escaped.
    report.converter = siteFileText(site.installation.converter);
    report.port = siteFileText(site.installation.port);
    report.source = QFileInfo(source).fileName();
    for (const SiteUnit& unit : site.units) {
        ReportUnit entry{rowOf(unit), true, {}};
        const ConfigLayout layout = siteUnitLayout(unit);
        for (const PanelWords& words : panelWords(layout, valuesFromConfig(layout, unit.config)))
            entry.settings.push_back({words.caption, words.value});
        report.units.push_back(entry);
    }
    for (const UnitRow& row : site.installation.otherUnits)
        report.units.push_back({row, false, {}});
    std::stable_sort(report.units.begin(), report.units.end(),
                     [](const ReportUnit& a, const ReportUnit& b) { return busAddressOf(a.row) < busAddressOf(b.row); });
    return report;
}

} // namespace

// Progress ----------------------------------------------------------------

void THlavni1::beginSiteProgress(int steps)
{
    siteProgress_ = true;
    // As during a scan, but the selected unit and its panel stay: they come
    // back as they were.
    siteDisabled_.clear();
    for (QWidget* w : std::initializer_list<QWidget*>{boxJednotky, UpDownAdresa, btnVse, btnNic, btnZapis, btnCteni,
                                                      panels->boxVoqa, panels->boxVoqi, panels->boxZelk,
                                                      panels->boxKr06, panels->boxOxf})
        if (w->isEnabled()) {
            siteDisabled_.push_back(w);
            w->setEnabled(false);
        }
    setMenusEnabled(false);
    qApp->installEventFilter(this);
    gaugeBar->setMaxValue(steps);
    gaugeBar->setProgress(0);
    gaugeBar->setShowText(false);
    gaugeBar->show();
    labelGaugeBar->setText(QStringLiteral("Adresa"));
    labelGaugeBar->show();
}

void THlavni1::siteProgressStep(int address)
{
    gaugeBar->addProgress(1);
    labelGaugeBar->setText(QStringLiteral("Adresa %1").arg(address));
    labelGaugeBar->adjustSize();
    labelGaugeBar->repaint();
}

void THlavni1::endSiteProgress()
{
    gaugeBar->setProgress(0);
    gaugeBar->hide();
    labelGaugeBar->hide();
    for (QWidget* w : siteDisabled_)
        w->setEnabled(true);
    siteDisabled_.clear();
    setMenusEnabled(true);
    qApp->removeEventFilter(this);
    siteProgress_ = false;
}

bool THlavni1::eventFilter(QObject* watched, QEvent* event)
{
    if (siteProgress_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        bus_.requestAbort();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

THlavni1::SitePass THlavni1::runSitePass(int count, const std::function<int(int)>& addressOf,
                                         const std::function<QString(int)>& step, const QString& what)
{
    SitePass end = SitePass::Completed;
    QString lineError;
    {
        BusOperation operation(bus_);
        beginSiteProgress(count);
        const bool finished = operation.run([&] {
            if (!operation.open()) {
                end = SitePass::NoPort;
                showOpenFailure(operation);
                return;
            }
            try {
                for (int i = 0; i < count && end == SitePass::Completed; ++i) {
                    bus_.pump();
                    siteProgressStep(addressOf(i));
                    lineError = step(i);
                    if (!lineError.isEmpty())
                        end = SitePass::LineFailed;
                }
            } catch (const ESynaSerError& e) {
                end = SitePass::LineFailed;
                lineError = QString::fromStdString(e.what());
            }
        });
        if (!finished)
            end = closePending_ ? SitePass::Closing : SitePass::Cancelled;
        operation.close();
        endSiteProgress();
        if (end == SitePass::LineFailed)
            showMessage(this, MessageIcon::Error, QStringLiteral("%1 přerušeno: %2.").arg(what, lineError));
    }
    finishOperation();
    return end;
}

std::vector<UnitRow> THlavni1::listedRows() const
{
    std::vector<UnitRow> rows;
    for (int i = 0; i < jednotkyView->rowCount(); ++i)
        rows.push_back({jednotkyView->caption(i), jednotkyView->subItem(i, 0), jednotkyView->subItem(i, 1),
                        jednotkyView->subItem(i, 2)});
    return rows;
}

// Backup ------------------------------------------------------------------

void THlavni1::menuZalohovatClick()
{
    if (!BusOperation::canStart(bus_))
        return;
    const std::vector<UnitRow> rows = listedRows();
    if (rows.empty()) {
        showMessage(this, MessageIcon::Error, QStringLiteral("Seznam jednotek je prázdný. Nejprve vyhledejte jednotky."));
        return;
    }
    const QString suggested =
        QDir::current().filePath(QStringLiteral("zaloha-%1.json").arg(QDate::currentDate().toString(Qt::ISODate)));
    const QString path = chooseFileToSave(this, QStringLiteral("Zálohovat konfiguraci"), suggested, siteFileFilter);
    if (path.isEmpty())
        return;

    std::vector<SiteUnit> units;
    int notConfigurable = 0;
    QStringList failed;
    const SitePass end = runSitePass(
        static_cast<int>(rows.size()), [&](int i) { return busAddressOf(rows[size_t(i)]); },
        [&](int i) {
            const UnitRow& row = rows[size_t(i)];
            // The list may be older than what is on the bus now: each unit
            // must first answer as the row's type and band.
            const UnitBackup backup = backupUnit(bus_, row, true);
            switch (backup.state) {
            case UnitBackup::State::BackedUp:
                units.push_back(backup.entry);
                break;
            case UnitBackup::State::NotConfigurable:
                ++notConfigurable;
                break;
            case UnitBackup::State::Damaged:
                failed << QStringLiteral("%1: poškozený záznam v seznamu jednotek").arg(unitText(row));
                break;
            case UnitBackup::State::NotThere:
            case UnitBackup::State::ReadFailed:
                failed << QStringLiteral("%1: %2").arg(unitText(row), backup.why);
                break;
            case UnitBackup::State::LineFailed:
                return backup.why;
            }
            return QString();
        },
        QStringLiteral("Zálohování"));
    if (end == SitePass::Cancelled)
        showMessage(this, MessageIcon::Information, QStringLiteral("Zálohování zrušeno, záloha nebyla uložena."));
    if (end != SitePass::Completed)
        return;
    if (!backupWorthSaving(units)) {
        showMessage(this, MessageIcon::Error,
                    QStringLiteral("Žádnou jednotku se nepodařilo zálohovat, záloha nebyla uložena.\n\nNelze konfigurovat: %1\n%2")
                        .arg(notConfigurable)
                        .arg(countedLines(QStringLiteral("Selhalo"), failed)));
        return;
    }

    if (!saveSiteFile(path, units, siteInstallation(rows, converter_, bus_.portName()))) {
        showMessage(this, MessageIcon::Error, QStringLiteral("Zálohu nelze uložit do souboru %1.").arg(path));
        return;
    }
    lastBackupFile = path;
    showMessage(this, failed.isEmpty() ? MessageIcon::Information : MessageIcon::Error,
                QStringLiteral("Záloha uložena do souboru %1.\n\nZálohováno jednotek: %2\nNelze konfigurovat: %3\n%4")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(units.size())
                    .arg(notConfigurable)
                    .arg(countedLines(QStringLiteral("Selhalo"), failed)));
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
    const int count = static_cast<int>(site.units.size());
    auto addressOf = [&](int i) { return site.units[size_t(i)].address; };

    // Every unit is read first; nothing is written before the user saw what
    // would change.
    std::vector<PlannedUnit> plans;
    const SitePass read = runSitePass(
        count, addressOf,
        [&](int i) {
            const SiteUnit& unit = site.units[size_t(i)];
            PlannedUnit planned{planRestore(bus_, unit), std::nullopt, QString()};
            if (planned.plan.writes()) {
                const ConfigTransfer now =
                    readUnitConfiguration(bus_, static_cast<uint8_t>(unit.address), siteUnitLayout(unit));
                if (now.end == ConfigTransfer::End::LineFailed)
                    return now.failure;
                if (now.end == ConfigTransfer::End::Done)
                    planned.current = now.config;
                planned.readFailure = now.failure;
            }
            plans.push_back(planned);
            return QString();
        },
        QStringLiteral("Čtení jednotek"));
    if (read == SitePass::Cancelled)
        showMessage(this, MessageIcon::Information, QStringLiteral("Obnova zrušena, nic nebylo zapsáno."));
    if (read != SitePass::Completed)
        return;

    std::vector<RestorePreviewUnit> preview;
    for (size_t i = 0; i < plans.size(); ++i)
        preview.push_back(previewOf(plans[i], site.units[i]));
    RestoreDialog dialog(path, preview, this);
    if (!confirmDialog(dialog))
        return;

    std::vector<size_t> toWrite;
    QStringList skipped;
    for (size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].writes())
            toWrite.push_back(i);
        else
            skipped << QStringLiteral("%1: %2").arg(unitText(plans[i].plan.saved), outcomeText(plans[i]));
    }
    QStringList restored;
    QStringList failed;
    const SitePass write = runSitePass(
        static_cast<int>(toWrite.size()), [&](int k) { return site.units[toWrite[size_t(k)]].address; },
        [&](int k) {
            const RestorePlan& plan = plans[toWrite[size_t(k)]].plan;
            const ConfigTransfer result = restoreUnit(bus_, plan, site.units[toWrite[size_t(k)]]);
            QString line = unitText(plan.saved);
            switch (result.end) {
            case ConfigTransfer::End::Done:
                if (plan.action == RestorePlan::Action::RestoreReplaced)
                    line += QStringLiteral(": vyměněná jednotka (v záloze %1, teď %2)")
                                .arg(plan.saved.serial, plan.found->serial);
                restored << line;
                break;
            case ConfigTransfer::End::UnitFailed:
                failed << QStringLiteral("%1: %2").arg(line, result.failure);
                break;
            case ConfigTransfer::End::LineFailed:
                return result.failure;
            }
            return QString();
        },
        QStringLiteral("Obnova"));
    if (write == SitePass::Closing || write == SitePass::NoPort)
        return;
    QString summary = write == SitePass::Completed ? QString() : QStringLiteral("Obnova nebyla dokončena.\n\n");
    summary += QStringLiteral("Obnoveno jednotek: %1 z %2").arg(restored.size()).arg(count);
    for (const QString& line : restored)
        summary += QStringLiteral("\n    ") + line;
    summary += QLatin1Char('\n') + countedLines(QStringLiteral("Vynecháno"), skipped);
    summary += QLatin1Char('\n') + countedLines(QStringLiteral("Selhalo"), failed);
    const bool allGood = write == SitePass::Completed && skipped.isEmpty() && failed.isEmpty();
    showMessage(this, allGood ? MessageIcon::Information : MessageIcon::Error, summary);
}

// The installation report -------------------------------------------------

void THlavni1::menuProtokolClick()
{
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
    const QString pdf = chooseFileToSave(this, QStringLiteral("Protokol instalace – uložit"),
                                         info.dir().filePath(info.completeBaseName() + QStringLiteral(".pdf")), reportFileFilter);
    if (pdf.isEmpty())
        return;
    QString error;
    if (!saveReportPdf(pdf, reportFromSite(site, source), &error)) {
        showMessage(this, MessageIcon::Error,
                    QStringLiteral("Protokol nelze uložit do souboru %1 (podrobnosti: %2).").arg(pdf, error));
        return;
    }
    if (askQuestion(this, QStringLiteral("Protokol instalace uložen do souboru %1.\nOtevřít ho v prohlížeči?")
                              .arg(QDir::toNativeSeparators(pdf))))
        openInViewer(pdf);
}
