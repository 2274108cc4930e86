#include "config/UnitSelection.h"

#include "config/ConfigPayload.h"
#include "config/NamedSettings.h"

#include <algorithm>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Leading blanks and zeros allowed, nothing else but digits; at most 255.
std::optional<uint8_t> busAddress(const QString& addr)
{
    int i = 0;
    while (i < addr.size() && addr[i] == QLatin1Char(' '))
        ++i;
    if (i == addr.size())
        return std::nullopt;
    int value = 0;
    for (; i < addr.size(); ++i) {
        if (!isDigit(addr[i]))
            return std::nullopt;
        value = value * 10 + (addr[i].unicode() - '0');
        if (value > 255)
            return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

// The lowest firmware number from which a type can be configured.
int configurableFrom(UnitKind kind)
{
    switch (kind) {
    case UnitKind::Kr06:
        return 300;
    case UnitKind::Voqa:
        return 400;
    default:
        return 0;
    }
}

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

std::optional<int> firmwareNumber(const QString& firmware)
{
    if (firmware.size() < 5)
        return std::nullopt;
    int value = 0;
    for (int i : {0, 2, 4}) {
        if (!isDigit(firmware[i]))
            return std::nullopt;
        value = value * 10 + (firmware[i].unicode() - '0');
    }
    return value;
}

UnitSelection selectUnit(const QString& addr, const QString& type, const QString& firmware)
{
    UnitSelection s;
    s.busAddr = busAddress(addr);
    if (s.busAddr)
        s.fwNumber = firmwareNumber(firmware);
    s.valid = s.busAddr && s.fwNumber;
    if (!s.valid)
        return s;

    const std::optional<UnitKind> kind = unitKindOf(type);
    if (!kind || *s.fwNumber < configurableFrom(*kind)) {
        s.notice = true;
        return s;
    }
    s.panel = panelOf(*kind);
    s.readWrite = true;
    // The two buttons set check boxes: a panel without any (OXF's) has none.
    const std::vector<const NamedSetting*> settings = settingsOf(*kind, *s.fwNumber);
    s.checkButtons = std::any_of(settings.begin(), settings.end(), [](const NamedSetting* n) { return n->onOff(); });
    return s;
}
