#include "config/NamedSettings.h"
#include "config/ui/ConfigPanels.h"
#include "widgets/UpDown.h"

#include <QCheckBox>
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

} // namespace
