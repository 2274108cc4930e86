#pragma once
// TEMPORARY stand-in until the core's backup and restore steps land.
#include "bus/BusLink.h"
#include "site/SiteFile.h"
#include "units/UnitTexts.h"

#include <optional>

struct BackupResult {
    enum class State { BackedUp, NotConfigurable, Failed };
    State state = State::Failed;
    SiteUnit unit;
    QString reason;
};
BackupResult backupUnit(BusLink& link, const UnitRow& row);

struct RestorePlan {
    enum class Action { Restore, Replaced, OtherType, Missing, Unreadable };
    Action action = Action::Missing;
    SiteUnit saved;
    std::optional<UnitRow> found;
    std::vector<uint8_t> current;
    QString reason;
    bool writes() const { return action == Action::Restore || action == Action::Replaced; }
};
RestorePlan planRestore(BusLink& link, const SiteUnit& saved);

struct RestoreResult {
    bool ok = false;
    QString reason;
};
RestoreResult restoreUnit(BusLink& link, const RestorePlan& plan);

// The settings of a configuration as the panel shows them: caption, words.
struct PanelWord {
    QString caption;
    QString value;
};
std::vector<PanelWord> panelWords(const ConfigLayout& layout, const std::vector<uint8_t>& config);
