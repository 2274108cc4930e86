/*
 * Turns a unit into what the window shows for it, one step at a time: without a usable unit the
 * empty panel stays bare, without a layout it gets the notice, and only with a layout come a panel
 * and its buttons.
 */
#include "config/UnitSelection.h"

#include "config/NamedSettings.h"

#include <algorithm>

namespace {

UnitSelection::Panel panelOf(UnitKind kind)
{
    switch (kind) {
    case UnitKind::Voqa:
        return UnitSelection::Panel::Voqa;
    case UnitKind::Voqi:
        return UnitSelection::Panel::Voqi;
    case UnitKind::Zelk:
        return UnitSelection::Panel::Zelk;
    case UnitKind::Kr06:
        return UnitSelection::Panel::Kr06;
    case UnitKind::Oxf:
        return UnitSelection::Panel::Oxf;
    }
    return UnitSelection::Panel::Prazdny;
}

} // namespace

UnitSelection selectUnit(const std::optional<Unit>& unit)
{
    UnitSelection s;
    s.unit = unit;
    // Dropping the unit makes such a row end like no row at all, without the notice.
    if (s.unit && !s.unit->firmwareNumber)
        s.unit.reset();
    if (!s.unit)
        return s;
    s.layout = configLayoutOf(*s.unit);
    if (!s.layout) {
        s.notice = true;
        return s;
    }
    s.panel = panelOf(s.layout->kind);
    // The two buttons set check boxes: a panel without any (OXF's) has none.
    const std::vector<const NamedSetting*> settings = settingsOf(s.layout->kind, s.layout->firmware);
    s.checkButtons = std::any_of(settings.begin(), settings.end(), [](const NamedSetting* n) { return n->onOff(); });
    return s;
}
