/*
 * Works out what a restore would do to one unit and words it for the dialog, only planning and
 * reading. planRestoreReading() makes the plan and reads the present configuration of a unit to be
 * written; previewOf() takes that result, gets its outcome from outcomeText() and lists the
 * settings that would change.
 */
#include "site/RestorePreview.h"

#include "config/NamedSettings.h"

PlannedUnit planRestoreReading(BusLink& link, const SiteUnit& unit)
{
    PlannedUnit planned{planRestore(link, unit), std::nullopt, QString(), false};
    // A skipped unit is not read: current stays empty and so does readFailure.
    if (!planned.plan.writes())
        return planned;
    // The plan has just identified it.
    const UnitTransfer now = readUnit(link, *planned.plan.found, UnitCheck::Identified);
    if (now.held)
        planned.current = now.held->config;
    planned.readFailure = now.failure;
    planned.lineFailed = now.end == UnitTransfer::End::LineFailed;
    return planned;
}

QString outcomeText(const PlannedUnit& unit)
{
    const RestorePlan& plan = unit.plan;
    // Checked before the action, so a replaced unit that cannot be read gets this text and not the
    // one with its new serial number.
    if (plan.writes() && !unit.current)
        return QStringLiteral("obnovit – současnou konfiguraci nelze přečíst (%1)").arg(unit.readFailure);
    switch (plan.action) {
    case RestorePlan::Action::Restore:
        return QStringLiteral("obnovit");
    case RestorePlan::Action::RestoreReplaced:
        return QStringLiteral("obnovit – vyměněná jednotka (teď %1)").arg(plan.found->serial);
    case RestorePlan::Action::SkipDifferent:
        return QStringLiteral("vynechat – %1").arg(plan.problem);
    case RestorePlan::Action::SkipMissing:
        // A unit that answered late is there, only too slow to be trusted.
        return plan.late ? QStringLiteral("vynechat – %1").arg(plan.problem)
                         : QStringLiteral("vynechat – jednotka chybí (%1)").arg(plan.problem);
    }
    return {};
}

RestorePreviewUnit previewOf(const PlannedUnit& planned, const SiteUnit& saved)
{
    const Unit& saving = saved.unit;
    RestorePreviewUnit unit{
        QStringLiteral("%1 %2 %3  %4")
            .arg(addressText(saving.address), saving.type.trimmed(), saving.firmware, saving.serial),
        outcomeText(planned),
        planned.plan.writes(),
        {}};
    if (!unit.writes)
        return unit;
    // The unread flag tells an unknown difference from an empty change list, which means the shown
    // settings already match.
    if (!planned.current) {
        unit.unread = true;
        return unit;
    }
    const ConfigLayout& layout = saved.layout;
    // Both configurations are decoded with the saved layout, so the same index means the same
    // control in both lists.
    const std::vector<PanelWords> before = panelWords(layout, valuesFromConfig(layout, *planned.current));
    const std::vector<PanelWords> after = panelWords(layout, valuesFromConfig(layout, saved.config));
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i].value != after[i].value)
            unit.changes.push_back({after[i].caption, before[i].value, after[i].value});
    return unit;
}
