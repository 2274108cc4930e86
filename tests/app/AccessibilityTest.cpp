/*
 * Checks the names, descriptions, roles and values that Qt's accessibility interface gives for the
 * main window, two dialogs and the traffic log window. The fixture shows a main window on a
 * simulated bus, with a converter and one unit on port 3, before each test body runs. faultsOf
 * walks all widgets below a window, isControl picks the ones that matter, and an empty list means
 * nothing was found, so a failed comparison prints the controls at fault. The other checks compare
 * single controls with exact texts.
 */
#include "app/KavorConfig1.h"
#include "app/NetworkConvertersDialog.h"
#include "app/RestoreDialog.h"
#include "app/TrafficLogWindow.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "widgets/Gauge.h"
#include "widgets/ModelListView.h"
#include "widgets/StatusPanels.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

// What a screen reader learns of the main window, read through Qt's
// accessibility interface as assistive technology reads it.

namespace {

// A widget without an interface gives a marker text, so a failed comparison shows that the
// interface was absent and not that the text was empty.
QString accessibleText(QWidget* widget, QAccessible::Text text)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(text) : QStringLiteral("<no interface>");
}

// The controls of a window: what takes input or shows a state. A view's
// headers are read as its column headers, its scroll bars are its own.
bool isControl(const QWidget* w)
{
    // Ruled out first: in Qt a QHeaderView is an item view and a QScrollBar is a slider, so both
    // would pass the test below.
    if (qobject_cast<const QHeaderView*>(w) || qobject_cast<const QScrollBar*>(w))
        return false;
    // A label counts only as a direct child of StatusPanels, where it shows a state; other labels
    // are left out.
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractItemView*>(w)
        || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const UpDown*>(w) || qobject_cast<const Gauge*>(w)
        || (qobject_cast<const QLabel*>(w) && qobject_cast<const StatusPanels*>(w->parentWidget()));
}

// Members are destroyed in reverse order, so the window goes first, while the bus it was built on
// still exists. Keep w declared last.
struct AccessibilityTest : ::testing::Test {
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;
    std::unique_ptr<THlavni1> w;

    void SetUp() override
    {
        bus.addPort(3, {SimDevice::converter("KZV "), SimDevice::unit(1, "VOQ ", 0x45, 7)});
        w = std::make_unique<THlavni1>(bus);
        showAndSettle(*w);
    }

    QStringList faults() const { return faultsOf(w.get()); }
    // Every control of a window shown now that has no name, or whose hint
    // is not its description.
    static QStringList faultsOf(QWidget* window)
    {
        QStringList found;
        for (QWidget* c : window->findChildren<QWidget*>()) {
            // findChildren also returns widgets inside dialogs that are children of this window;
            // comparing window() leaves those out. A hidden control is skipped too, so a panel is
            // covered only while it is shown.
            if (!isControl(c) || !c->isVisibleTo(window) || c->window() != window)
                continue;
            const QString name = accessibleText(c, QAccessible::Name);
            if (name.trimmed().isEmpty())
                found << c->objectName() + QStringLiteral(" (") + c->metaObject()->className()
                             + QStringLiteral(") has no name");
            // A control without a hint is not held to have a description.
            if (!c->toolTip().isEmpty() && accessibleText(c, QAccessible::Description) != c->toolTip())
                found << c->objectName() + QStringLiteral(": description \"")
                             + accessibleText(c, QAccessible::Description) + QStringLiteral("\", hint \"")
                             + c->toolTip() + QStringLiteral("\"");
        }
        return found;
    }
};

// Looks for faults in six states: with no panel shown and then with each of the five panels,
// because faultsOf sees only what is visible at that moment.
TEST_F(AccessibilityTest, EveryControlOfEveryPanelHasANameAndItsHintAsDescription)
{
    // The scan runs up to this address, so it stays short and still reaches the fixture's unit at
    // address 1.
    w->UpDownAdresa->setPosition(1);
    w->btnHledatJednotky->click();
    // The gauge is shown during a pass over the bus.
    w->gaugeBar->show();
    w->labelGaugeBar->show();
    EXPECT_EQ(faults(), QStringList()) << "the empty panel";
    for (UnitSelection::Panel panel :
         {UnitSelection::Panel::Voqa, UnitSelection::Panel::Voqi, UnitSelection::Panel::Zelk,
          UnitSelection::Panel::Kr06, UnitSelection::Panel::Oxf}) {
        w->panels->showPanel(panel);
        EXPECT_EQ(faults(), QStringList()) << w->panels->panelBox(panel)->objectName().toStdString();
    }
}

// An edit field and its up-down are expected to share one name, as in the two "do adresy" rows. A
// failure also prints the control's own accessibleName, which tells whether the name was set on
// the widget or derived from something else.
TEST_F(AccessibilityTest, NamesComeFromTheCaptionsAndTheControlTable)
{
    struct Case {
        QWidget* control;
        const char* name;
    };
    // clang-format off
    const Case cases[] = {
        {w->btnHledatJednotky,          "Hledat jednotky"},
        {w->jednotkyView,               "Seznam připojených jednotek"},
        {w->editAdresa,                 "do adresy"},
        {w->UpDownAdresa,               "do adresy"},
        {w->btnCteni,                   "Čtení"},
        {w->btnNic,                     "Zruš vše"},
        {w->radioButton19200Bd,         "19200 Bd"},
        {w->gaugeBar,                   "Adresa"},
        {w->panels->UpDownVoqiOmezeni,  "Časové omezení zákazu opakovaného příchodu"},
        {w->panels->editVoqiOmezeni,    "Časové omezení zákazu opakovaného příchodu"},
        {w->panels->UpDownZelkPocetMod, "Počet připojených modulů"},
        {w->panels->trackBarJas,        "Jas displeje"},
        {w->panels->trackBarDobaOxf,    "Doba zobrazení údajů (sec.)"},
        {w->panels->checkBoxVoqaKont,   "Instalován dveřní kontakt"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(accessibleText(c.control, QAccessible::Name), QString::fromUtf8(c.name))
            << c.control->objectName().toStdString() << " (its own name: " << c.control->accessibleName().toStdString()
            << ")";

    // The status panels: their name and what they show.
    const QList<QLabel*> panels = w->StatusBar1->findChildren<QLabel*>();
    // An assertion that stops the test, since the labels are indexed below.
    ASSERT_EQ(panels.size(), 3);
    // The name joins the panel's title and its text with a colon, while panel 1 answers with its
    // title alone. Panel 2 shows that the name follows a text set later.
    EXPECT_EQ(accessibleText(panels[0], QAccessible::Name), "Převodník: USB");
    EXPECT_EQ(accessibleText(panels[0], QAccessible::Description), w->StatusBar1->panelHint(0));
    EXPECT_EQ(accessibleText(panels[1], QAccessible::Name), "Stav");
    w->StatusBar1->setPanelText(2, QStringLiteral("Nastavení adresy jednotky"));
    EXPECT_EQ(accessibleText(panels[2], QAccessible::Name), "Nápověda: Nastavení adresy jednotky");
}

// The controls that draw themselves tell their kind and value as Qt's own
// spin boxes and progress bars do; the up-down takes a value set through
// the interface as its arrows would set it.
TEST_F(AccessibilityTest, TheUpDownAndTheGaugeTellTheirValues)
{
    QAccessibleInterface* upDown = QAccessible::queryAccessibleInterface(w->UpDownAdresa);
    ASSERT_NE(upDown, nullptr);
    EXPECT_EQ(upDown->role(), QAccessible::SpinBox);
    ASSERT_NE(upDown->valueInterface(), nullptr);
    // Nothing has moved the up-down yet, so this is its starting position; 249 is the top of its
    // range.
    EXPECT_EQ(upDown->valueInterface()->currentValue().toInt(), 1);
    EXPECT_EQ(upDown->valueInterface()->maximumValue().toInt(), 249);
    upDown->valueInterface()->setCurrentValue(57);
    EXPECT_EQ(w->UpDownAdresa->position(), 57);
    // The edit field shows the number with a leading blank, whereas the accessible value checked
    // next is the bare "57".
    EXPECT_EQ(w->editAdresa->text(), " 57") << "the window heard of it";
    EXPECT_EQ(upDown->text(QAccessible::Value), "57");

    // The gauge during a scan: its label names it, its progress is its value.
    QStringList seen;
    // Addresses 0 to 2 are scanned, three in all, hence a maximum of 3. While address 1 is asked,
    // the progress stands at 2, which gives the "Adresa 1 2/3" expected below.
    w->UpDownAdresa->setPosition(2);
    // The callback runs while click() is still inside the scan, and there the gauge can be read in
    // the middle of a pass.
    w->bus().setTurn([&] {
        if (w->gaugeBar->isVisible()) {
            QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(w->gaugeBar);
            seen << QStringLiteral("%1 %2/%3")
                        .arg(gauge->text(QAccessible::Name))
                        .arg(gauge->valueInterface()->currentValue().toInt())
                        .arg(gauge->valueInterface()->maximumValue().toInt());
        }
    });
    w->btnHledatJednotky->click();
    // The same state can be seen on many turns; dropping the repeats keeps the failure message
    // short.
    seen.removeDuplicates();
    EXPECT_TRUE(seen.contains("Adresa 1 2/3")) << seen.join(", ").toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w->gaugeBar)->role(), QAccessible::ProgressBar);
}

// Both dialogs are locals with the main window as parent. They are destroyed at the end of the
// test body, before the fixture's window, so the parent does not delete them a second time.
TEST_F(AccessibilityTest, TheDialogsControlsHaveNames)
{
    NetworkConvertersDialog network(NetworkConverterList{{QStringLiteral("rfc2217://192.168.1.20:2001")}, {}}, w.get());
    network.show();
    EXPECT_EQ(faultsOf(&network), QStringList());
    RestoreDialog restore(QStringLiteral("zaloha.json"),
                          {{QStringLiteral("001  VOQA 4.5.0  20301234"), QStringLiteral("obnovit"), true, {}}},
                          w.get());
    restore.show();
    EXPECT_EQ(faultsOf(&restore), QStringList());
    // The plan's list has to be named by the label's current text, whatever that text is.
    EXPECT_EQ(accessibleText(restore.planView, QAccessible::Name), restore.labelZaloha->text());
}

TEST_F(AccessibilityTest, TheTrafficLogWindowIsReadLineByLine)
{
    w->menuZaznamKomunikaceClick();
    TrafficLogWindow* log = w->trafficLogWindow;
    ASSERT_NE(log, nullptr);
    // Brings the view up to date by hand, so that its rows can be compared with the log one by
    // one.
    log->refresh();
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(log->text);
    EXPECT_EQ(view->text(QAccessible::Name), "Záznam komunikace");
    ASSERT_NE(view->tableInterface(), nullptr);
    ASSERT_EQ(view->tableInterface()->rowCount(), static_cast<int>(w->trafficLog().size()));
    // Without this, an empty log would let the loop below pass without comparing anything.
    ASSERT_GT(w->trafficLog().size(), 0u);
    for (int row = 0; row < view->tableInterface()->rowCount(); ++row)
        EXPECT_EQ(view->tableInterface()->cellAt(row, 0)->text(QAccessible::Name),
                  w->trafficLog().line(static_cast<size_t>(row)));
    // The casts give the list a single element type, as the field and the buttons are of different
    // classes.
    for (QWidget* c : {static_cast<QWidget*>(log->editHledat), static_cast<QWidget*>(log->btnUlozit),
                       static_cast<QWidget*>(log->btnVymazat)})
        EXPECT_FALSE(accessibleText(c, QAccessible::Name).isEmpty()) << c->objectName().toStdString();
    EXPECT_EQ(accessibleText(log->editHledat, QAccessible::Name), "Hledat:");
}

} // namespace
