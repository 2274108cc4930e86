#include "app/RestoreDialog.h"
#include "support/AppFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

std::vector<RestorePreviewUnit> samplePlan()
{
    return {
        {QStringLiteral("001 VOQA 4.5.0  20301234"), QStringLiteral("obnovit"), true,
         {{QStringLiteral("Instalován dveřní kontakt"), QStringLiteral("vypnuto"), QStringLiteral("zapnuto")}}},
        {QStringLiteral("002 VOQI 1.5.0  20420077"), QStringLiteral("obnovit"), true, {}},
        {QStringLiteral("003 ZELK 1.0.0  20500411"), QStringLiteral("vynechat – na adrese je teď KR06 3.1.0"), false, {}},
    };
}

QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0) + QStringLiteral(" | ") + item->child(i)->text(1);
    return texts;
}

} // namespace

TEST(RestoreDialog, ListsEachUnitWithItsChangesAndRestoresOnlyWhenSomethingIsWritten)
{
    RestoreDialog dialog(QStringLiteral("/tmp/stavba.json"), samplePlan());
    EXPECT_EQ(dialog.labelZaloha->text(), QStringLiteral("Záloha stavba.json: obnoví se jednotek 2 z 3. Co se v nich změní:"));
    ASSERT_EQ(dialog.planView->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.planView->topLevelItem(0)->text(1), QStringLiteral("obnovit"));
    EXPECT_EQ(childTexts(dialog.planView->topLevelItem(0)),
              QStringList{QStringLiteral("Instalován dveřní kontakt | vypnuto → zapnuto")});
    EXPECT_EQ(dialog.planView->topLevelItem(1)->text(1), QStringLiteral("obnovit (beze změny)"));
    EXPECT_EQ(childTexts(dialog.planView->topLevelItem(1)), QStringList{});
    EXPECT_EQ(childTexts(dialog.planView->topLevelItem(2)), QStringList{});
    EXPECT_TRUE(dialog.btnObnovit->isEnabled());
    EXPECT_TRUE(dialog.btnStorno->isDefault());

    std::vector<RestorePreviewUnit> nothing = samplePlan();
    nothing.erase(nothing.begin(), nothing.begin() + 2);
    RestoreDialog refused(QStringLiteral("stavba.json"), nothing);
    EXPECT_FALSE(refused.btnObnovit->isEnabled());
}
