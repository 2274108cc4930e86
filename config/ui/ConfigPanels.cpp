/*
 * Builds the settings panels from the control table, keeps the table's rules between their
 * controls, and carries positions between the controls and the codec's settings. The constructor
 * makes the controls first, then finds each by its object name into controls_, and connects the
 * rules last; the methods that take a setting reach its control through controls_. The rules hang
 * on the boxes' toggled signal, so a box switched by code (apply, resetToStart, setAllChecked)
 * sets off the same chain as one the user clicks. besideUpDown_ holds the edit and label that must
 * follow an up-down.
 */
#include "config/ui/ConfigPanels.h"

#include "config/NamedSettings.h"
#include "widgets/UpDown.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {

const Qt::CursorShape hand = Qt::PointingHandCursor;

// The panels all lie at the same place with the same size, so no more than one may be visible.
// Each starts explicitly hidden, which keeps it hidden when the parent is shown; showPanel picks
// the one to see.
QGroupBox* panel(QWidget* parent, const char* name)
{
    auto* box = named(new QGroupBox(QStringLiteral("Nastavení konfigurace jednotky"), parent), name, 278, 12, 370, 242);
    box->setFont(arialFont(15, true));
    box->setFlat(true);
    box->hide();
    return box;
}

// A check box named and captioned as the control table has its setting.
QCheckBox* makeCheckBox(QWidget* parent, Setting setting, int y, int width, const QString& hint = QString())
{
    // The object name has to be the one controlName gives, because the constructor finds the
    // control by it.
    auto* box = named(new QCheckBox(QString::fromUtf8(namedSetting(setting).caption), parent), controlName(setting), 16,
                      y, width, 17);
    box->setFont(arialFont(13));
    box->setCursor(hand);
    box->setToolTip(hint);
    return box;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int width, int height)
{
    auto* l = named(new QLabel(text, parent), name, x, y, width, height);
    l->setFont(arialFont(13));
    return l;
}

// The range is in positions, not in shown values: the time limit runs from 1 to 9 here while its
// edit shows 10 to 90. The start position is set by resetToStart.
UpDown* upDown(QWidget* parent, int x, int y, Setting setting)
{
    const NamedSetting& s = namedSetting(setting);
    auto* u = named(new UpDown(parent), controlName(setting), x, y, 17, 25);
    u->setRange(s.minPosition, s.maxPosition);
    u->setWrap(false);
    u->setCursor(hand);
    return u;
}

// Read-only and without focus, so the user changes the number only through the up-down;
// showPosition writes the text.
QLineEdit* valueEdit(QWidget* parent, const char* name, const QString& text, int x, int y, int width)
{
    auto* e = named(new QLineEdit(text, parent), name, x, y, width, 22);
    e->setReadOnly(true);
    e->setFont(fixedPitchFont(13, true));
    e->setFocusPolicy(Qt::NoFocus);
    e->setCursor(Qt::IBeamCursor);
    e->setMaxLength(30);
    e->setTextMargins(0, 0, 0, 0);
    return e;
}

// An inner group box with a track bar between "min" and "max".
QSlider* trackBarGroup(QWidget* parent, const char* boxName, int y, const char* minName, const char* maxName,
                       Setting setting, QGroupBox*& box, QLabel*& minLabel, QLabel*& maxLabel)
{
    // The slider is returned, while the inner box and its two labels go out through the reference
    // parameters, so the caller's members are set by the call. The slider is a child of the inner
    // box, not of the panel itself.
    const NamedSetting& s = namedSetting(setting);
    box = named(new QGroupBox(QString::fromUtf8(s.caption), parent), boxName, 16, y, 340, 97);
    box->setFont(arialFont(13, true));
    minLabel = label(box, minName, QStringLiteral("min"), 12, 40, 21, 16);
    auto* slider = named(new QSlider(Qt::Horizontal, box), controlName(setting), 40, 40, 257, 45);
    slider->setRange(s.minPosition, s.maxPosition);
    // One position for a click beside the handle too; Qt's own page step is 10.
    slider->setPageStep(1);
    slider->setSingleStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setCursor(hand);
    slider->setValue(s.startPosition);
    maxLabel = label(box, maxName, QStringLiteral("max"), 304, 40, 25, 16);
    return slider;
}

const QString wiegandHint = QStringLiteral("Nastavení vstupního protokolu WIEGAND 32");
const QString pinHint = QStringLiteral("Povolit PIN kód");
// A control's caption, as the control table has it.
QString caption(Setting setting)
{
    return QString::fromUtf8(namedSetting(setting).caption);
}

// A number's start value as its edit shows it.
QString shownStart(Setting setting)
{
    // The position times the scale, as valueText writes it: for the time limit a position of 5
    // gives "50", without the unit word.
    const NamedSetting& s = namedSetting(setting);
    return valueText(s, s.startPosition);
}

} // namespace

// The order counts: the build functions make the controls and fill besideUpDown_, the first loop
// over the table fills controls_, and only then can checkBox give the rules a box to connect to.
// The panels are children of the same parent as this object, so Qt deletes them with it.
ConfigPanels::ConfigPanels(QWidget* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("configPanels"));
    boxPrazdny = panel(parent, "boxPrazdny");
    labelPrazdny = label(boxPrazdny, "labelPrazdny", QStringLiteral("Tuto jednotku nelze konfigurovat"), 16, 110, 185,
                         16);
    setTextColor(labelPrazdny, Qt::red);
    // The label takes the size its text needs in its font, so the width and height given above do
    // not last.
    labelPrazdny->adjustSize();
    // Hidden apart from its box, because the empty panel is also shown when there is nothing to
    // say, as before the first choice of a unit.
    labelPrazdny->hide();
    boxPrazdny->show();

    buildVoqa(parent);
    buildVoqi(parent);
    buildZelk(parent);
    buildKr06(parent);
    buildOxf(parent);
    // Each setting's control, found by the name the control table gives it,
    // and named for a screen reader by its caption there (a number's control
    // would take its group box's title; the edit beside an up-down shows its
    // value).
    for (const NamedSetting& s : namedSettings()) {
        // The search goes through all descendants, which is how it reaches the track bars inside
        // their inner boxes. The result is used unchecked, so every row of the table needs a
        // control made by one of the build functions.
        QWidget* control = parent->findChild<QWidget*>(QLatin1String(controlName(s.setting)));
        controls_[static_cast<size_t>(s.setting)] = control;
        control->setAccessibleName(QString::fromUtf8(s.caption));
    }
    for (const auto& [setting, beside] : besideUpDown_)
        beside.edit->setAccessibleName(caption(setting));

    // The rules, as the control table gives them.
    for (const NamedSetting& s : namedSettings()) {
        // The needed box is looked up with the row's kind, since one name may stand for settings
        // of several kinds. The signal comes only when a box really changes, not when it is set to
        // the state it already has.
        if (s.needs)
            connect(checkBox(namedSettingOf(s.kind, s.needs)->setting), &QCheckBox::toggled, this,
                    [this, dependent = s.setting](bool on) { followTrigger(dependent, on); });
        if (s.enabledBy)
            connect(checkBox(namedSettingOf(s.kind, s.enabledBy)->setting), &QCheckBox::toggled, this,
                    [this, number = s.setting](bool on) { setNumberEnabled(number, on); });
    }
    // Covers the user's clicks; setPosition refreshes the edit by itself. The setting is captured
    // under a new initialiser because C++17 does not let a lambda capture a structured binding
    // directly.
    for (const auto& [setting, beside] : besideUpDown_)
        connect(qobject_cast<UpDown*>(controls_[static_cast<size_t>(setting)]), &UpDown::clicked, this,
                [this, setting = setting] { showPosition(setting); });
}

void ConfigPanels::buildKr06(QWidget* parent)
{
    boxKr06 = panel(parent, "boxKr06");
    trackBarJas = trackBarGroup(boxKr06, "boxJas", 40, "labelMin", "labelMax", Setting::Kr06Brightness, boxJas,
                                labelMin, labelMax);
    checkBoxKr06Rele = makeCheckBox(boxKr06, Setting::Kr06Rele, 176, 329);
    checkBoxKr06Led = makeCheckBox(boxKr06, Setting::Kr06Led, 208, 350);
}

void ConfigPanels::buildVoqa(QWidget* parent)
{
    boxVoqa = panel(parent, "boxVoqa");
    checkBoxVoqaKont = makeCheckBox(boxVoqa, Setting::VoqaKont, 30, 169);
    checkBoxVoqaTlac1 = makeCheckBox(boxVoqa, Setting::VoqaTlac1, 55, 137);
    checkBoxVoqaTlac2 = makeCheckBox(boxVoqa, Setting::VoqaTlac2, 80, 137);
    checkBoxVoqaPrep = makeCheckBox(boxVoqa, Setting::VoqaPrep, 105, 233);
    checkBoxVoqaAlarm = makeCheckBox(boxVoqa, Setting::VoqaAlarm, 130, 225);
    checkBoxVoqaLed = makeCheckBox(boxVoqa, Setting::VoqaLed, 155, 233);
    checkBoxVoqaWgd = makeCheckBox(boxVoqa, Setting::VoqaWgd, 180, 233, wiegandHint);
    checkBoxVoqaPin = makeCheckBox(boxVoqa, Setting::VoqaPin, 205, 233, pinHint);
}

void ConfigPanels::buildVoqi(QWidget* parent)
{
    boxVoqi = panel(parent, "boxVoqi");
    checkBoxVoqiZakaz = makeCheckBox(boxVoqi, Setting::VoqiZakaz, 30, 193);
    checkBoxVoqiOmezeni = makeCheckBox(boxVoqi, Setting::VoqiOmezeni, 65, 297,
                                       QStringLiteral(" Časové omezení zákazu opakovaného příchodu"));
    UpDownVoqiOmezeni = upDown(boxVoqi, 36, 90, Setting::VoqiLimit);
    editVoqiOmezeni = valueEdit(boxVoqi, "editVoqiOmezeni", shownStart(Setting::VoqiLimit), 60, 90, 22);
    labelVoqiOmezeni = label(boxVoqi, "labelVoqiOmezeni", QString::fromUtf8(namedSetting(Setting::VoqiLimit).unitWord),
                             90, 90, 32, 16);
    labelVoqiOmezeni->setFont(fixedPitchFont(13));
    // Without this entry showPosition would not refresh the edit, and setNumberEnabled would leave
    // the edit and the label enabled while the up-down is disabled.
    besideUpDown_[Setting::VoqiLimit] = {editVoqiOmezeni, labelVoqiOmezeni};
    checkBoxVoqiRele = makeCheckBox(boxVoqi, Setting::VoqiRele, 130, 185);
    checkBoxVoqiLed = makeCheckBox(boxVoqi, Setting::VoqiLed, 155, 233);
    checkBoxVoqiWgd = makeCheckBox(boxVoqi, Setting::VoqiWgd, 180, 233, wiegandHint);
    checkBoxVoqiPin = makeCheckBox(boxVoqi, Setting::VoqiPin, 205, 233, pinHint);
}

void ConfigPanels::buildZelk(QWidget* parent)
{
    boxZelk = panel(parent, "boxZelk");
    UpDownZelkPocetMod = upDown(boxZelk, 16, 40, Setting::ZelkModules);
    editZelkPocetMod = valueEdit(boxZelk, "editZelkPocetMod", shownStart(Setting::ZelkModules), 40, 42, 14);
    // The label is the setting's caption here, not a unit word as beside the time limit.
    labelZelkPocetMod = label(boxZelk, "labelZelkPocetMod", caption(Setting::ZelkModules), 64, 46, 150, 16);
    labelZelkPocetMod->setFont(fixedPitchFont(13));
    besideUpDown_[Setting::ZelkModules] = {editZelkPocetMod, labelZelkPocetMod};
    checkBoxZelkInvRele = makeCheckBox(boxZelk, Setting::ZelkInvRele, 80, 129,
                                       QStringLiteral(" Nastavení inverzního režimu relé (v klidu sepnuto)"));
    checkBoxZelkJedinecny = makeCheckBox(boxZelk, Setting::ZelkJedinecny, 112, 185,
                                         QStringLiteral(" Každé osobě lze přiřadit pouze jedno podlaží"));
    checkBoxZelkAktivace = makeCheckBox(
        boxZelk, Setting::ZelkAktivace, 144, 289,
        QStringLiteral(" Povolená tlačítka budou zpřístupněna až po příchodu vnějšího signálu"));
    checkBoxZelkDeaktivace = makeCheckBox(
        boxZelk, Setting::ZelkDeaktivace, 176, 305,
        QStringLiteral(" Povolená tlačítka budou zpřístupněna pouze po dobu trvání vnějšího signálu"));
}

void ConfigPanels::buildOxf(QWidget* parent)
{
    boxOxf = panel(parent, "boxOxf");
    trackBarJasOxf = trackBarGroup(boxOxf, "boxJasOxf", 34, "labelMinOxf", "labelMaxOxf", Setting::OxfBrightness,
                                   boxJasOxf, labelMinOxf, labelMaxOxf);
    // Two groups just fit: the first takes 34 to 131, this one 137 to 234, in a panel 242 high.
    trackBarDobaOxf = trackBarGroup(boxOxf, "boxDobaOxf", 137, "labelDobaMinOxf", "labelDobaMaxOxf", Setting::OxfTime,
                                    boxDobaOxf, labelDobaMinOxf, labelDobaMaxOxf);
}

void ConfigPanels::resetToStart()
{
    // Goes first, so that the rules set off by the boxes going off have run before the states
    // below are set.
    clearAllBoxes();
    // Disabled: the boxes that need another, the boxes of a later firmware,
    // and the numbers that a box enables.
    for (const NamedSetting& s : namedSettings()) {
        // Clearing is not enough to disable these: a box that was off already sends no signal, so
        // its rule does not run.
        if (s.onOff() && (s.needs || s.fromFirmware != 0))
            checkBox(s.setting)->setEnabled(false);
        if (s.enabledBy)
            setNumberEnabled(s.setting, false);
    }
    // Through setPosition, so that an up-down's edit gets its new text as well.
    for (const NamedSetting& s : namedSettings())
        if (!s.onOff())
            setPosition(s.setting, s.startPosition);
}

// Whatever is not one of the five type panels gives the empty one, so showPanel has a box to show
// in each case.
QGroupBox* ConfigPanels::panelBox(UnitSelection::Panel p) const
{
    switch (p) {
    case UnitSelection::Panel::Voqa:
        return boxVoqa;
    case UnitSelection::Panel::Voqi:
        return boxVoqi;
    case UnitSelection::Panel::Zelk:
        return boxZelk;
    case UnitSelection::Panel::Kr06:
        return boxKr06;
    case UnitSelection::Panel::Oxf:
        return boxOxf;
    case UnitSelection::Panel::Prazdny:
        break;
    }
    return boxPrazdny;
}

void ConfigPanels::showPanel(UnitSelection::Panel p, bool notice)
{
    QGroupBox* shown = panelBox(p);
    // Hides the others in the same pass, which leaves one panel shown; setAllChecked relies on
    // that to find the panel it works on.
    for (QGroupBox* box : {boxPrazdny, boxVoqa, boxVoqi, boxZelk, boxKr06, boxOxf})
        box->setVisible(box == shown);
    labelPrazdny->setVisible(shown == boxPrazdny && notice);
}

QGroupBox* ConfigPanels::kindBox(UnitKind kind) const
{
    switch (kind) {
    case UnitKind::Voqa:
        return boxVoqa;
    case UnitKind::Voqi:
        return boxVoqi;
    case UnitKind::Zelk:
        return boxZelk;
    case UnitKind::Kr06:
        return boxKr06;
    case UnitKind::Oxf:
        break;
    }
    return boxOxf;
}

// Reaches only the panel on show. Qt counts a widget as visible only when its parents are shown
// too, so nothing changes while the window is hidden.
void ConfigPanels::setAllChecked(bool checked)
{
    // In table order, which puts every box before those that need it.
    for (const NamedSetting& s : namedSettings())
        if (s.onOff() && kindBox(s.kind)->isVisible())
            checkBox(s.setting)->setChecked(checked);
}

// Unlike setAllChecked, this clears the hidden panels too, so no box keeps a state from a unit
// shown earlier.
void ConfigPanels::clearAllBoxes()
{
    for (const NamedSetting& s : namedSettings())
        if (s.onOff())
            checkBox(s.setting)->setChecked(false);
}

// Null for a number's setting, as the cast fails then; ask only for on/off settings.
QCheckBox* ConfigPanels::checkBox(Setting s) const
{
    return qobject_cast<QCheckBox*>(controls_[static_cast<size_t>(s)]);
}

// Takes the settings of all five panels, hidden and disabled controls included. The values are
// positions, not shown numbers: a time limit shown as 50 is returned as 5. What is neither a check
// box nor an up-down is taken for a slider, so another type of control needs its own branch.
ConfigValues ConfigPanels::values() const
{
    ConfigValues v;
    for (const NamedSetting& s : namedSettings()) {
        QWidget* control = controls_[static_cast<size_t>(s.setting)];
        if (auto* box = qobject_cast<QCheckBox*>(control))
            v[s.setting] = box->isChecked() ? 1 : 0;
        else if (auto* u = qobject_cast<UpDown*>(control))
            v[s.setting] = u->position();
        else
            v[s.setting] = qobject_cast<QSlider*>(control)->value();
    }
    return v;
}

// Settings without a step keep what they show. The steps run in the order given, and the rules run
// in between: with a needed box on, a step that switches its dependent on and then one that
// switches the needed box off leave both off.
void ConfigPanels::apply(const std::vector<DecodeStep>& steps)
{
    for (const DecodeStep& step : steps) {
        if (isCheckBox(step.setting))
            checkBox(step.setting)->setChecked(step.value != 0);
        else
            setPosition(step.setting, step.value);
    }
}

void ConfigPanels::setPosition(Setting setting, int position)
{
    QWidget* control = controls_[static_cast<size_t>(setting)];
    if (auto* slider = qobject_cast<QSlider*>(control)) {
        slider->setValue(position);
    } else if (auto* u = qobject_cast<UpDown*>(control)) {
        // The position goes in before the edit is refreshed, because showPosition reads it back
        // from the up-down.
        u->setPosition(position);
        showPosition(setting);
    }
}

void ConfigPanels::showPosition(Setting setting)
{
    // An up-down's edit shows the position the up-down took, times its scale.
    const auto beside = besideUpDown_.find(setting);
    // A track bar has no entry and is no up-down, so the call does nothing for it.
    auto* u = qobject_cast<UpDown*>(controls_[static_cast<size_t>(setting)]);
    if (beside != besideUpDown_.end() && u)
        beside->second.edit->setText(valueText(namedSetting(setting), u->position()));
}

// Rules -----------------------------------------------------------------

void ConfigPanels::followTrigger(Setting dependent, bool on)
{
    // Switching the needed box on only enables this one and leaves it unchecked; switching it off
    // both clears and disables it.
    QCheckBox* box = checkBox(dependent);
    if (on) {
        // The controls of a number that the box enables follow that box, not
        // this one.
        box->setEnabled(true);
        return;
    }
    // If the box was on, this sends its own toggled signal, so the boxes that need it are cleared
    // and disabled in turn, down the whole chain.
    box->setChecked(false);
    box->setEnabled(false);
    // Done here as well because a box that was off already sends no signal to disable its numbers.
    for (const NamedSetting& s : namedSettings())
        if (s.enabledBy && namedSettingOf(s.kind, s.enabledBy)->setting == dependent)
            setNumberEnabled(s.setting, false);
}

void ConfigPanels::setNumberEnabled(Setting number, bool enabled)
{
    // Only the enabled state changes; the number keeps its position, and values still returns it.
    controls_[static_cast<size_t>(number)]->setEnabled(enabled);
    const auto beside = besideUpDown_.find(number);
    if (beside != besideUpDown_.end()) {
        beside->second.edit->setEnabled(enabled);
        beside->second.label->setEnabled(enabled);
    }
}
