/*
 * Runs the main window against a simulated serial bus and checks what it shows, stores and opens
 * on the bus. A test first prepares the bus and the Files directory and then creates the window,
 * because start-up reads the settings, loads the unit list and looks for a converter in one go.
 * Results are read back from the widgets, the recorded messages, the bus's event log and the bytes
 * on disk. The later fixtures add damaged or unwritable settings, a probe that runs in the middle
 * of detection, and a start without a converter.
 */
#include "app/KavorConfig1.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "support/TrapFifo.h"
#include "units/UnitListFile.h"
#include "widgets/Gauge.h"
#include "widgets/ModelListView.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>

namespace {

// The relative Files/ paths in the tests rely on the work directory, which is the first member and
// so outlives the others. The windows are locals of the test bodies and are gone before the bus
// they were built on.
struct MainWindowTest : ::testing::Test {
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;

    // Port 4 leaves room below it: a test that adds port 1 or 2 gets a port that detection tries
    // before this converter.
    void SetUp() override { bus.addPort(4, {SimDevice::converter("KZV ")}); }

    // Call it before start(), as the window reads the file while starting. The file is closed on
    // return, so the text is on disk by then. A failed ASSERT leaves this helper but not the
    // calling test. The result of mkdir is ignored because the directory may exist from an earlier
    // case.
    void writeSettings(const QString& text)
    {
        QDir().mkdir("Files");
        QFile f("Files/_config.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // The key is section and name, so "Radio/Baud" is Baud under [Radio]. A missing or non-numeric
    // value gives 0, which no test expects, so a store that never happened shows up as a failure.
    int storedInt(const QString& key)
    {
        return QSettings("Files/_config.ini", QSettings::IniFormat).value(key).toInt();
    }

    // The window as the program starts it: created, shown, and its start-up
    // detection run from the event loop.
    std::unique_ptr<THlavni1> start()
    {
        auto w = std::make_unique<THlavni1>(bus);
        showAndSettle(*w);
        return w;
    }
};

TEST_F(MainWindowTest, FirstRunInAnEmptyDirectory)
{
    auto w = start();
    EXPECT_EQ(w->windowTitle(), "Kavor Config v " KAVOR_PROJECT_VERSION);
    EXPECT_EQ(w->central->size(), QSize(656, 372));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(w->editAdresa->text(), "  1");
    EXPECT_EQ(w->UpDownAdresa->position(), 1);
    EXPECT_TRUE(w->radioButton2400Bd->isChecked());
    EXPECT_EQ(w->bus().baudRate, 2400);
    EXPECT_TRUE(QDir("Files").exists());
    // Starting with the defaults creates the directory but writes neither file; the settings file
    // appears with the first change that is stored.
    EXPECT_FALSE(QFile::exists("Files/_config.ini"));
    EXPECT_FALSE(QFile::exists("Files/Jednotky.dat"));
    EXPECT_EQ(w->jednotkyView->rowCount(), 0);
    EXPECT_EQ(w->jednotkyView->toolTip(), "V seznamu je 0 jednotek");
    EXPECT_EQ(w->StatusBar1->panelText(0), "  USB");
    EXPECT_EQ(w->bus().portName(), "COM4");
    EXPECT_TRUE(messages.messages.empty());
    // Detection closes the line again after probing. The window remembers COM4 by name and holds
    // no open port between operations.
    EXPECT_EQ(bus.openLines(), 0);

    // Initial states.
    for (QPushButton* b : {w->btnVse, w->btnNic, w->btnZapis, w->btnCteni})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // A widget counts as visible only while its window is shown, so without this the checks for
    // hidden controls below would pass for the wrong reason.
    w->show();
    EXPECT_FALSE(w->gaugeBar->isVisible());
    EXPECT_FALSE(w->labelGaugeBar->isVisible());
    EXPECT_FALSE(w->portyView->isVisible());
    EXPECT_TRUE(w->boxPrazdny->isVisible());
    EXPECT_FALSE(w->labelPrazdny->isVisible());
    for (QGroupBox* b : {w->boxVoqa, w->boxVoqi, w->boxZelk, w->boxKr06, w->boxOxf})
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_EQ(w->boxPrazdny->geometry(), QRect(278, 12, 370, 242));
    EXPECT_TRUE(w->editAdresa->isReadOnly());
    for (QWidget* skipped :
         std::initializer_list<QWidget*>{w->btnVse, w->btnNic, w->editAdresa, w->jednotkyView, w->portyView})
        EXPECT_FALSE(skipped->focusPolicy() & Qt::TabFocus) << skipped->objectName().toStdString();

    // Every named control can be found by its name.
    for (const char* name : {"boxJednotky",        "jednotkyView", "toolBarJednotky", "btnHledatJednotky",
                             "editAdresa",         "UpDownAdresa", "labelDoAdresy",   "radioButton2400Bd",
                             "radioButton19200Bd", "gaugeBar",     "labelGaugeBar",   "boxPrazdny",
                             "labelPrazdny",       "btnVse",       "btnNic",          "btnZapis",
                             "btnCteni",           "portyView",    "StatusBar1",      "menuProgram",
                             "menuKomunikace"})
        EXPECT_NE(w->findChild<QObject*>(name), nullptr) << name;
    EXPECT_EQ(w->menuKonec->shortcut(), QKeySequence("Ctrl+K"));
    EXPECT_EQ(w->menuObnovitPripojeni->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(w->menuObnovitPripojeni->text(), "&Obnovit připojení");
}

TEST_F(MainWindowTest, StoredSettingsAtStartUp)
{
    struct Case {
        const char* ini;
        const char* addressText;
        int position;
        bool fast;
    };
    // The address text is padded on the left to three characters, so 57 is shown as " 57" and 7 as
    // "  7". Text that is not a number gives the defaults, address 1 and 2400 Bd, just as a
    // missing key does.
    const Case cases[] = {
        {"[UpDown]\nAdr=57\n[Radio]\nBaud=2400\n", " 57", 57, false},
        {"[UpDown]\nAdr=120\n[Radio]\nBaud=19200\n", "120", 120, true},
        {"[UpDown]\nAdr=7\n", "  7", 7, false},
        {"[UpDown]\nAdr=abc\n[Radio]\nBaud=x\n", "  1", 1, false},
        // Out of range: brought to the nearer end of 1 to 249.
        {"[UpDown]\nAdr=0\n", "  1", 1, false},
        {"[UpDown]\nAdr=300\n", "249", 249, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        writeSettings(c.ini);
        // This window is destroyed at the end of its pass, before the next case rewrites the
        // settings file.
        auto w = start();
        EXPECT_EQ(w->editAdresa->text(), c.addressText);
        EXPECT_EQ(w->UpDownAdresa->position(), c.position);
        EXPECT_EQ(w->radioButton19200Bd->isChecked(), c.fast);
        EXPECT_EQ(w->bus().baudRate, c.fast ? 19200 : 2400);
    }
}

// A readable number other than 2400 is treated differently from an unreadable one: 9600 ends as
// 19200 in the window and in the file, while "x" in the cases above falls back to 2400.
TEST_F(MainWindowTest, AnyOtherStoredSpeedBecomes19200OnDisk)
{
    writeSettings("[Radio]\nBaud=9600\n");
    auto w = start();
    EXPECT_TRUE(w->radioButton19200Bd->isChecked());
    EXPECT_EQ(w->bus().baudRate, 19200);
    EXPECT_EQ(storedInt("Radio/Baud"), 19200);
}

TEST_F(MainWindowTest, SpeedAndAddressChangesAreStoredAtOnce)
{
    auto w = start();
    w->radioButton19200Bd->click();
    EXPECT_EQ(w->bus().baudRate, 19200);
    EXPECT_EQ(storedInt("Radio/Baud"), 19200);

    // The address wraps at both ends of 1 to 249: up from 249 gives 1, and down from 1 gives 249.
    // The stored value follows at each step.
    w->UpDownAdresa->setPosition(249);
    w->UpDownAdresa->clickUp();
    EXPECT_EQ(w->editAdresa->text(), "  1");
    EXPECT_EQ(storedInt("UpDown/Adr"), 1);
    w->UpDownAdresa->clickDown();
    EXPECT_EQ(w->editAdresa->text(), "249");
    EXPECT_EQ(storedInt("UpDown/Adr"), 249);

    // A restart comes back with what was stored.
    w.reset();
    // The first window is gone by now, so the speed and the address can only have come from the
    // file.
    auto again = start();
    EXPECT_TRUE(again->radioButton19200Bd->isChecked());
    EXPECT_EQ(again->bus().baudRate, 19200);
    EXPECT_EQ(again->editAdresa->text(), "249");
}

TEST_F(MainWindowTest, FilesDirectoryThatCannotBeMade)
{
    // A plain file named Files takes the directory's place, so making the directory fails whatever
    // rights the test runs with.
    QFile blocker("Files");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto w = start();
    EXPECT_EQ(messages.texts(), QStringList{"Nelze otevřít adresář FILES."});
    EXPECT_EQ(messages.messages[0].first, MessageIcon::Error);
    // No list, no summary, no detection.
    EXPECT_EQ(w->StatusBar1->panelText(0), "");
    EXPECT_TRUE(w->jednotkyView->toolTip().isEmpty());
    EXPECT_TRUE(bus.events().empty());
}

TEST_F(MainWindowTest, SettingsFileThatCannotBeWrittenKeepsTheValueInMemory)
{
    // A directory cannot be opened for writing as a file, not even by root, so each store fails
    // here.
    QDir().mkpath("Files/_config.ini"); // a directory where the file should be
    auto w = start();
    w->radioButton19200Bd->click();
    EXPECT_EQ(messages.texts(), QStringList{"Nelze zapsat do souboru Files/_config.ini."});
    EXPECT_EQ(w->bus().baudRate, 19200);
    // The second change is tried and reported anew, which makes two messages. The address still
    // moves from 1 to 2 in the window.
    w->UpDownAdresa->clickUp();
    EXPECT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(w->editAdresa->text(), "  2");
    EXPECT_EQ(w->UpDownAdresa->position(), 2);
}

// A FIFO or a link to /dev/zero in the settings file's place: the window
// comes up at once with the defaults and finds the converter. A change of a
// setting is reported as not stored and leaves the FIFO a FIFO. (No store
// is tried through the link: should that ever go wrong, a test run as root
// would put a file in the place of /dev/zero. The settings' own tests store
// through a link to a FIFO instead.)
TEST_F(MainWindowTest, SettingsFileThatIsNoFileGivesTheDefaults)
{
    QDir().mkdir("Files");
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
        // The recorder is shared by both passes, so the message of the FIFO pass must not count in
        // the pass with the link.
        messages.messages.clear();
        std::optional<TrapFifo> trap;
        if (fifo) {
            // The text differs from the defaults in both values. Had the window taken it in, 57
            // and 19200 would appear below instead of 1 and 2400.
            trap.emplace("Files/_config.ini", "[UpDown]\nAdr=57\n[Radio]\nBaud=19200\n");
            ASSERT_TRUE(trap->made());
        } else {
            ASSERT_TRUE(QFile::link("/dev/zero", "Files/_config.ini"));
        }

        auto w = start();
        EXPECT_EQ(w->editAdresa->text(), "  1");
        EXPECT_TRUE(w->radioButton2400Bd->isChecked());
        EXPECT_EQ(w->bus().baudRate, 2400);
        EXPECT_EQ(w->StatusBar1->panelText(0), "  USB");
        EXPECT_TRUE(messages.messages.empty());

        if (fifo) {
            w->radioButton19200Bd->click();
            EXPECT_EQ(messages.texts(), QStringList{"Nelze zapsat do souboru Files/_config.ini."});
            EXPECT_EQ(w->bus().baudRate, 19200);
            EXPECT_TRUE(trap->stillAFifo());
            EXPECT_FALSE(trap->baited());
        }
        w.reset();
        // Clears the place for the next pass. For a link this removes the link itself and leaves
        // its target alone.
        ASSERT_TRUE(QFile::remove("Files/_config.ini"));
    }
}

// A settings file and a saved list of two units; the converter is on COM4.
struct StartUpWithSettings : MainWindowTest {
    // The Files directory must exist already, since opening a file does not create its directory.
    // Call this after writeSettings() or a mkdir.
    void writeList()
    {
        QFile f("Files/Jednotky.dat");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 003 is written before 001 on purpose: finding "001" in row 0 later shows that the window
        // sorted the rows and did not just keep the file's order.
        f.write(encodeUnitList({{"003", "ZELK", "1.0.0", "20500001"}, {"001", "VOQA", "4.5.0", "20300005"}}));
    }

    // Returns the raw bytes, so a comparison covers the layout and any leftover damage as well as
    // the values. A file that cannot be opened gives an empty array.
    static QByteArray settingsFile()
    {
        QFile f("Files/_config.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Whatever happened to the settings, the rest of start-up ran.
    void expectListAndConverter(THlavni1& w)
    {
        // Stops this helper if the list was not loaded, so that the caption of a missing row is
        // not asked for.
        ASSERT_EQ(w.jednotkyView->rowCount(), 2);
        EXPECT_EQ(w.jednotkyView->caption(0), "001");
        EXPECT_EQ(w.jednotkyView->toolTip(), "V seznamu jsou 2 jednotky");
        EXPECT_EQ(w.StatusBar1->panelText(0), "  USB");
        EXPECT_EQ(w.bus().portName(), "COM4");
    }
};

// Forty-eight random bytes before the sections, as a crash or a stray
// write might leave them.
const QByteArray junk = QByteArray::fromHex(
    "f830830990f5dc1bd4cf25a830c9cb3b373128cc821d7cde8f078df5bfe65025a36e7a8ed7033bd956caa15a076957e6");

struct DamagedCase {
    const char* name;
    QByteArray content;
    bool speedRead; // the damage left "Baud=9600" readable, so start-up stores 19200
};
// GoogleTest finds this overload by the parameter's type and prints the case by its name instead
// of dumping the bytes of the struct.
void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedSettingsFile : public StartUpWithSettings, public testing::WithParamInterface<DamagedCase> {};

// The cleaning store comes from one of two places. If the speed was readable, start-up itself
// replaces 9600 with 19200 and rewrites the file. If not, start-up stores nothing and the click on
// 19200 Bd causes the first store. Both ways must end in the same bytes.
TEST_P(DamagedSettingsFile, IsReadWithTheDefaultsAndTheNextStoreCleansIt)
{
    const DamagedCase& c = GetParam();
    QDir().mkdir("Files");
    {
        // The inner scope closes the file, so the content is on disk before the window reads it.
        QFile f("Files/_config.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
    }
    writeList();
    auto w = start();
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(" | ").toStdString();
    expectListAndConverter(*w);
    EXPECT_EQ(w->UpDownAdresa->position(), 57);
    EXPECT_EQ(w->radioButton19200Bd->isChecked(), c.speedRead);
    if (!c.speedRead) {
        // The unreadable speed gave the default 2400 and no store, so the damaged file must still
        // be there byte for byte.
        EXPECT_EQ(settingsFile(), c.content);
        w->radioButton19200Bd->click();
        EXPECT_TRUE(messages.messages.empty());
    }
    // The value stored, the other readable value kept, the damage gone.
    EXPECT_EQ(settingsFile(), "[Radio]\nBaud=19200\n\n[UpDown]\nAdr=57\n");
}

// In the first case a line break ends the junk, so both section headers stay whole and 9600 is
// read. In the second the junk runs straight into "[Radio]", that header is lost with it, and the
// Baud line no longer counts as the speed. [UpDown] stands on its own line in both, which is why
// 57 survives.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, DamagedSettingsFile,
    testing::Values(DamagedCase{"JunkBeforeTheSections", junk + "\n[UpDown]\nAdr=57\n[Radio]\nBaud=9600\n", true},
                    DamagedCase{"JunkSwallowsTheSpeed", junk + "[Radio]\nBaud=9600\n[UpDown]\nAdr=57\n", false}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// Limits the size of files this process may write, so that every write
// fails for as long as it lives, also for root, whom a read-only folder
// does not stop.
class FileWritesFail {
public:
    // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
    // process. Once it is ignored, a write beyond the limit returns an error that the program can
    // handle.
    FileWritesFail()
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        // Lowers the soft limit and keeps the hard one, so that even a process without privileges
        // may raise it again in the destructor.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FileWritesFail()
    {
        // The limit goes back first and the handler second, so there is no moment with a zero
        // limit and the default signal action.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // A copy would restore the limit at the end of its own life, while the first object is still
    // meant to block writes.
    FileWritesFail(const FileWritesFail&) = delete;
    FileWritesFail& operator=(const FileWritesFail&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

struct UnwritableCase {
    const char* name;
    const char* content;
    QStringList messages;
};
void PrintTo(const UnwritableCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsThatCannotBeWrittenAtStartUp : public StartUpWithSettings,
                                             public testing::WithParamInterface<UnwritableCase> {};

// Failing to store the speed must not cut start-up short: the list is still loaded, the converter
// found and 19200 used in memory.
TEST_P(SettingsThatCannotBeWrittenAtStartUp, CostNeitherTheListNorTheConverter)
{
    const UnwritableCase& c = GetParam();
    writeSettings(c.content);
    writeList();
    std::unique_ptr<THlavni1> w;
    {
        // The limit holds for the whole process, so the scope covers start() alone. The files are
        // prepared before it, and the checks, whose output may itself go to a file, run after it.
        const FileWritesFail noWrites;
        w = start();
    }
    EXPECT_EQ(messages.texts(), c.messages);
    expectListAndConverter(*w);
    EXPECT_TRUE(w->radioButton19200Bd->isChecked());
    EXPECT_EQ(w->bus().baudRate, 19200);
    // The failed store left the old content whole; a file emptied before the write would show up
    // here.
    EXPECT_EQ(settingsFile(), QByteArray(c.content));
}

INSTANTIATE_TEST_SUITE_P(MainWindow, SettingsThatCannotBeWrittenAtStartUp,
                         testing::Values(
                             // 19200 is stored already: nothing to write, nothing to report.
                             UnwritableCase{"SpeedStoredAlready", "[Radio]\nBaud=19200\n", {}},
                             // Any other speed is stored as 19200; that fails once, and is said once.
                             UnwritableCase{"SpeedToBeStoredAgain",
                                            "[Radio]\nBaud=9600\n",
                                            {QStringLiteral("Nelze zapsat do souboru Files/_config.ini.")}}),
                         [](const testing::TestParamInfo<UnwritableCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MainWindowTest, HintOfTheControlUnderThePointerGoesToStatusPanel2)
{
    auto w = start();
    w->show();
    // Sends the event straight to the widget, so the test does not depend on where the real
    // pointer is.
    auto enter = [&](QWidget* target) {
        QEvent e(QEvent::Enter);
        QApplication::sendEvent(target, &e);
    };
    auto leave = [&](QWidget* target) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(target, &e);
    };
    enter(w->UpDownAdresa);
    EXPECT_EQ(w->StatusBar1->panelText(2), "Nastavení adresy jednotky");
    EXPECT_EQ(w->UpDownAdresa->toolTip(), "Nastavení adresy jednotky");
    leave(w->UpDownAdresa);
    enter(w->labelDoAdresy);
    EXPECT_EQ(w->StatusBar1->panelText(2), "");
    // The list's own area has no hint; the list around it has the summary.
    enter(w->jednotkyView->viewport());
    EXPECT_EQ(w->StatusBar1->panelText(2), "V seznamu je 0 jednotek");
    // There is no leave before this one: the hint of the newly entered control replaces the list's
    // summary directly.
    enter(w->btnHledatJednotky);
    EXPECT_EQ(w->StatusBar1->panelText(2), " Vyhledani jednotek v systemu");
    leave(w->btnHledatJednotky);
    EXPECT_EQ(w->StatusBar1->panelText(2), "");
}

TEST_F(MainWindowTest, CtrlORepeatsDetectionAndFollowsTheConverter)
{
    auto w = start();
    EXPECT_EQ(w->StatusBar1->panelText(0), "  USB");
    bus.addPort(2, {SimDevice::converter("BYX ")});
    w->menuObnovitPripojeni->trigger();
    // Both converters answer now, and the one on the lower port is taken. The panel text follows
    // the converter's kind: "KZV " gave USB, "BYX " gives RS232.
    EXPECT_EQ(w->StatusBar1->panelText(0), "  RS232");
    EXPECT_EQ(w->bus().portName(), "COM2");
    EXPECT_EQ(w->portyView->rowCount(), 2);
    EXPECT_EQ(w->portyView->caption(0), "02");
    EXPECT_EQ(w->portyView->caption(1), "04");

    // The ports stay on the bus but nothing answers on them any more, so detection runs through
    // them and ends without a converter.
    bus.port(2)->devices.clear();
    bus.port(4)->devices.clear();
    w->menuObnovitPripojeni->trigger();
    EXPECT_EQ(w->StatusBar1->panelText(0), "  CHYBA!");
    EXPECT_EQ(bus.openLines(), 0);
    // The panel is wide enough for its text.
    const QLabel* panel0 = w->StatusBar1->findChildren<QLabel*>().value(0);
    ASSERT_NE(panel0, nullptr);
    EXPECT_GE(panel0->width(), panel0->sizeHint().width());
}

// A slow converter keeps detection busy for seconds. Meanwhile nothing that
// starts a bus operation can be clicked, the pointer is busy, and a click on
// the search button is not silently taken; afterwards a scan starts.
struct DetectionBusyTest : MainWindowTest {
    // Runs probe once while detection waits on the silent port 2, before
    // the converter's port is tried.
    std::unique_ptr<THlavni1> startWhileDetecting(std::function<void(THlavni1&)> probe)
    {
        // The bus outlives the window, so port 2 is already there when a test calls this a second
        // time.
        if (!bus.port(2))
            bus.addPort(2);
        auto w = std::make_unique<THlavni1>(bus);
        THlavni1* window = w.get();
        // The callback already set is kept and called from the new one, so that the window goes on
        // being served while detection waits.
        std::function<void()> pump = w->bus().turn();
        // Must be in place before the window is shown, as detection runs from there. The callback
        // gets the plain pointer because a unique_ptr cannot be copied into it.
        w->bus().setTurn([=, done = false]() mutable {
            if (!done && bus.countEvents(SimBus::Event::Kind::Byte, 2) > 0) {
                // Set before the probe runs: what the probe does may lead to another turn, which
                // must not start the probe again.
                done = true;
                probe(*window);
            }
            pump();
        });
        showAndSettle(*w);
        return w;
    }
};

TEST_F(DetectionBusyTest, ControlsThatStartABusOperationWaitForIt)
{
    // The states are noted during detection and checked afterwards. False is also the initial
    // value, but the entries expected to be true and the cursor expected to be set prove that the
    // probe ran.
    bool during[7] = {};
    QCursor* cursor = nullptr;
    auto w = startWhileDetecting([&](THlavni1& w) {
        during[0] = w.btnHledatJednotky->isEnabled();
        during[1] = w.jednotkyView->isEnabled();
        during[2] = w.UpDownAdresa->isEnabled();
        during[3] = w.menuObnovitPripojeni->isEnabled();
        during[4] = w.menuKonec->isEnabled();
        during[5] = w.menuZaznamKomunikace->isEnabled();
        during[6] = w.StatusBar1->panelText(0).isEmpty();
        // Qt owns this cursor and drops it when detection restores the pointer. Its shape is
        // therefore read here, and later the pointer is only compared with null.
        cursor = QApplication::overrideCursor();
        if (cursor) {
            EXPECT_EQ(cursor->shape(), Qt::BusyCursor);
        }
        // A click on a disabled button does nothing in Qt. The empty message list and the working
        // scan at the end show that it left nothing behind.
        w.btnHledatJednotky->click();
    });
    EXPECT_FALSE(during[0]);
    EXPECT_FALSE(during[1]);
    EXPECT_FALSE(during[2]);
    EXPECT_FALSE(during[3]);
    EXPECT_TRUE(during[4]) << "Konec stays at hand";
    EXPECT_TRUE(during[5]) << "the traffic log starts nothing on the bus";
    EXPECT_TRUE(during[6]) << "panel 0 stays empty while probing";
    EXPECT_NE(cursor, nullptr);

    EXPECT_EQ(w->StatusBar1->panelText(0), "  USB");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w->btnHledatJednotky->isEnabled());
    EXPECT_TRUE(w->jednotkyView->isEnabled());
    EXPECT_TRUE(w->UpDownAdresa->isEnabled());
    EXPECT_TRUE(w->menuObnovitPripojeni->isEnabled());
    EXPECT_FALSE(w->btnCteni->isEnabled()) << "no unit is selected";
    EXPECT_EQ(messages.texts(), QStringList{});

    // The click during detection started nothing; one now scans.
    bus.clearEvents();
    // The log was cleared just before, so an opening of port 4 counted below belongs to this scan
    // and not to detection.
    w->btnHledatJednotky->click();
    EXPECT_GT(bus.countEvents(SimBus::Event::Kind::Open, 4), 0);
    EXPECT_EQ(bus.openLines(), 0);
}

TEST_F(DetectionBusyTest, ClosingDuringDetectionEndsItAtOnce)
{
    for (const bool byKonec : {false, true}) {
        SCOPED_TRACE(byKonec ? "Konec programu" : "closing the window");
        // Needed for the second pass: bytes logged on port 2 in the first would fire the probe at
        // the first turn, before detection has reached that port.
        bus.clearEvents();
        auto w = startWhileDetecting([&](THlavni1& w) {
            if (byKonec)
                w.menuKonec->trigger();
            else
                w.close();
        });
        QCoreApplication::processEvents();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(bus.countEvents(SimBus::Event::Kind::Open, 4), 0) << "the converter's port is never tried";
        EXPECT_EQ(bus.openLines(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(MainWindowTest, KonecProgramuClosesTheWindowAndThePort)
{
    auto w = start();
    w->show();
    w->bus().OtevriPort(); // as if an operation had been cut short
    ASSERT_EQ(bus.openLines(), 1);
    w->menuKonec->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->bus().blockSerial, nullptr);
    EXPECT_EQ(bus.openLines(), 0);
}

TEST_F(MainWindowTest, ColumnHeadersDoNotReactToClicks)
{
    auto w = start();
    // Added in falling order, yet 010 comes first: the list places rows by their address.
    w->addUnitRow(ListedUnit::ofRow({"200", "VOQA", "4.5.0", "20300001"}));
    w->addUnitRow(ListedUnit::ofRow({"010", "ZELK", "1.0.0", "20500001"}));
    ASSERT_EQ(w->jednotkyView->caption(0), "010");
    QHeaderView* header = w->jednotkyView->horizontalHeader();
    EXPECT_FALSE(header->sectionsClickable());
    // The header sends no such signal by itself while it is not clickable, so the test emits it.
    // Neither this nor the descending sort may leave 200 in row 0.
    emit header->sectionClicked(1);
    w->jednotkyView->sortByColumn(0, Qt::DescendingOrder); // what a clickable header would do
    w->jednotkyView->setSortedByCaption(true);
    EXPECT_EQ(w->jednotkyView->caption(0), "010");
    EXPECT_EQ(w->jednotkyView->model()->headerData(0, Qt::Horizontal).toString(), "     Adr");
    EXPECT_EQ(w->jednotkyView->model()->headerData(3, Qt::Horizontal).toString(), "Ser. číslo");
}

} // namespace

namespace {

// The silent ports exist on the bus but have no device, which differs from having no port at all.
// The note is the whole hint line expected, in UTF-8.
struct NoConverterCase {
    const char* name;
    std::vector<int> silentPorts;
    const char* note;
};

// Has its own bus instead of building on MainWindowTest, whose SetUp would put a converter on port
// 4.
class NoConverterAtStart : public ::testing::TestWithParam<NoConverterCase> {
protected:
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;
};

} // namespace

// The first start without a converter: the status panel says "CHYBA!" as
// ever, and the hint line says why and what to do whenever the pointer is on
// no control with a hint of its own; once a converter answers, the note goes.
TEST_P(NoConverterAtStart, TheHintLineSaysWhyAndWhatToDo)
{
    for (int port : GetParam().silentPorts)
        bus.addPort(port);
    THlavni1 w(bus);
    showAndSettle(w);
    EXPECT_EQ(w.StatusBar1->panelText(0), "  CHYBA!");
    EXPECT_EQ(w.StatusBar1->panelText(2), QString::fromUtf8(GetParam().note));
    // Takes the third label of the status bar as panel 2, which holds as long as the panels'
    // labels are its first label children, in panel order.
    const QLabel* hintPanel = w.StatusBar1->findChildren<QLabel*>().value(2);
    ASSERT_NE(hintPanel, nullptr);
    EXPECT_GE(hintPanel->width(), hintPanel->sizeHint().width()) << "the whole note is in sight";

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w.UpDownAdresa, &enter);
    EXPECT_EQ(w.StatusBar1->panelText(2), "Nastavení adresy jednotky") << "a control's own hint comes first";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.UpDownAdresa, &leave);
    EXPECT_EQ(w.StatusBar1->panelText(2), QString::fromUtf8(GetParam().note));

    // The silent ports stay where they are. One answering converter among them is enough for USB
    // in panel 0 and an empty hint line.
    bus.addPort(7, {SimDevice::converter("KZV ")});
    w.menuObnovitPripojeni->trigger();
    EXPECT_EQ(w.StatusBar1->panelText(0), "  USB");
    EXPECT_EQ(w.StatusBar1->panelText(2), "");
}

// A single silent port is named in the note with its reason, as "COM1: bez odpovědi". For two
// ports the note gives just their number and points to the CHYBA! panel for the reasons. The case
// names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, NoConverterAtStart,
    ::testing::Values(
        NoConverterCase{
            "NoPortAtAll", {}, "Převodník nenalezen: žádný sériový port. Připojte převodník a stiskněte Ctrl+O."},
        NoConverterCase{
            "OneSilentPort", {1}, "Převodník nenalezen – COM1: bez odpovědi. Připojte převodník a stiskněte Ctrl+O."},
        NoConverterCase{"TwoSilentPorts",
                        {1, 2},
                        "Převodník nenalezen na 2 portech (důvody u CHYBA!). Připojte ho a stiskněte Ctrl+O."}),
    [](const ::testing::TestParamInfo<NoConverterCase>& info) { return std::string(info.param.name); });
