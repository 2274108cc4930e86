#include "app/KavorConfig1.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "widgets/ModelListView.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// The window from the keyboard: the unit list is skipped by Tab but reached
// by its caption's key, and moving in it chooses the unit as a click does.

namespace {

struct KeyboardTest : ::testing::Test {
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;
    std::unique_ptr<THlavni1> w;

    void SetUp() override
    {
        bus.addPort(3, {SimDevice::converter("KZV "), SimDevice::unit(1, "VOQ ", 0x45, 1),
                        SimDevice::unit(2, "VQI ", 0x15, 2), SimDevice::unit(3, "ZLK ", 0x10, 3)});
        w = std::make_unique<THlavni1>(bus);
        showAndSettle(*w);
        w->UpDownAdresa->setPosition(3);
        w->btnHledatJednotky->click();
        ASSERT_EQ(w->jednotkyView->rowCount(), 4);
        // Keys reach the shortcuts of the active window only.
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == w.get(); }));
    }

    // The row marked as the chosen unit, -1 for none.
    int chosenRow() const
    {
        for (int row = 0; row < w->jednotkyView->rowCount(); ++row)
            if (w->jednotkyView->captionImage(row) == 2)
                return row;
        return -1;
    }
    int cursorRow() const { return w->jednotkyView->currentIndex().row(); }
    void clickRow(int row)
    {
        const QRect cell = w->jednotkyView->visualRect(w->jednotkyView->model()->index(row, 0));
        QTest::mouseClick(w->jednotkyView->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    // The chosen unit as the window acts on it, and where the list's
    // cursor and marker stand.
    void expectChosen(int row, const char* addr)
    {
        ASSERT_TRUE(w->chosenUnit);
        EXPECT_EQ(w->chosenUnit->row().addr, QString::fromLatin1(addr));
        EXPECT_EQ(chosenRow(), row);
        EXPECT_EQ(cursorRow(), row) << "the list's cursor is on the chosen unit";
    }
};

TEST_F(KeyboardTest, TheUnitListIsReachedByItsKeyAndTheArrowsChooseTheUnit)
{
    EXPECT_FALSE(w->jednotkyView->focusPolicy() & Qt::TabFocus) << "Tab skips the list";
    EXPECT_EQ(cursorRow(), -1) << "after a scan, no unit is chosen and the cursor is on none";

    QTest::keyClick(w.get(), Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->jednotkyView);

    QTest::keyClick(w->jednotkyView, Qt::Key_Down);
    expectChosen(0, "001");
    EXPECT_TRUE(w->boxVoqa->isVisible());
    EXPECT_TRUE(w->btnCteni->isEnabled());

    QTest::keyClick(w->jednotkyView, Qt::Key_Down);
    expectChosen(1, "002");
    EXPECT_TRUE(w->boxVoqi->isVisible());

    // A click, then a key goes on from the clicked row.
    clickRow(2);
    expectChosen(2, "003");
    EXPECT_TRUE(w->boxZelk->isVisible());
    QTest::keyClick(w->jednotkyView, Qt::Key_Up);
    expectChosen(1, "002");
    QTest::keyClick(w->jednotkyView, Qt::Key_End);
    expectChosen(3, "255");
    EXPECT_TRUE(w->boxPrazdny->isVisible());
    EXPECT_FALSE(w->btnCteni->isEnabled()) << "the converter cannot be configured";

    // Back to the list by its key: the cursor is where the chosen unit is.
    w->btnHledatJednotky->setFocus();
    QTest::keyClick(w.get(), Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->jednotkyView);
    QTest::keyClick(w->jednotkyView, Qt::Key_Home);
    expectChosen(0, "001");
}

// While a read runs, the unit it reads stays chosen: a key in the list does
// not move the cursor away from it.
TEST_F(KeyboardTest, DuringAReadTheCursorStaysOnTheUnitBeingRead)
{
    clickRow(1);
    expectChosen(1, "002");
    bool pressed = false;
    const std::function<void()> pump = w->bus().turn();
    w->bus().setTurn([&] {
        pump();
        if (!pressed && w->bus().busy()) {
            pressed = true;
            QTest::keyClick(w->jednotkyView, Qt::Key_Down);
        }
    });
    w->btnCteni->click();
    ASSERT_TRUE(pressed);
    expectChosen(1, "002");
    EXPECT_EQ(w->chosenUnit->address, 2);
}

// The window's keys: a mnemonic of each caption that has one, none used
// twice, and each one takes the focus to its control or opens its menu.
TEST_F(KeyboardTest, MnemonicsAreUniqueAndReachTheirControls)
{
    std::map<QString, QStringList> byKey;
    auto note = [&](const QString& text, const QString& who) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            byKey[key.toString()] << who;
    };
    for (QAction* menu : w->menuBar()->actions())
        note(menu->text(), menu->text());
    for (QWidget* c : w->central->findChildren<QWidget*>()) {
        if (auto* button = qobject_cast<QAbstractButton*>(c))
            note(button->text(), c->objectName());
        else if (auto* box = qobject_cast<QGroupBox*>(c))
            note(box->title(), c->objectName());
        else if (auto* label = qobject_cast<QLabel*>(c); label && label->buddy())
            note(label->text(), c->objectName());
    }
    for (const auto& [key, who] : byKey)
        EXPECT_EQ(who.size(), 1) << key.toStdString() << ": " << who.join(", ").toStdString();
    for (const char* key :
         {"Alt+P", "Alt+K", "Alt+J", "Alt+H", "Alt+A", "Alt+V", "Alt+U", "Alt+Z", "Alt+T", "Alt+2", "Alt+1"})
        EXPECT_EQ(byKey.count(QString::fromLatin1(key)), 1u) << key;

    QTest::keyClick(w.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->UpDownAdresa);
    // A button's key clicks it, as Qt animates a click: a moment later.
    QTest::keyClick(w.get(), Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), w->radioButton19200Bd);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->radioButton19200Bd->isChecked(); }));
    EXPECT_EQ(w->bus().baudRate, 19200);
}

} // namespace
