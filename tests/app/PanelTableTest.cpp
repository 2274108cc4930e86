#include "config/NamedSettings.h"
#include "config/ui/ConfigPanels.h"
#include "widgets/UpDown.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QSlider>
#include <QWidget>
#include <gtest/gtest.h>

// The panels and kavor-cli keep the same rules because both take them from
// the control table: each rule chain behaves the same in both.

namespace {

std::vector<const NamedSetting*> rowsWithNeeds()
{
    std::vector<const NamedSetting*> rows;
    for (const NamedSetting& s : namedSettings())
        if (s.needs)
            rows.push_back(&s);
    return rows;
}

TEST(PanelTable, EveryRuleChainClearsTheDependentInThePanelAndInAWrite)
{
    ASSERT_EQ(rowsWithNeeds().size(), 2u);
    for (const NamedSetting* dependent : rowsWithNeeds()) {
        SCOPED_TRACE(dependent->name);
        const NamedSetting* trigger = namedSettingOf(dependent->kind, dependent->needs);
        ASSERT_NE(trigger, nullptr);

        QWidget parent;
        ConfigPanels panels(&parent);
        panels.resetToStart();
        QCheckBox* triggerBox = panels.checkBox(trigger->setting);
        QCheckBox* dependentBox = panels.checkBox(dependent->setting);
        EXPECT_FALSE(dependentBox->isEnabled());
        triggerBox->setChecked(true);
        EXPECT_TRUE(dependentBox->isEnabled());
        dependentBox->setChecked(true);
        triggerBox->setChecked(false);
        EXPECT_FALSE(dependentBox->isChecked());
        EXPECT_FALSE(dependentBox->isEnabled());

        ConfigValues values;
        values[trigger->setting] = 1;
        values[dependent->setting] = 1;
        EXPECT_TRUE(applyChanges(dependent->kind, values, {{trigger, 0}}).isEmpty());
        EXPECT_EQ(values[dependent->setting], 0);
        EXPECT_FALSE(applyChanges(dependent->kind, values, {{dependent, 1}}).isEmpty());
    }
}

TEST(PanelTable, NumberControlsTakeTheirRangesAndStartValuesFromTheTable)
{
    QWidget parent;
    ConfigPanels panels(&parent);
    panels.resetToStart();
    const ConfigValues start = panels.values();
    for (const NamedSetting& s : namedSettings()) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(start[s.setting], s.onOff() ? 0 : s.startPosition);
    }
    EXPECT_EQ(panels.UpDownVoqiOmezeni->minimum(), namedSetting(Setting::VoqiLimit).minPosition);
    EXPECT_EQ(panels.UpDownVoqiOmezeni->maximum(), namedSetting(Setting::VoqiLimit).maxPosition);
    EXPECT_EQ(panels.UpDownZelkPocetMod->maximum(), namedSetting(Setting::ZelkModules).maxPosition);
    EXPECT_EQ(panels.trackBarJas->maximum(), namedSetting(Setting::Kr06Brightness).maxPosition);
    EXPECT_EQ(panels.trackBarDobaOxf->minimum(), namedSetting(Setting::OxfTime).minPosition);
    EXPECT_EQ(panels.trackBarDobaOxf->maximum(), namedSetting(Setting::OxfTime).maxPosition);
}

// Reading and writing find each control by the name the table gives its
// setting: every setting has a control of that name on its kind's panel, of
// the kind its range asks for, and every position a read can give comes back
// out of the panel unchanged, whether it is put in by a read or by the
// control itself.
TEST(PanelTable, EverySettingHasItsNamedControlOnItsPanelAndItsValuesRoundTrip)
{
    QWidget parent;
    ConfigPanels panels(&parent);
    panels.resetToStart();
    for (const NamedSetting& s : namedSettings()) {
        SCOPED_TRACE(s.name);
        const QString name = QLatin1String(controlName(s.setting));
        QGroupBox* box = panels.kindBox(s.kind);
        QWidget* control = box->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        EXPECT_EQ(parent.findChildren<QWidget*>(name).size(), 1);
        auto* check = qobject_cast<QCheckBox*>(control);
        auto* upDown = qobject_cast<UpDown*>(control);
        auto* slider = qobject_cast<QSlider*>(control);
        EXPECT_EQ(check != nullptr, s.onOff());
        ASSERT_EQ((check != nullptr) + (upDown != nullptr) + (slider != nullptr), 1) << name.toStdString();

        for (int position = s.minPosition; position <= s.maxPosition; ++position) {
            panels.apply({{s.setting, position}});
            EXPECT_EQ(panels.values()[s.setting], position) << "read " << position;
            // Back to another position, then the control itself set.
            const int other = position == s.minPosition ? s.maxPosition : s.minPosition;
            panels.apply({{s.setting, other}});
            if (check)
                check->setChecked(position != 0);
            else if (upDown)
                upDown->setPosition(position);
            else
                slider->setValue(position);
            EXPECT_EQ(panels.values()[s.setting], position) << "control at " << position;
        }
    }
}

} // namespace
