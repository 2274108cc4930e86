/*
 * Backs up the units of a site and restores them over a BusLink, one unit at a time. backupUnit()
 * turns a read into a UnitBackup, which BackupTally::add() sorts into entries to save, a count or
 * failure texts. For a restore, planRestore() must come first, since restoreUnit() writes to the
 * unit it found. runUnitPass() drives a step for each unit until the line fails, and
 * backupDestination() chooses a path that does not replace a file holding more than the new
 * backup.
 */
#include "site/SiteBackup.h"

#include "settings/CheckedFile.h"
#include "units/UnitScan.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QString unsavableWhy()
{
    return QStringLiteral("identifikace jednotky obsahuje znaky, které soubor zálohy nepřipouští, vynechána ze zálohy");
}

} // namespace

UnitBackup backupUnit(BusLink& link, const Unit& unit, UnitCheck check)
{
    UnitBackup backup;
    backup.unit = unit;
    // A firmware text that is no version number cannot be configured
    // either: the window refuses to select its row.
    if (!configLayoutOf(unit)) {
        // Such a unit is not read from the bus. Normally it is only counted, but one whose
        // identification the file refuses becomes Unsavable, so the tally names it with a reason.
        backup.state = UnitBackup::State::NotConfigurable;
        if (!siteFileRefuses(unit).isEmpty()) {
            backup.state = UnitBackup::State::Unsavable;
            backup.why = unsavableWhy();
        }
        return backup;
    }
    const UnitTransfer read = readUnit(link, unit, check);
    backup.unit = read.unit;
    backup.why = read.failure;
    switch (read.end) {
    case UnitTransfer::End::Done:
        backup.state = UnitBackup::State::BackedUp;
        backup.entry = *read.held;
        // What the backup writes, its own restore must read.
        if (!siteFileRefuses(backup.entry).isEmpty()) {
            // The entry stays filled in, but this state keeps BackupTally::add() from putting it
            // among the units to save.
            backup.state = UnitBackup::State::Unsavable;
            backup.why = unsavableWhy();
        }
        break;
    case UnitTransfer::End::NotThere:
        backup.state = UnitBackup::State::NotThere;
        break;
    case UnitTransfer::End::UnitFailed:
        backup.state = UnitBackup::State::ReadFailed;
        break;
    case UnitTransfer::End::LineFailed:
        backup.state = UnitBackup::State::LineFailed;
        break;
    }
    return backup;
}

UnitBackup backupListedUnit(BusLink& link, const ListedUnit& listed)
{
    // Without a unit there is nothing to ask on the bus; label() then names the result by the
    // row's address text.
    if (!listed.unit)
        return UnitBackup{};
    // The list may be older than what is on the bus now: each unit must
    // first answer as the row's type and band.
    return backupUnit(link, *listed.unit, UnitCheck::Identify);
}

QString UnitBackup::label(const UnitRow& row) const
{
    return unit ? unit->label() : QStringLiteral("jednotka „%1“").arg(printableText(row.addr));
}

void BackupTally::add(const UnitRow& row, const UnitBackup& backup)
{
    switch (backup.state) {
    case UnitBackup::State::BackedUp:
        units.push_back(backup.entry);
        break;
    case UnitBackup::State::NotConfigurable:
        ++notConfigurable;
        break;
    case UnitBackup::State::Damaged:
        failed << QStringLiteral("%1: poškozený záznam v seznamu jednotek").arg(backup.label(row));
        break;
    case UnitBackup::State::NotThere:
    case UnitBackup::State::ReadFailed:
    case UnitBackup::State::Unsavable:
        failed << QStringLiteral("%1: %2").arg(backup.label(row), backup.why);
        break;
    // Adds nothing, because the line failed and not the unit. The step given to runUnitPass() has
    // to return the failure text for the pass to stop.
    case UnitBackup::State::LineFailed:
        break;
    }
}

RestorePlan planRestore(BusLink& link, const SiteUnit& unit)
{
    RestorePlan plan;
    plan.saved = unit.unit;
    // The saved unit goes along as the one expected, so the state says how the unit now at the
    // address compares with it.
    const UnitAtAddress there = identifyUnit(link, unit.unit.address, &unit.unit);
    plan.found = there.found;
    plan.problem = there.problem();
    plan.late = there.late;
    switch (there.state) {
    case UnitAtAddress::State::Missing:
        plan.action = RestorePlan::Action::SkipMissing;
        break;
    case UnitAtAddress::State::Differs:
    case UnitAtAddress::State::NotConfigurable:
        plan.action = RestorePlan::Action::SkipDifferent;
        break;
    case UnitAtAddress::State::Matches:
        // A matching unit with another serial number is still restored; the separate action lets
        // the preview say that it was replaced.
        plan.action = there.found->serial != unit.unit.serial ? RestorePlan::Action::RestoreReplaced
                                                              : RestorePlan::Action::Restore;
        break;
    }
    return plan;
}

UnitTransfer restoreUnit(BusLink& link, const RestorePlan& plan, const SiteUnit& unit, UnitCheck check)
{
    // The plan must be one that writes, because found is dereferenced unchecked. The write is
    // addressed to the unit found now, with the configuration bytes from the backup.
    return writeUnit(link, *plan.found, unit.config, check, PresentConfig::RepairUnreadable);
}

UnitPass runUnitPass(BusLink& link, int count, const std::function<void(int)>& started,
                     const std::function<QString(int)>& step)
{
    UnitPass pass;
    try {
        for (int i = 0; i < count && !pass.lineFailed; ++i) {
            started(i);
            link.giveTurn();
            // An empty text means go on, so a step whose unit alone failed must record that itself
            // and return nothing. With a count of 5, a text from step(2) means units 3 and 4 are
            // never started.
            pass.lineFailure = step(i);
            pass.lineFailed = !pass.lineFailure.isEmpty();
        }
    } catch (const ESynaSerError& e) {
        // A failure thrown by started(), giveTurn() or the step ends the pass like a returned one.
        // The flag is set separately, so it holds even when the message is empty; other exceptions
        // pass through.
        pass.lineFailed = true;
        pass.lineFailure = QString::fromStdString(e.what());
    }
    return pass;
}

BackupDestination backupDestination(const QString& requested, const std::vector<SiteUnit>& units,
                                    const BusLink::LateBytes& late, const QDateTime& now)
{
    BackupDestination destination;
    destination.path = requested;
    // Set whichever path is chosen, so late bytes are reported even when the requested name is
    // free.
    if (late.any())
        destination.late = QString::fromStdString(lateBytesText(late));
    // Anything but Missing counts as taken, not just regular files.
    auto taken = [](const QString& path) { return pathKindAt(platformPath(path)) != PathKind::Missing; };
    const QFileInfo file(requested);
    if (!taken(requested))
        return destination;
    // Whatever stands there and is not a site file this version reads whole
    // (a newer version's, one cut short, one with a value or an entry it
    // does not know, another file, a link, a FIFO) may hold what this backup
    // lacks, or be no backup at all: it is never replaced.
    const SiteFileContents old = loadSiteFile(requested);
    QString unreadable = old.error;
    // The reason below already names the file, so the path in front of the loader's message is
    // dropped.
    if (const QString prefix = requested + QStringLiteral(": "); unreadable.startsWith(prefix))
        unreadable = unreadable.mid(prefix.size());
    QStringList missing;
    for (const SiteUnit& was : old.units) {
        // Units are compared by address alone: a unit with another serial number at the same
        // address counts as kept.
        const bool kept = std::any_of(units.begin(), units.end(),
                                      [&](const SiteUnit& unit) { return unit.unit.address == was.unit.address; });
        if (!kept)
            missing << QString::number(was.unit.address);
    }
    if (!unreadable.isEmpty())
        destination.reason = QStringLiteral("soubor %1 není záloha, kterou tato verze programu přečte celou (%2)")
                                 .arg(requested, unreadable);
    else if (!missing.isEmpty())
        destination.reason = QStringLiteral("soubor %1 obsahuje jednotky, které tato záloha nemá (adresy %2)")
                                 .arg(requested, missing.join(QStringLiteral(", ")));
    else if (late.any())
        destination.reason = QStringLiteral("soubor %1 už existuje a tato záloha nemusí být úplná").arg(requested);
    // No reason means the existing file reads whole, each of its addresses is in the new backup
    // and no late bytes were seen, so its path is used again.
    if (destination.reason.isEmpty())
        return destination;
    // Only the last suffix is split off: "plant.a.cfg" becomes "plant.a-", the time stamp and
    // ".cfg", in the same directory.
    const QString stem = file.dir().filePath(file.completeBaseName() + QLatin1Char('-')
                                             + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    destination.path = stem + suffix;
    // If the stamped name is taken too, -2, -3 and so on are tried until one is free.
    for (int n = 2; taken(destination.path); ++n)
        destination.path = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
    return destination;
}
