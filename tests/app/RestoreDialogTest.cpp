/*
 * Builds the restore dialog from a hand-written plan and checks what it lists and which buttons it
 * offers. One plan is altered twice, so the three dialogs differ only in the units under test: a
 * normal restore, a unit whose present configuration is unread, and a plan in which nothing is
 * written.
 */
#include "app/RestoreDialog.h"
#include "support/AppFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// One unit of each kind, in an order the test indexes: 001 is written with a change, 002 is
// written with none, 003 is left out.
std::vector<RestorePreviewUnit> samplePlan()
{
    return {
        {QStringLiteral("001 VOQA 4.5.0  20301234"),
         QStringLiteral("obnovit"),
         true,
         {{QStringLiteral("Instalován dveřní kontakt"), QStringLiteral("vypnuto"), QStringLiteral("zapnuto")}}},
        {QStringLiteral("002 VOQI 1.5.0  20420077"), QStringLiteral("obnovit"), true, {}},
        {QStringLiteral("003 ZELK 1.0.0  20500411"),
         QStringLiteral("vynechat – na adrese je teď KR06 3.1.0"),
         false,
         {}},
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
    // The label drops the directory from the path; 2 of 3 counts the units flagged to be written.
    EXPECT_EQ(dialog.labelZaloha->text(),
              QStringLiteral("Záloha stavba.json: obnoví se jednotek 2 z 3. Co se v nich změní:"));
    ASSERT_EQ(dialog.planView->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.planView->topLevelItem(0)->text(1), QStringLiteral("obnovit"));
    EXPECT_EQ(childTexts(dialog.planView->topLevelItem(0)),
              QStringList{QStringLiteral("Instalován dveřní kontakt | vypnuto → zapnuto")});
    // The plan says only "obnovit"; the dialog adds the rest because the list of changes is empty.
    EXPECT_EQ(dialog.planView->topLevelItem(1)->text(1), QStringLiteral("obnovit (beze změny)"));
    EXPECT_EQ(childTexts(dialog.planView->topLevelItem(1)), QStringList{});
    EXPECT_EQ(childTexts(dialog.planView->topLevelItem(2)), QStringList{});
    EXPECT_TRUE(dialog.btnObnovit->isEnabled());
    EXPECT_TRUE(dialog.btnStorno->isDefault());

    // A unit written whose present configuration could not be read: its
    // changes are not known, so it is not said to be unchanged.
    std::vector<RestorePreviewUnit> unread = samplePlan();
    unread[1].outcome = QStringLiteral(
        "obnovit – současnou konfiguraci nelze přečíst (Neplatný kontrolní součet přijatých dat.)");
    // The change list is still empty here, so this flag alone keeps the "unchanged" suffix away.
    unread[1].unread = true;
    RestoreDialog blind(QStringLiteral("stavba.json"), unread);
    EXPECT_EQ(blind.planView->topLevelItem(1)->text(1), unread[1].outcome);
    EXPECT_EQ(childTexts(blind.planView->topLevelItem(1)), QStringList{});
    EXPECT_TRUE(blind.btnObnovit->isEnabled());

    std::vector<RestorePreviewUnit> nothing = samplePlan();
    // Only 003 remains, which is not to be written.
    nothing.erase(nothing.begin(), nothing.begin() + 2);
    RestoreDialog refused(QStringLiteral("stavba.json"), nothing);
    EXPECT_FALSE(refused.btnObnovit->isEnabled());
}
