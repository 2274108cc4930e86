/*
 * Drives the main window's unit list with simulated mouse clicks and checks what follows: the
 * panel shown, the buttons enabled, the marker in the list and the chosen unit. The fixture opens
 * the window on a simulated bus, and the tests add rows before clicking them, since a click is
 * aimed at a row's place on screen. Further tests work the check boxes and up-downs inside the
 * panels and check the rules that tie one control to another. Those rules are checked through the
 * same widgets a user would operate, reached through the panels object that the window holds.
 */
#include "app/KavorConfig1.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "units/UnitTexts.h"
#include "widgets/ModelListView.h"
#include "widgets/UpDown.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window on a bus with nothing on it, its list filled by hand.
struct SelectionTest : ::testing::Test {
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;
    // Declared after the bus, so the window is destroyed before the bus it was built on.
    std::unique_ptr<THlavni1> w;
    // Taken from the window in the constructor; a test that replaces w has to fetch it again.
    ConfigPanels* p = nullptr;

    SelectionTest()
    {
        bus.addPort(3, {SimDevice::converter()});
        w = std::make_unique<THlavni1>(bus);
        // The window has to be on screen: Qt reports a child of a hidden window as not visible,
        // and visiblePanel() depends on that.
        showAndSettle(*w);
        p = w->panels;
    }

    // Each row gives address, type and firmware, in that order; the serial number is filled with
    // dashes.
    void addRows(const std::vector<QStringList>& rows)
    {
        for (const QStringList& r : rows)
            w->addUnitRow(ListedUnit::ofRow({r[0], r[1], r[2], QStringLiteral("--------")}));
    }

    // A real left click on the list's rows area, at the middle of a row or,
    // for -1, below the last row.
    void click(int row)
    {
        ModelListView* v = w->jednotkyView;
        // The point for -1 lies 3 pixels above the bottom edge, so it misses the rows only while
        // the list is short enough to leave that strip empty.
        const QPoint at = row >= 0 ? v->visualRect(v->model()->index(row, 0)).center()
                                   : QPoint(20, v->viewport()->height() - 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, v->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Qt's button state is the one after the event, so the release carries no held button
        // while the press carries the left one.
        QMouseEvent release(QEvent::MouseButtonRelease, at, v->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // Item views take mouse input through their viewport. sendEvent delivers at once, so the
        // handlers have run when click() returns.
        QCoreApplication::sendEvent(v->viewport(), &press);
        QCoreApplication::sendEvent(v->viewport(), &release);
    }
    // Clicks the row whose address column reads addr.
    void clickAddress(const QString& addr)
    {
        for (int i = 0; i < w->jednotkyView->rowCount(); ++i)
            if (w->jednotkyView->caption(i) == addr)
                return click(i);
        FAIL() << "no row " << addr.toStdString();
    }

    // Gives null when no panel or more than one is visible, so comparing the result with a panel
    // also proves that the other five are hidden.
    QGroupBox* visiblePanel() const
    {
        QGroupBox* shown = nullptr;
        int count = 0;
        for (QGroupBox* b : {w->boxPrazdny, w->boxVoqa, w->boxVoqi, w->boxZelk, w->boxKr06, w->boxOxf})
            if (b->isVisible()) {
                shown = b;
                ++count;
            }
        return count == 1 ? shown : nullptr;
    }
    // "Zápis Čtení Vše Nic" as 1 and 0.
    std::string buttons() const
    {
        // For example, "1100" means that writing and reading are possible but selecting or
        // clearing all boxes is not.
        std::string s;
        for (QPushButton* b : {w->btnZapis, w->btnCteni, w->btnVse, w->btnNic})
            s += b->isEnabled() ? '1' : '0';
        return s;
    }
    // One image index per row, from top to bottom: 2 on the marked row and -1 where there is no
    // marker.
    std::vector<int> markers() const
    {
        std::vector<int> m;
        for (int i = 0; i < w->jednotkyView->rowCount(); ++i)
            m.push_back(w->jednotkyView->captionImage(i));
        return m;
    }
};

} // namespace

TEST_F(SelectionTest, StartStateOfThePanels)
{
    EXPECT_EQ(visiblePanel(), w->boxPrazdny);
    EXPECT_FALSE(w->labelPrazdny->isVisible());
    EXPECT_EQ(buttons(), "0000");
    const ConfigValues v = p->values();
    for (int i = 0; i < checkBoxCount; ++i)
        EXPECT_EQ(v.v[size_t(i)], 0) << controlName(Setting(i));
    // The list type is spelled out because the controls are of different widget classes, from
    // which no common type would be deduced.
    for (QWidget* off : std::initializer_list<QWidget*>{p->checkBoxVoqaAlarm, p->checkBoxVoqaWgd, p->checkBoxVoqaPin,
                                                        p->checkBoxVoqiOmezeni, p->checkBoxVoqiWgd, p->checkBoxVoqiPin,
                                                        p->UpDownVoqiOmezeni, p->editVoqiOmezeni, p->labelVoqiOmezeni})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    // The setting holds the up-down's position and the edit shows ten times as much: position 1
    // reads "10".
    EXPECT_EQ(v[Setting::VoqiLimit], 1);
    EXPECT_EQ(p->editVoqiOmezeni->text(), "10");
    EXPECT_EQ(v[Setting::ZelkModules], 0);
    EXPECT_EQ(p->editZelkPocetMod->text(), "0");
    EXPECT_EQ(v[Setting::Kr06Brightness], 0);
    EXPECT_EQ(v[Setting::OxfBrightness], 0);
    EXPECT_EQ(v[Setting::OxfTime], 1);
    // Every control can be found by its name.
    for (int i = 0; i < settingCount; ++i)
        EXPECT_NE(w->findChild<QWidget*>(QLatin1String(controlName(Setting(i)))), nullptr) << controlName(Setting(i));
    EXPECT_EQ(p->checkBoxVoqiOmezeni->toolTip(), " Časové omezení zákazu opakovaného příchodu");
    EXPECT_EQ(p->trackBarDobaOxf->minimum(), 1);
    EXPECT_EQ(p->trackBarDobaOxf->maximum(), 5);
    EXPECT_EQ(p->trackBarJas->pageStep(), 1);
}

TEST_F(SelectionTest, ClicksMarkTheRowAndShowTheTypesPanel)
{
    addRows({{"001", "VOQA", "4.5.0"}, {"002", "OXF ", "1.2.0"}, {"003", "OXF", "1.2.0"}, {"004", "KR06", "2.9.9"}});

    click(0);
    EXPECT_EQ(visiblePanel(), w->boxVoqa);
    EXPECT_EQ(buttons(), "1111");
    EXPECT_EQ(markers(), (std::vector<int>{2, -1, -1, -1}));
    EXPECT_EQ(w->jednotkyView->selectedRow(), -1) << "the marker, not a highlight, shows the unit";
    ASSERT_TRUE(w->chosenUnit);
    EXPECT_EQ(w->chosenUnit->address, 1);
    // The digits of "4.5.0" without the dots, read as one number.
    EXPECT_EQ(w->chosenUnit->firmwareNumber, 450);

    click(1);
    EXPECT_EQ(visiblePanel(), w->boxOxf);
    EXPECT_EQ(buttons(), "1100") << "OXF has no check boxes to select or clear";
    EXPECT_EQ(markers(), (std::vector<int>{-1, 2, -1, -1}));
    EXPECT_EQ(w->chosenUnit->type, "OXF ");

    click(2); // without the trailing blank it is no OXF
    EXPECT_EQ(visiblePanel(), w->boxPrazdny);
    EXPECT_TRUE(w->labelPrazdny->isVisible());
    EXPECT_EQ(buttons(), "0000");

    click(0);
    click(-1); // beside the rows: only the marker goes
    EXPECT_EQ(markers(), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(visiblePanel(), w->boxVoqa);
    EXPECT_EQ(buttons(), "1111");
    // Clearing the marker does not clear the choice: unit 001 is still the chosen one, which is
    // why its panel and buttons stay.
    ASSERT_TRUE(w->chosenUnit);
    EXPECT_EQ(w->chosenUnit->address, 1);
    EXPECT_TRUE(messages.messages.empty());
    // The type column keeps its images throughout.
    EXPECT_EQ(w->jednotkyView->subItemImage(0), 4);
    EXPECT_EQ(w->jednotkyView->subItemImage(1), 3);
}

TEST_F(SelectionTest, DamagedRowsAreReportedBeforeThePanelChangesAndDisableEverything)
{
    // Row 0 is sound; the others are each damaged in one way: a letter in the firmware, an address
    // of 300, which does not fit in a byte, and a firmware of two parts instead of three.
    addRows({{"001", "VOQA", "4.5.0"}, {"002", "VOQI", "4.A.0"}, {"300", "VOQA", "4.5.0"}, {"004", "ZELK", "1.0"}});
    for (int damaged : {1, 2, 3}) {
        SCOPED_TRACE(damaged);
        // Each pass starts from a sound unit again, because the previous one ended on the empty
        // panel and a change of panel could not be seen from there.
        click(0);
        ASSERT_EQ(visiblePanel(), w->boxVoqa);
        QGroupBox* panelDuringMessage = nullptr;
        setMessageHandler([&](MessageIcon icon, const QString& text) {
            EXPECT_EQ(icon, MessageIcon::Error);
            EXPECT_EQ(text, "Poškozený soubor jednotek");
            panelDuringMessage = visiblePanel();
        });
        click(damaged);
        // The handler refers to a local variable of this pass, so it is removed before that
        // variable goes.
        setMessageHandler({});
        // This also proves that the message came, since the pointer would otherwise still be null.
        EXPECT_EQ(panelDuringMessage, w->boxVoqa);
        EXPECT_EQ(visiblePanel(), w->boxPrazdny);
        EXPECT_FALSE(w->labelPrazdny->isVisible());
        EXPECT_EQ(buttons(), "0000");
        EXPECT_EQ(w->jednotkyView->captionImage(damaged), 2);
        // No unit is chosen: nothing can be read or written.
        EXPECT_FALSE(w->chosenUnit);
    }
}

TEST_F(SelectionTest, PanelValuesStayWhenAnotherUnitOfTheTypeIsSelected)
{
    addRows({{"001", "VOQA", "4.5.0"}, {"002", "VOQA", "4.1.0"}, {"003", "ZELK", "1.0.0"}});
    click(0);
    // The door contact comes first: the alarm box starts disabled, and click() does nothing on a
    // disabled box.
    p->checkBoxVoqaKont->click();
    p->checkBoxVoqaAlarm->click();
    p->checkBoxVoqaLed->click();
    // Goes by way of the ZELK panel, so the VOQA panel is hidden and shown again before the second
    // VOQA is selected.
    click(2);
    click(1);
    EXPECT_TRUE(p->checkBoxVoqaKont->isChecked());
    EXPECT_TRUE(p->checkBoxVoqaAlarm->isChecked());
    EXPECT_TRUE(p->checkBoxVoqaAlarm->isEnabled());
    EXPECT_TRUE(p->checkBoxVoqaLed->isChecked());
    EXPECT_FALSE(p->checkBoxVoqaTlac1->isChecked());
}

TEST_F(SelectionTest, ScanReturnsToTheEmptyPanelWithoutMarkers)
{
    addRows({{"001", "VOQA", "4.5.0"}});
    click(0);
    // Keeps the scan short by making 1 the highest ordinary address.
    w->UpDownAdresa->setPosition(1);
    w->btnHledatJednotky->click();
    EXPECT_EQ(visiblePanel(), w->boxPrazdny);
    EXPECT_FALSE(w->labelPrazdny->isVisible());
    EXPECT_EQ(buttons(), "0000");
    for (int m : markers())
        EXPECT_EQ(m, -1);
}

TEST_F(SelectionTest, VoqiRulesWithSelectAllAndClearAll)
{
    addRows({{"002", "VOQI", "1.5.0"}});
    click(0);
    w->btnVse->click();
    // Select all also checks WIEGAND 32, although that box is disabled and stays so.
    for (Setting s : {Setting::VoqiZakaz, Setting::VoqiOmezeni, Setting::VoqiRele, Setting::VoqiLed, Setting::VoqiWgd,
                      Setting::VoqiPin})
        EXPECT_TRUE(p->checkBox(s)->isChecked()) << controlName(s);
    for (QWidget* on : std::initializer_list<QWidget*>{p->checkBoxVoqiOmezeni, p->UpDownVoqiOmezeni, p->editVoqiOmezeni,
                                                       p->labelVoqiOmezeni})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    EXPECT_FALSE(p->checkBoxVoqiWgd->isEnabled()) << "no operation enables WIEGAND 32";
    EXPECT_EQ(p->editVoqiOmezeni->text(), "10");
    // Hidden panels are left alone.
    EXPECT_FALSE(p->checkBoxVoqaKont->isChecked());
    EXPECT_FALSE(p->checkBoxZelkInvRele->isChecked());

    w->btnNic->click();
    // Relies on the VOQI check boxes being numbered without a gap from VoqiZakaz to VoqiPin.
    for (int i = int(Setting::VoqiZakaz); i <= int(Setting::VoqiPin); ++i)
        EXPECT_FALSE(p->checkBox(Setting(i))->isChecked()) << controlName(Setting(i));
    for (QWidget* off : std::initializer_list<QWidget*>{p->checkBoxVoqiOmezeni, p->UpDownVoqiOmezeni,
                                                        p->editVoqiOmezeni, p->labelVoqiOmezeni})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_EQ(p->editVoqiOmezeni->text(), "10");
}

TEST_F(SelectionTest, UncheckingTheBanKeepsTheTimeLimit)
{
    addRows({{"002", "VOQI", "1.5.0"}});
    click(0);
    p->checkBoxVoqiZakaz->click();
    p->checkBoxVoqiOmezeni->click();
    // Four steps up from the starting position 1 give 5, shown as "50".
    for (int i = 0; i < 4; ++i)
        p->UpDownVoqiOmezeni->clickUp();
    ASSERT_EQ(p->editVoqiOmezeni->text(), "50");
    // Unchecking the ban clears and disables the time-limit box and disables its up-down, edit and
    // label, but leaves the number alone.
    p->checkBoxVoqiZakaz->click();
    EXPECT_FALSE(p->checkBoxVoqiOmezeni->isChecked());
    for (QWidget* off : std::initializer_list<QWidget*>{p->checkBoxVoqiOmezeni, p->UpDownVoqiOmezeni,
                                                        p->editVoqiOmezeni, p->labelVoqiOmezeni})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_EQ(p->editVoqiOmezeni->text(), "50");
    EXPECT_EQ(p->UpDownVoqiOmezeni->position(), 5);

    // Checking the ban again enables its time-limit box only.
    p->checkBoxVoqiZakaz->click();
    EXPECT_TRUE(p->checkBoxVoqiOmezeni->isEnabled());
    EXPECT_FALSE(p->UpDownVoqiOmezeni->isEnabled());
}

TEST_F(SelectionTest, VoqaAlarmFollowsTheDoorContact)
{
    addRows({{"001", "VOQA", "4.5.0"}});
    click(0);
    w->btnNic->click();
    EXPECT_FALSE(p->checkBoxVoqaAlarm->isChecked());
    EXPECT_FALSE(p->checkBoxVoqaAlarm->isEnabled());
    w->btnVse->click();
    EXPECT_TRUE(p->checkBoxVoqaAlarm->isChecked());
    EXPECT_TRUE(p->checkBoxVoqaAlarm->isEnabled());
    EXPECT_TRUE(p->checkBoxVoqaPin->isChecked());
    EXPECT_FALSE(p->checkBoxVoqaPin->isEnabled());
    // A rule runs only on a change: setting the same state again runs none.
    p->checkBoxVoqaAlarm->setEnabled(false);
    // The box is already checked by select all, so this changes nothing and the alarm box keeps
    // the disabled state forced on it above.
    p->checkBoxVoqaKont->setChecked(true);
    EXPECT_FALSE(p->checkBoxVoqaAlarm->isEnabled());
    // A real change this time: the rule runs and takes the alarm's check away.
    p->checkBoxVoqaKont->setChecked(false);
    EXPECT_FALSE(p->checkBoxVoqaAlarm->isChecked());
}

TEST_F(SelectionTest, UpDownsShowTheirPositionAndStopAtTheEnds)
{
    QStringList shown;
    // From position 1, eight clicks reach 9, shown as "90"; the ninth finds the upper end and
    // changes nothing.
    for (int i = 0; i < 9; ++i) {
        p->UpDownVoqiOmezeni->clickUp();
        shown << p->editVoqiOmezeni->text();
    }
    EXPECT_EQ(shown, (QStringList{"20", "30", "40", "50", "60", "70", "80", "90", "90"}));
    p->UpDownZelkPocetMod->clickDown();
    EXPECT_EQ(p->editZelkPocetMod->text(), "0");
    // One click more than the range allows: four reach the upper end, 4, and the fifth has no
    // effect.
    for (int i = 0; i < 5; ++i)
        p->UpDownZelkPocetMod->clickUp();
    EXPECT_EQ(p->editZelkPocetMod->text(), "4");
}
