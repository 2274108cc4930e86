/*
 * Ties each setting's public name, caption, range and firmware to its Setting in one table, and
 * does all naming, checking and changing of values through it. A change goes through three stages:
 * name and value pairs are parsed into positions, the unit's present bytes are decoded into
 * values, and the changes are then applied to those values under the rules between settings.
 * Printing goes the other way, from positions to words for the panel or for the command line.
 * Parsed changes and the lists handed out point into the table, which is constant and must stay
 * so.
 */
#include "config/NamedSettings.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace {

constexpr int everyFirmware = 0;

// The fields are filled by position, so reordering NamedSetting means reordering them here and in
// number(). A switch has the range 0 to 1, scale 1 and starts at off; needs names another setting
// of the same kind that must be on for this one to be on.
NamedSetting onOff(const char* name, const char* caption, UnitKind kind, Setting setting,
                   int fromFirmware = everyFirmware, const char* needs = nullptr)
{
    return {name, kind, setting, fromFirmware, 0, 1, 1, 0, needs, nullptr, caption, nullptr};
}

// A number starts at the lowest position of its range.
NamedSetting number(const char* name, const char* caption, UnitKind kind, Setting setting, int minPosition,
                    int maxPosition, int scale = 1, const char* enabledBy = nullptr, const char* unitWord = nullptr)
{
    return {name,  kind,        setting, everyFirmware, minPosition, maxPosition,
            scale, minPosition, nullptr, enabledBy,     caption,     unitWord};
}

// The ranges of the panels' controls: the time limit's up-down 1 to 9, the
// module count's 0 to 4, the brightness track bars 0 to 6, the display
// time's 1 to 5 seconds.
const std::vector<NamedSetting> table = {
    onOff("door_contact", "Instalován dveřní kontakt", UnitKind::Voqa, Setting::VoqaKont),
    onOff("button_input1", "Tlačítko na vstupu 1", UnitKind::Voqa, Setting::VoqaTlac1),
    onOff("button_input2", "Tlačítko na vstupu 2", UnitKind::Voqa, Setting::VoqaTlac2),
    onOff("toggle_mode", "Přepínací režim ( zapnuto / vypnuto )", UnitKind::Voqa, Setting::VoqaPrep),
    onOff("alarm_sound", "Akustická signalizace při poplachu", UnitKind::Voqa, Setting::VoqaAlarm, everyFirmware,
          "door_contact"),
    onOff("idle_led_blink", "Zelená blikající LED v klidovém stavu", UnitKind::Voqa, Setting::VoqaLed),
    onOff("wiegand32", "WIEGAND 32", UnitKind::Voqa, Setting::VoqaWgd, voqaHighBitsFrom),
    onOff("pin_code", "PIN kód", UnitKind::Voqa, Setting::VoqaPin, voqaHighBitsFrom),

    onOff("repeat_entry_ban", "Zakázat opakovaný příchod", UnitKind::Voqi, Setting::VoqiZakaz),
    onOff("ban_time_limit", "Časové omezení zákazu opakovaného příchodu", UnitKind::Voqi, Setting::VoqiOmezeni,
          everyFirmware, "repeat_entry_ban"),
    number("time_limit_min", "Časové omezení zákazu opakovaného příchodu", UnitKind::Voqi, Setting::VoqiLimit, 1, 9, 10,
           "ban_time_limit", "minut"),
    onOff("single_relay", "Aktivovat pouze jedno relé", UnitKind::Voqi, Setting::VoqiRele),
    onOff("idle_led_blink", "Zelená blikající LED v klidovém stavu", UnitKind::Voqi, Setting::VoqiLed),
    onOff("wiegand32", "WIEGAND 32", UnitKind::Voqi, Setting::VoqiWgd, voqiSecondByteFrom),
    onOff("pin_code", "PIN kód", UnitKind::Voqi, Setting::VoqiPin, voqiSecondByteFrom),

    number("modules", "Počet připojených modulů", UnitKind::Zelk, Setting::ZelkModules, 0, 4),
    onOff("inverse_relay", "Inverzní režim relé", UnitKind::Zelk, Setting::ZelkInvRele),
    onOff("unique_access", "Režim jedinečného přístupu", UnitKind::Zelk, Setting::ZelkJedinecny),
    onOff("signal_activates_buttons", "Aktivace povolených tlačítek vnějším signálem", UnitKind::Zelk,
          Setting::ZelkAktivace),
    onOff("signal_deactivates_buttons", "Deaktivace povolených tlačítek vnějším signálem", UnitKind::Zelk,
          Setting::ZelkDeaktivace),

    number("brightness", "Jas displeje", UnitKind::Kr06, Setting::Kr06Brightness, 0, 6),
    onOff("reader_aux_relay", "Aktivace pomocného relé externím snímačem", UnitKind::Kr06, Setting::Kr06Rele),
    onOff("reader_idle_led_blink", "Zelená blikající LED externího snímače v klidovém stavu", UnitKind::Kr06,
          Setting::Kr06Led),

    number("brightness", "Jas displeje", UnitKind::Oxf, Setting::OxfBrightness, 0, 6),
    number("display_time_s", "Doba zobrazení údajů (sec.)", UnitKind::Oxf, Setting::OxfTime, 1, 5),
};

// Gives null for a setting without a row, which callers must either exclude or handle.
const NamedSetting* rowOf(Setting setting)
{
    for (const NamedSetting& s : table)
        if (s.setting == setting)
            return &s;
    return nullptr;
}

} // namespace

// Relies on every Setting having a row, as all do now; a new one must get its row before it is
// asked for here.
const NamedSetting& namedSetting(Setting setting)
{
    return *rowOf(setting);
}

// The kind belongs to the key, because names repeat between types: brightness is in both KR06 and
// OXF, wiegand32 in both VOQA and VOQI.
const NamedSetting* namedSettingOf(UnitKind kind, const char* name)
{
    for (const NamedSetting& s : table)
        if (s.kind == kind && qstrcmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

namespace {

// The same lookup for text typed by the user; the match is exact, including letter case.
const NamedSetting* find(UnitKind kind, const QString& name)
{
    for (const NamedSetting& s : table)
        if (s.kind == kind && name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

// Lets a refusal tell a setting of another type from a name that exists nowhere.
bool anyKindHas(const QString& name)
{
    return std::any_of(table.begin(), table.end(),
                       [&](const NamedSetting& s) { return name == QLatin1String(s.name); });
}

QString quoted(const QString& text)
{
    return QStringLiteral("„%1“").arg(text);
}

} // namespace

const std::vector<NamedSetting>& namedSettings()
{
    return table;
}

// A position is multiplied by the scale before it is shown: position 3 of time_limit_min becomes
// "30 minut".
QString panelValueText(const NamedSetting& setting, int position)
{
    if (setting.onOff())
        return position != 0 ? QStringLiteral("zapnuto") : QStringLiteral("vypnuto");
    QString text = QString::number(position * setting.scale);
    if (setting.unitWord)
        text += QLatin1Char(' ') + QString::fromUtf8(setting.unitWord);
    return text;
}

std::vector<PanelWords> panelWords(const ConfigLayout& layout, const ConfigValues& values)
{
    std::vector<PanelWords> words;
    for (const NamedSetting* s : settingsOf(layout.kind, layout.firmware))
        words.push_back({QString::fromUtf8(s->caption), panelValueText(*s, values[s->setting])});
    return words;
}

std::vector<const NamedSetting*> settingsOf(UnitKind kind, int firmware)
{
    std::vector<const NamedSetting*> settings;
    // Keeps the order of the table, so listings by caption and by name come out in the same
    // sequence.
    for (const NamedSetting& s : table)
        if (s.kind == kind && s.existsFor(firmware))
            settings.push_back(&s);
    return settings;
}

QString firmwareNumberText(int firmware)
{
    // The last two digits are the minor parts and the rest is the first: 450 gives 4.5.0.
    return QStringLiteral("%1.%2.%3").arg(firmware / 100).arg(firmware / 10 % 10).arg(firmware % 10);
}

// Writes what positionOf reads back to the same position, as long as the position is within the
// setting's range.
QString valueText(const NamedSetting& setting, int position)
{
    if (setting.onOff())
        return position != 0 ? QStringLiteral("on") : QStringLiteral("off");
    return QString::number(position * setting.scale);
}

QStringList valueTexts(const NamedSetting& setting)
{
    QStringList values;
    // Walks positions, not shown numbers, so time_limit_min yields 10, 20 and so on up to 90.
    for (int position = setting.minPosition; position <= setting.maxPosition; ++position)
        values << valueText(setting, position);
    return values;
}

// Takes the value as the user sees it and returns the position; refusal is written only when
// nothing is returned.
std::optional<int> positionOf(const NamedSetting& setting, const QString& value, QString& refusal)
{
    const QString name = QLatin1String(setting.name);
    if (setting.onOff()) {
        if (value == QLatin1String("on"))
            return 1;
        if (value == QLatin1String("off"))
            return 0;
        refusal = QStringLiteral("%1: hodnota musí být on nebo off, ne %2").arg(name, quoted(value));
        return std::nullopt;
    }
    // One to six digits rule out signs, blanks and empty text, and keep toInt() from overflowing.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (digits.match(value).hasMatch()) {
        const int shown = value.toInt();
        // Divisibility has to be tested as well, since division alone would quietly turn 35 into
        // position 3. With scale 10 and range 1 to 9, 30 gives 3, while 35 and 100 are refused.
        if (shown % setting.scale == 0 && shown / setting.scale >= setting.minPosition
            && shown / setting.scale <= setting.maxPosition)
            return shown / setting.scale;
    }
    QString range =
        QStringLiteral("od %1 do %2").arg(setting.minPosition * setting.scale).arg(setting.maxPosition * setting.scale);
    // The step is named only where it matters: "od 10 do 90 po 10" for time_limit_min, plain "od 0
    // do 6" for brightness.
    if (setting.scale != 1)
        range += QStringLiteral(" po %1").arg(setting.scale);
    refusal = QStringLiteral("%1: hodnota musí být celé číslo %2, ne %3").arg(name, range, quoted(value));
    return std::nullopt;
}

ConfigValues valuesFromConfig(const ConfigLayout& layout, const std::vector<uint8_t>& config)
{
    ConfigValues values;
    // Decoding reports only the boxes that are checked, so the others need their start position
    // first; settings of other kinds simply keep theirs.
    for (const NamedSetting& s : table)
        values[s.setting] = s.startPosition;
    for (const DecodeStep& step : layout.decode(config)) {
        const NamedSetting* row = rowOf(step.setting);
        // Holds a decoded position within the control's range: a KR06 byte whose low bits are 0
        // decodes to 7 and becomes 6, and a VOQI limit of 0 becomes 1. Encoding the values again
        // can therefore give other bytes than were read.
        values[step.setting] = row ? std::clamp(step.value, row->minPosition, row->maxPosition) : step.value;
    }
    return values;
}

std::vector<std::pair<QString, QString>> namedValues(const ConfigLayout& layout, const ConfigValues& values)
{
    std::vector<std::pair<QString, QString>> named;
    for (const NamedSetting* s : settingsOf(layout.kind, layout.firmware))
        named.emplace_back(QLatin1String(s->name), valueText(*s, values[s->setting]));
    return named;
}

// Goes on after a refusal so that the user learns of every mistake at once. Changes may be filled
// even when there are refusals, so the caller must look at the refusals first.
ParsedChanges parseChanges(UnitKind kind, int firmware, const std::vector<std::pair<QString, QString>>& pairs)
{
    ParsedChanges parsed;
    std::set<QString> seen;
    for (const auto& [name, value] : pairs) {
        // The name is noted before it is checked, so a second use is refused even if the first was
        // itself refused.
        if (!seen.insert(name).second) {
            parsed.refusals << QStringLiteral("%1: zadáno víckrát").arg(name);
            continue;
        }
        const NamedSetting* s = find(kind, name);
        if (!s) {
            parsed.refusals << (anyKindHas(name)
                                    ? QStringLiteral("%1: %2 toto nastavení nemá").arg(name, kindName(kind))
                                    : QStringLiteral("%1: neznámé nastavení").arg(name));
            continue;
        }
        // Checked before the value, so a setting the firmware lacks is reported as such whatever
        // value was given; wiegand32 on VOQA 420 names 4.5.0.
        if (!s->existsFor(firmware)) {
            parsed.refusals << QStringLiteral("%1: %2 má toto nastavení až od firmwaru %3")
                                   .arg(name, kindName(kind), firmwareNumberText(s->fromFirmware));
            continue;
        }
        QString refusal;
        if (const std::optional<int> position = positionOf(*s, value, refusal))
            parsed.changes.push_back({s, *position});
        else
            parsed.refusals << refusal;
    }
    return parsed;
}

// Either all changes reach values or none: the work is done on a copy, and values stays as it was
// when anything is refused.
QStringList applyChanges(UnitKind kind, ConfigValues& values, const std::vector<SettingChange>& changes)
{
    ConfigValues changed = values;
    // Remembers what this command asked to be on, to tell it from what the unit already had on.
    std::set<Setting> switchedOn;
    for (const SettingChange& c : changes) {
        changed[c.setting->setting] = c.position;
        if (c.setting->onOff() && c.position != 0)
            switchedOn.insert(c.setting->setting);
    }
    QStringList refusals;
    // Runs after all changes are in, so the order of the assignments does not matter:
    // alarm_sound=on may stand before door_contact=on. Only needs is enforced here, not enabledBy,
    // so time_limit_min can change while ban_time_limit is off.
    for (const NamedSetting& s : table) {
        if (s.kind != kind || !s.needs)
            continue;
        // Not checked for null: needs must name a row of the same kind.
        const NamedSetting* trigger = namedSettingOf(kind, s.needs);
        if (changed.checked(trigger->setting))
            continue;
        // With door_contact off in the end, an explicit alarm_sound=on is refused. With only
        // door_contact=off given, alarm_sound is cleared without a word; if door_contact was off
        // before as well, alarm_sound stays as the unit holds it.
        if (switchedOn.count(s.setting))
            refusals << QStringLiteral("%1=on: vyžaduje %2=on").arg(QLatin1String(s.name), QLatin1String(s.needs));
        else if (values.checked(trigger->setting))
            changed[s.setting] = 0; // the trigger was switched off: its rule clears this one
    }
    if (refusals.isEmpty())
        values = changed;
    return refusals;
}

// Equal commands and lengths are not enough: VOQA 420 and 450 share them, but only the latter has
// wiegand32 and pin_code, so the settings are compared too.
bool sameBand(UnitKind kind, int firmwareA, int firmwareB)
{
    const ConfigLayout a = configLayout(kind, firmwareA);
    const ConfigLayout b = configLayout(kind, firmwareB);
    if (a.readCommand != b.readCommand || a.writeCommand != b.writeCommand || a.configBytes != b.configBytes
        || a.zelkSpareByte != b.zelkSpareByte)
        return false;
    return std::all_of(table.begin(), table.end(), [&](const NamedSetting& s) {
        // Rows of other kinds count as equal, so they cannot decide the result.
        return s.kind != kind || s.existsFor(firmwareA) == s.existsFor(firmwareB);
    });
}
