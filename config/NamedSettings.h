#pragma once

#include "config/ConfigPayload.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The one description of the controls of the five type panels, which the
// panels are built from and the command-line program and its site file
// name them by: "door_contact=on", "time_limit_min=50", "brightness=4". One
// row per control: its plain English name, the unit kind it belongs to, the
// firmware from which the unit has it, the Setting the codec encodes it
// from, its range and start value, and which box it follows. A name may
// stand for one control in each of several kinds ("brightness" is KR06's
// and OXF's).
//
// An on/off setting is a check box (position 1 = on). A number is an
// up-down's or a track bar's position, shown times its scale: the VOQI time
// limit is kept as tens of minutes (1 to 9) and shown in minutes (10 to 90).
//
// The panels' two rule chains are the rows with needs: a box can be switched
// on only while the box it needs is on (the panel enables it then), and
// switching that box off switches it off (and the panel disables it). A row
// with enabledBy is a number whose controls the panel enables only while
// that box is on; its value stays as it is.
struct NamedSetting {
    const char* name;
    UnitKind kind;
    Setting setting;
    int fromFirmware; // the unit has it from this firmware number on; 0: on every firmware
    int minPosition;  // the control's range; 0 to 1 for on/off
    int maxPosition;
    int scale;             // shown value = position × scale
    int startPosition;     // where the control stands when the program starts
    const char* needs;     // the on/off setting that must be on for this one to be switched on, or none
    const char* enabledBy; // the on/off setting whose box enables this number's controls, or none
    const char* caption;   // what the panel writes at the control: the box's or the group's caption, the label
    const char* unitWord;  // the word the panel writes after a number ("minut"), or none

    bool onOff() const { return isCheckBox(setting); }
    bool existsFor(int firmware) const { return firmware >= fromFirmware; }
};

// Every named setting, panel by panel, each panel's in the order it shows
// them.
const std::vector<NamedSetting>& namedSettings();

// The row of a setting.
const NamedSetting& namedSetting(Setting setting);
// The row of the on/off setting that one names in needs or enabledBy.
const NamedSetting* namedSettingOf(UnitKind kind, const char* name);

// A setting's value as the panel shows it, in words: "zapnuto" or
// "vypnuto" for a box, the shown number (with its unit word) for a number.
QString panelValueText(const NamedSetting& setting, int position);

// The unit's settings in the panel's words, in table order.
struct PanelWords {
    QString caption;
    QString value;
};
std::vector<PanelWords> panelWords(const ConfigLayout& layout, const ConfigValues& values);

// The settings that a unit of this kind and firmware has, in table order.
std::vector<const NamedSetting*> settingsOf(UnitKind kind, int firmware);

// A firmware number as the firmware text it comes from: 450 gives "4.5.0".
QString firmwareNumberText(int firmware);

// How a setting's value is written: "on" or "off", or the shown number.
QString valueText(const NamedSetting& setting, int position);
// Every value the setting takes, as written, lowest first: "off", "on";
// "10" to "90" for the time limit.
QStringList valueTexts(const NamedSetting& setting);
// The position a value text stands for; none, with the reason in refusal,
// when the text is not "on" or "off" (on/off) or not a shown value within
// the range (a number: decimal digits, a multiple of the scale).
std::optional<int> positionOf(const NamedSetting& setting, const QString& value, QString& refusal);

// The values a read shows for a configuration: the panel's start values,
// then the decoded steps, each position limited to its control's range as
// the control itself limits it.
ConfigValues valuesFromConfig(const ConfigLayout& layout, const std::vector<uint8_t>& config);

// The unit's settings as name and value text, in table order.
std::vector<std::pair<QString, QString>> namedValues(const ConfigLayout& layout, const ConfigValues& values);

struct SettingChange {
    const NamedSetting* setting;
    int position;
};

struct ParsedChanges {
    std::vector<SettingChange> changes;
    QStringList refusals; // one line each, empty when every change is good
};

// Reads (name, value) pairs for a unit of this kind and firmware. Refused,
// each with its own line: a name no panel has, a name the unit's kind does
// not have, one that its firmware does not have yet, a name given twice,
// and a value that is not one of the setting's.
ParsedChanges parseChanges(UnitKind kind, int firmware, const std::vector<std::pair<QString, QString>>& pairs);

// Makes the changes to values as the panel's rules would: switching a
// setting off also switches off those that require it; switching one on
// while what it requires stays off is refused. On refusal the values stay as
// they were.
QStringList applyChanges(UnitKind kind, ConfigValues& values, const std::vector<SettingChange>& changes);

// Whether a unit of one firmware can take the configuration of a unit of
// the other of the same kind: both are read and written with the same
// requests and bytes and have the same named settings. Whether a unit can be
// configured at all is the selection's to say (selectUnit).
bool sameBand(UnitKind kind, int firmwareA, int firmwareB);
