#include "site/SiteBackup.h"

#include "config/NamedSettings.h"
#include "config/UnitSelection.h"
#include "units/UnitScan.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

ConfigLayout layoutOf(const UnitRow& unit)
{
    return configLayout(*unitKindOf(unit.type), *firmwareNumber(unit.firmware));
}

} // namespace

UnitBackup backupUnit(BusLink& link, const UnitRow& row, bool confirm)
{
    UnitBackup backup;
    backup.unit = row;
    const UnitSelection selection = selectUnit(row.addr, row.type, row.firmware);
    if (!selection.busAddr) {
        backup.state = UnitBackup::State::Damaged;
        return backup;
    }
    // A firmware text that is no version number cannot be configured
    // either: the window refuses to select its row.
    if (!selection.readWrite) {
        backup.state = UnitBackup::State::NotConfigurable;
        return backup;
    }
    const uint8_t address = *selection.busAddr;
    if (confirm) {
        UnitAtAddress there;
        try {
            there = checkUnitAt(link, row, address);
        } catch (const ESynaSerError& e) {
            backup.state = UnitBackup::State::LineFailed;
            backup.why = readLineFailureText(QString::fromStdString(e.what()));
            return backup;
        }
        if (there.state != UnitAtAddress::State::Matches) {
            backup.state = UnitBackup::State::NotThere;
            backup.why = there.problem();
            return backup;
        }
        backup.unit = *there.found;
    }
    const ConfigTransfer read = readUnitConfiguration(link, address, layoutOf(backup.unit));
    switch (read.end) {
    case ConfigTransfer::End::Done:
        backup.state = UnitBackup::State::BackedUp;
        backup.entry = {address, backup.unit.type, backup.unit.firmware, backup.unit.serial, read.config};
        break;
    case ConfigTransfer::End::UnitFailed:
        backup.state = UnitBackup::State::ReadFailed;
        backup.why = read.failure;
        break;
    case ConfigTransfer::End::LineFailed:
        backup.state = UnitBackup::State::LineFailed;
        backup.why = read.failure;
        break;
    }
    return backup;
}

QString unitText(const UnitRow& row)
{
    return QStringLiteral("%1 %2 %3").arg(row.addr, row.type.trimmed(), row.firmware);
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
        failed << QStringLiteral("%1: poškozený záznam v seznamu jednotek").arg(unitText(row));
        break;
    case UnitBackup::State::NotThere:
    case UnitBackup::State::ReadFailed:
        failed << QStringLiteral("%1: %2").arg(unitText(row), backup.why);
        break;
    case UnitBackup::State::LineFailed:
        break;
    }
}

RestorePlan planRestore(BusLink& link, const SiteUnit& unit)
{
    RestorePlan plan;
    plan.saved = siteUnitRow(unit);
    const UnitAtAddress there = checkUnitAt(link, plan.saved, static_cast<uint8_t>(unit.address));
    plan.found = there.found;
    plan.problem = there.problem();
    switch (there.state) {
    case UnitAtAddress::State::Missing:
        plan.action = RestorePlan::Action::SkipMissing;
        break;
    case UnitAtAddress::State::Differs:
        plan.action = RestorePlan::Action::SkipDifferent;
        break;
    case UnitAtAddress::State::Matches:
        plan.action = there.found->serial != unit.serial ? RestorePlan::Action::RestoreReplaced
                                                         : RestorePlan::Action::Restore;
        break;
    }
    return plan;
}

ConfigTransfer restoreUnit(BusLink& link, const RestorePlan& plan, const SiteUnit& unit)
{
    return writeAndReadBack(link, static_cast<uint8_t>(unit.address), layoutOf(*plan.found), unit.config);
}

UnitPass runUnitPass(BusLink& link, int count, const std::function<void(int)>& started,
                     const std::function<QString(int)>& step)
{
    UnitPass pass;
    try {
        for (int i = 0; i < count && !pass.lineFailed; ++i) {
            started(i);
            link.giveTurn();
            pass.lineFailure = step(i);
            pass.lineFailed = !pass.lineFailure.isEmpty();
        }
    } catch (const ESynaSerError& e) {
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
    if (late.any())
        destination.late = QString::fromStdString(lateBytesText(late));
    const QFileInfo file(requested);
    if (!file.exists())
        return destination;
    const SiteFileContents old = loadSiteFile(requested);
    if (!old.error.isEmpty())
        return destination;
    QStringList missing;
    for (const SiteUnit& was : old.units) {
        const bool kept = std::any_of(units.begin(), units.end(),
                                      [&](const SiteUnit& unit) { return unit.address == was.address; });
        if (!kept)
            missing << QString::number(was.address);
    }
    if (!missing.isEmpty())
        destination.reason = QStringLiteral("soubor %1 obsahuje jednotky, které tato záloha nemá (adresy %2)")
                                 .arg(requested, missing.join(QStringLiteral(", ")));
    else if (late.any())
        destination.reason = QStringLiteral("soubor %1 už existuje a tato záloha nemusí být úplná").arg(requested);
    if (destination.reason.isEmpty())
        return destination;
    const QString stem = file.dir().filePath(file.completeBaseName() + QLatin1Char('-')
                                             + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix();
    destination.path = stem + suffix;
    for (int n = 2; QFileInfo::exists(destination.path); ++n)
        destination.path = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
    return destination;
}
