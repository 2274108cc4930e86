#pragma once

#include "config/ConfigPayload.h"
#include "config/UnitSelection.h"

#include <QObject>

#include <array>
#include <map>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;
class UpDown;

// The configuration panels of the main window: one group box per
// configurable unit type and the empty one, all at the same place, with the
// controls of each type and the rules by which some check boxes enable,
// disable or clear others. The controls' names, captions, ranges, start
// values and rules come from the control table (config/NamedSettings and the
// names in config/ConfigPayload).
//
// A rule follows its check box's checked state: it runs whenever the state
// changes, whoever changed it (a click, a button, a read, another rule), and
// not when the state is set to what it already was.
//
// values() reads every panel as plain values; apply() puts decoded values in
// through the same path a click takes.
class ConfigPanels : public QObject {
    Q_OBJECT
public:
    // Builds the panels into parent (the window's client area).
    explicit ConfigPanels(QWidget* parent);

    QGroupBox* boxPrazdny = nullptr;
    QLabel* labelPrazdny = nullptr;

    QGroupBox* boxKr06 = nullptr;
    QGroupBox* boxJas = nullptr;
    QLabel* labelMin = nullptr;
    QSlider* trackBarJas = nullptr;
    QLabel* labelMax = nullptr;
    QCheckBox* checkBoxKr06Rele = nullptr;
    QCheckBox* checkBoxKr06Led = nullptr;

    QGroupBox* boxVoqa = nullptr;
    QCheckBox* checkBoxVoqaKont = nullptr;
    QCheckBox* checkBoxVoqaTlac1 = nullptr;
    QCheckBox* checkBoxVoqaTlac2 = nullptr;
    QCheckBox* checkBoxVoqaPrep = nullptr;
    QCheckBox* checkBoxVoqaAlarm = nullptr;
    QCheckBox* checkBoxVoqaLed = nullptr;
    QCheckBox* checkBoxVoqaWgd = nullptr;
    QCheckBox* checkBoxVoqaPin = nullptr;

    QGroupBox* boxVoqi = nullptr;
    QCheckBox* checkBoxVoqiZakaz = nullptr;
    QCheckBox* checkBoxVoqiOmezeni = nullptr;
    UpDown* UpDownVoqiOmezeni = nullptr;
    QLineEdit* editVoqiOmezeni = nullptr;
    QLabel* labelVoqiOmezeni = nullptr;
    QCheckBox* checkBoxVoqiRele = nullptr;
    QCheckBox* checkBoxVoqiLed = nullptr;
    QCheckBox* checkBoxVoqiWgd = nullptr;
    QCheckBox* checkBoxVoqiPin = nullptr;

    QGroupBox* boxZelk = nullptr;
    UpDown* UpDownZelkPocetMod = nullptr;
    QLineEdit* editZelkPocetMod = nullptr;
    QLabel* labelZelkPocetMod = nullptr;
    QCheckBox* checkBoxZelkInvRele = nullptr;
    QCheckBox* checkBoxZelkJedinecny = nullptr;
    QCheckBox* checkBoxZelkAktivace = nullptr;
    QCheckBox* checkBoxZelkDeaktivace = nullptr;

    QGroupBox* boxOxf = nullptr;
    QGroupBox* boxJasOxf = nullptr;
    QLabel* labelMinOxf = nullptr;
    QSlider* trackBarJasOxf = nullptr;
    QLabel* labelMaxOxf = nullptr;
    QGroupBox* boxDobaOxf = nullptr;
    QLabel* labelDobaMinOxf = nullptr;
    QSlider* trackBarDobaOxf = nullptr;
    QLabel* labelDobaMaxOxf = nullptr;

    // The start state: every box clear, the dependent boxes and the
    // "WIEGAND 32" and "PIN kód" boxes disabled, time limit 1 ("10"),
    // module count 0 ("0").
    void resetToStart();

    // Shows exactly one panel. The empty panel's notice only when asked.
    void showPanel(UnitSelection::Panel panel, bool notice = false);
    QGroupBox* panelBox(UnitSelection::Panel panel) const;

    // "Vyber vše" (true) and "Zruš vše" (false): every check box of each
    // shown panel, triggers before their dependents.
    void setAllChecked(bool checked);
    // Clears every check box of the five panels, each rule running.
    void clearAllBoxes();

    ConfigValues values() const;
    // Checks boxes and sets positions in the given order; an up-down's edit
    // shows the position the up-down took.
    void apply(const std::vector<DecodeStep>& steps);

    QCheckBox* checkBox(Setting s) const;
    // The panel of a kind's settings.
    QGroupBox* kindBox(UnitKind kind) const;

private:
    // Each setting's control: a check box, an up-down or a track bar.
    std::array<QWidget*, settingCount> controls_{};
    // What stands beside an up-down: the edit that shows its value and its
    // label.
    struct BesideUpDown {
        QLineEdit* edit;
        QLabel* label;
    };
    std::map<Setting, BesideUpDown> besideUpDown_;

    void buildKr06(QWidget* parent);
    void buildVoqa(QWidget* parent);
    void buildVoqi(QWidget* parent);
    void buildZelk(QWidget* parent);
    void buildOxf(QWidget* parent);
    // A number control's position, as a read or the start state sets it.
    void setPosition(Setting setting, int position);
    void showPosition(Setting setting);
    // The rules of the control table: a box that needs another follows it;
    // a number's controls follow the box that enables them.
    void followTrigger(Setting dependent, bool on);
    void setNumberEnabled(Setting number, bool enabled);
};
