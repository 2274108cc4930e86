#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

// Qt's own texts, after the programs' translation setup: the buttons of
// Qt's message boxes and dialogs read Czech.
TEST(QtTranslation, QtsOwnButtonsReadCzech)
{
    const auto buttonText = [](QMessageBox::StandardButton which) {
        QMessageBox box;
        box.setStandardButtons(which);
        return box.button(which)->text();
    };
    ASSERT_EQ(buttonText(QMessageBox::Cancel), "Cancel") << "English before";

    QTranslator* translator = installQtTranslation(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "no qtbase_cs.qm in "
                                   << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    EXPECT_EQ(buttonText(QMessageBox::Cancel), "Zrušit");
    EXPECT_EQ(buttonText(QMessageBox::Save), "Uložit");
    EXPECT_EQ(buttonText(QMessageBox::Yes), "&Ano");
    EXPECT_EQ(buttonText(QMessageBox::No), "&Ne");
    const QDialogButtonBox buttons(QDialogButtonBox::Close | QDialogButtonBox::Open);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Close)->text(), "Zavřít");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), "Otevřít");

    // The other tests run with Qt's texts as they were.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    EXPECT_EQ(buttonText(QMessageBox::Cancel), "Cancel");
}
