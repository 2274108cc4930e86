/*
 * Runs the main window against a simulated serial bus and checks backing an installation up to a
 * site file, restoring it, and printing a report from such a file. A shared fixture fills a bus
 * port, searches it for units and then hooks the bus's turn callback, through which the tests
 * follow the address label and step in during a pass: cancelling it or pulling the adapter. File
 * names and dialog answers are queued before a menu entry is triggered, because the whole
 * operation runs inside that call. Results are then read from the recorded messages, the bus
 * events, the simulated units' configurations and the files on disk. Since those records
 * accumulate, a test that backs up first clears the ones it will judge before its own step.
 */
#include "app/KavorConfig1.h"
#include "app/RestoreDialog.h"
#include "config/ConfigExchange.h"
#include "sim/SimBus.h"
#include "site/SiteFile.h"
#include "support/AppFixture.h"
#include "support/PdfText.h"
#include "support/SiteUnits.h"
#include "widgets/Gauge.h"
#include "widgets/ModelListView.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = SimBus::Event::Kind;

// The firmware byte carries the major version in its high half and the minor in its low half: 0x45
// is shown as 4.5.0 and 0x15 as 1.5.0. The serial is the tail of the number shown: 1234 on a VOQA
// becomes 20301234, 20077 on a VOQI becomes 20420077.
SimDevice unitAt(uint8_t address, const char* ident, uint8_t firmware, uint16_t serial, std::vector<uint8_t> config)
{
    return SimDevice::unit(address, ident, firmware, serial, std::move(config));
}

// The installation the tests back up and restore: four configurable units
// of three types, one that cannot be configured, and the converter.
std::vector<SimDevice> installation()
{
    // Tests rely on these values: four configurable units make the "z 4" totals and the size
    // checks, and the saved list holds addresses 1, 2, 3 and 5 at indexes 0 to 3. Adding or moving
    // a unit means changing those expectations too.
    return {
        SimDevice::converter(),
        unitAt(1, "VOQ ", 0x45, 1234, {0xDE}),        // VOQA 4.5.0
        unitAt(2, "VQI ", 0x15, 20077, {0x35, 0x01}), // VOQI 1.5.0
        unitAt(3, "ZLK ", 0x10, 411, {0x4A, 0x00}),   // ZELK 1.0.0
        unitAt(5, "OXF ", 0x12, 65, {0x04, 0x90, 0x06}),
        unitAt(9, "QIB ", 0x11, 9, {}), // cannot be configured
    };
}

// Members are destroyed in reverse order, so the window goes before the bus it was built on, and
// before the recorder and the dialog answers. Keep w declared below them.
struct SiteWindowTest : ::testing::Test {
    TempWorkDir work;
    MessageRecorder messages;
    DialogAnswers dialogs;
    SimBus bus;
    std::unique_ptr<THlavni1> w;
    QStringList labels; // "Adresa N" as each step showed it
    // Gauge position taken at the moment each new label was first seen, so entry i belongs to
    // labels[i] until a test clears labels alone.
    QList<int> progress;

    // Call it once, before anything that uses w. The highest address bounds the search: with 9 the
    // unit at address 9 is still found, and a device list reaching further needs a larger value.
    void start(std::vector<SimDevice> devices = installation(), int highest = 9)
    {
        bus.addPort(3, std::move(devices));
        w = std::make_unique<THlavni1>(bus);
        showAndSettle(*w);
        w->UpDownAdresa->setPosition(highest);
        w->btnHledatJednotky->click();
        // The search has already sent requests and may have shown messages. Dropping both lets a
        // test state that nothing at all was sent or said by the step it examines.
        messages.messages.clear();
        bus.clearEvents();
        // Installed after the search, so the labels of the search itself are not collected. It
        // runs on the bus's turns, many times per unit, hence the comparison with the last label:
        // a unit is noted once however long its exchange takes. The bare text "Adresa" has no
        // number yet and is skipped.
        w->bus().setTurn([this] {
            const QString label = w->labelGaugeBar->text();
            if (w->labelGaugeBar->isVisible() && label != QLatin1String("Adresa")
                && (labels.isEmpty() || labels.back() != label)) {
                labels << w->labelGaugeBar->text();
                progress << w->gaugeBar->progress();
            }
            // Comes after the label was noted, so a hook that waits for two labels acts in the
            // very turn in which the second unit appears.
            if (onPump)
                onPump();
        });
    }

    // Gives the simulated device itself, so a test can change its configuration or plant a fault
    // between two operations. The pointer is not checked: the address must still be present on
    // port 3.
    SimDevice& unit(uint8_t address) { return *bus.device(3, address); }
    QString file(const char* name) const { return work.file(QString::fromLatin1(name)); }

    // Backs the installation up into site.json through the menu.
    SiteFileContents backUp()
    {
        // Queued names are handed out in order, one per file dialog. The name has to be there
        // before the trigger, which returns when the backup is over.
        dialogs.files << file("site.json");
        w->menuZalohovat->trigger();
        // Read back from disk, so callers compare what was really saved. A load error is not
        // checked here; callers look at error or at the number of units.
        return loadSiteFile(file("site.json"));
    }

    // Write requests sent since the events were last cleared: the data
    // bytes of each request whose command byte is a write command.
    int writesSent() const
    {
        int writes = 0;
        // An address byte is recognised by its Mark parity, and only the byte straight after it
        // can be a command. In the sequence Mark 1, Space 20, Space 8 the 20 counts and the 8 does
        // not, as it is data. Without this flag, data bytes that happen to equal a command would
        // be counted as writes.
        bool afterAddress = false;
        for (const auto& e : bus.events()) {
            // Openings, closings and other events are passed over without touching the flag, so
            // one lying between address and command does not hide a write.
            if (e.kind != Kind::Byte)
                continue;
            if (afterAddress && e.parity == Parity::Space
                && (e.byte == 20 || e.byte == 8 || e.byte == 11 || e.byte == 18))
                ++writes;
            afterAddress = e.parity == Parity::Mark;
        }
        return writes;
    }

    // The common end state of a pass that leaves the window open, whether it succeeded, failed or
    // was cancelled: port closed, gauge hidden, controls usable again. It does not fit a window
    // that was closed during the pass.
    void expectPortReleasedAndWindowBack()
    {
        EXPECT_EQ(w->bus().blockSerial, nullptr);
        EXPECT_EQ(bus.openLines(), 0);
        EXPECT_FALSE(w->bus().busy());
        EXPECT_FALSE(w->gaugeBar->isVisible());
        EXPECT_FALSE(w->labelGaugeBar->isVisible());
        EXPECT_TRUE(w->boxJednotky->isEnabled());
        EXPECT_TRUE(w->menuProgram->menuAction()->isEnabled());
        EXPECT_TRUE(w->menuZalohovat->isEnabled());
    }

    // An empty text when nothing was shown makes the comparison in the test fail with a readable
    // result, where back() on an empty list would be undefined.
    QString lastMessage() const { return messages.messages.empty() ? QString() : messages.messages.back().second; }

    // Left empty unless a test sets it; an empty function is skipped by the turn callback.
    std::function<void()> onPump;
};

} // namespace

TEST_F(SiteWindowTest, MenuEntriesHaveTheirShortcuts)
{
    start();
    EXPECT_EQ(w->menuZalohovat->text(), QStringLiteral("&Zálohovat konfiguraci…"));
    EXPECT_EQ(w->menuZalohovat->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
    EXPECT_EQ(w->menuObnovitZeZalohy->text(), QStringLiteral("&Obnovit ze zálohy…"));
    EXPECT_EQ(w->menuObnovitZeZalohy->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(w->menuProtokol->text(), QStringLiteral("&Protokol instalace…"));
    EXPECT_EQ(w->menuProtokol->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_TRUE(w->menuProgram->actions().contains(w->menuProtokol));
}

TEST_F(SiteWindowTest, BackupHoldsWhatTheUnitsHoldWithProgressAndCounts)
{
    std::vector<SimDevice> devices = installation();
    SimDevice silent = unitAt(4, "VOQ ", 0x45, 4444, {0x01});
    // The unit still answers the search, as the seven rows below show, but stays silent when its
    // configuration is read. That gives the backup one failure among good units.
    silent.readFault = SimFault{SimFault::Kind::Silent};
    devices.push_back(silent);
    start(devices);
    // Six devices of the installation plus the silent one; the converter has a row of its own.
    ASSERT_EQ(w->jednotkyView->rowCount(), 7);

    const SiteFileContents site = backUp();
    ASSERT_TRUE(site.error.isEmpty()) << site.error.toStdString();

    // Every unit of the list, in the order shown, with the scan's progress.
    EXPECT_EQ(labels,
              (QStringList{"Adresa 1", "Adresa 2", "Adresa 3", "Adresa 4", "Adresa 5", "Adresa 9", "Adresa 255"}));
    // One step per row, not per address: the jump from address 5 to 9 is a single step, and the
    // converter at 255 is the seventh.
    EXPECT_EQ(progress, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(w->gaugeBar->maxValue(), 7);

    // The file holds what the units hold (ZELK's spare byte does not
    // travel).
    ASSERT_EQ(site.units.size(), 4u);
    // Address 4 failed and 9 and 255 have nothing to save, so index 3 is the unit at address 5.
    // The ZELK holds 0x4A, 0x00 in the simulator and only 0x4A is saved.
    const std::vector<std::vector<uint8_t>> held = {{0xDE}, {0x35, 0x01}, {0x4A}, {0x04, 0x90, 0x06}};
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(site.units[i].config, held[i]) << int(site.units[i].unit.address);
    EXPECT_EQ(site.units[0].unit.type, QStringLiteral("VOQA"));
    EXPECT_EQ(site.units[0].unit.serial, QStringLiteral("20301234"));
    // The type is kept with its trailing space, exactly as the unit identifies itself.
    EXPECT_EQ(site.units[3].unit.type, QStringLiteral("OXF "));
    EXPECT_EQ(site.installation.converter, QStringLiteral("USB"));
    EXPECT_EQ(site.installation.port, QStringLiteral("COM3"));
    EXPECT_TRUE(site.installation.made.isValid());
    ASSERT_EQ(site.installation.otherUnits.size(), 2u);
    EXPECT_EQ(site.installation.otherUnits[0].address, 9);
    EXPECT_EQ(site.installation.otherUnits[1].address, 255);

    ASSERT_EQ(messages.messages.size(), 1u);
    // One failed unit is enough for the error icon, although four units were saved. The counts add
    // up to the rows: 4 saved, 2 not configurable (addresses 9 and 255) and 1 failed make 7.
    EXPECT_EQ(messages.messages[0].first, MessageIcon::Error);
    const QString box = lastMessage();
    EXPECT_TRUE(box.contains(QStringLiteral("Zálohováno jednotek: 4"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Nelze konfigurovat: 2"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Selhalo: 1\n    jednotka 004 (VOQA 4.5.0): "))) << box.toStdString();
    EXPECT_EQ(writesSent(), 0);
    expectPortReleasedAndWindowBack();
    EXPECT_EQ(w->lastBackupFile, file("site.json"));
}

// No name is queued, so the file dialog ends without a choice. Its caption proves that it was
// opened, and the empty event list that the port was not even opened.
TEST_F(SiteWindowTest, BackupWithNoFileChosenSendsNothing)
{
    start();
    w->menuZalohovat->trigger();
    EXPECT_EQ(dialogs.captions, QStringList{QStringLiteral("Zálohovat konfiguraci")});
    EXPECT_TRUE(bus.events().empty());
    EXPECT_TRUE(messages.messages.empty());
}

namespace {

// byClosing selects closing the window; otherwise Esc is pressed. The name becomes the suffix of
// the test's name, so it may hold only letters and digits.
struct CancelCase {
    const char* name;
    bool byClosing;
};

class SiteCancel : public SiteWindowTest, public ::testing::WithParamInterface<CancelCase> {
protected:
    // Esc pressed in the window, or the window closed, once the second unit
    // is on.
    void cancelAtSecondUnit()
    {
        // The flag is set before the window is told to stop, so a turn that runs while the event
        // is being handled, or while the pass winds down, does not cancel a second time.
        onPump = [this] {
            if (cancelled || labels.size() < 2)
                return;
            cancelled = true;
            if (GetParam().byClosing) {
                w->close();
            } else {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // sendEvent delivers the key at once, inside the bus's turn, so the cancel request
                // arrives in the middle of an exchange. It goes to the unit list, where a user's
                // focus may well be, and not to the window itself.
                QCoreApplication::sendEvent(w->jednotkyView, &esc);
            }
        };
    }
    bool cancelled = false;
};

} // namespace

TEST_P(SiteCancel, BackupStopsReleasesThePortOnceAndSavesNothing)
{
    start();
    cancelAtSecondUnit();
    dialogs.files << file("site.json");
    w->menuZalohovat->trigger();
    // Lets events that were queued during the pass run before the window's final state is judged.
    QCoreApplication::processEvents();

    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(QFile::exists(file("site.json")));
    EXPECT_EQ(labels.size(), 2);
    // Events were cleared with the port closed, so as many closings as openings means the port was
    // released exactly once for each opening; a double release would give a positive difference.
    EXPECT_EQ(bus.countEvents(Kind::Close) - bus.countEvents(Kind::Open), 0);
    EXPECT_EQ(bus.openLines(), 0);
    EXPECT_FALSE(w->bus().busy());
    // A closed window must stay hidden and show no box. Only the Esc case can be checked for
    // controls that are usable again.
    if (GetParam().byClosing) {
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(messages.messages.empty());
    } else {
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Zálohování zrušeno, záloha nebyla uložena.")});
        expectPortReleasedAndWindowBack();
    }
}

TEST_P(SiteCancel, RestoreCancelledWhileReadingWritesNothing)
{
    start();
    backUp();
    messages.messages.clear();
    // The backup left six labels behind. Kept, they would already satisfy the hook's wait for two
    // labels, and the restore would be cancelled in its first turn.
    labels.clear();
    bus.clearEvents();
    cancelAtSecondUnit();
    dialogs.files << file("site.json");
    w->menuObnovitZeZalohy->trigger();
    QCoreApplication::processEvents();

    EXPECT_TRUE(cancelled);
    // The units are read before the preview is shown, so a cancel during the reading must end the
    // restore without the preview ever appearing.
    EXPECT_EQ(dialogs.dialogsShown, 0);
    EXPECT_EQ(writesSent(), 0);
    EXPECT_EQ(bus.openLines(), 0);
    if (!GetParam().byClosing) {
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Obnova zrušena, nic nebylo zapsáno.")});
    }
}

INSTANTIATE_TEST_SUITE_P(Site, SiteCancel, ::testing::Values(CancelCase{"Esc", false}, CancelCase{"Close", true}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

namespace {

// restore chooses which operation loses its line; box is the UTF-8 beginning of the message
// expected for it.
struct LostLineCase {
    const char* name;
    bool restore;
    const char* box;
};

class SiteLineLost : public SiteWindowTest, public ::testing::WithParamInterface<LostLineCase> {};

} // namespace

// The adapter pulled once the second unit is on: the pass ends there, says
// why in one box, saves or writes nothing, and gives the window back.
TEST_P(SiteLineLost, EndsThePassWithOneBox)
{
    const LostLineCase& c = GetParam();
    start();
    // A restore needs a file to read, so a complete backup is made first, while the line still
    // works.
    if (c.restore) {
        ASSERT_EQ(backUp().units.size(), 4u);
    }
    messages.messages.clear();
    labels.clear();
    bus.clearEvents();
    onPump = [this] {
        // A negative count means that no loss is planned. Testing for it arms the loss once; later
        // turns that still see two labels leave the setting alone. The value 1 lets the port go
        // almost at once, within the exchange with the second unit.
        if (labels.size() == 2 && bus.port(3)->vanishAfterBytes < 0)
            bus.port(3)->vanishAfterBytes = 1;
    };
    // The interrupted backup gets a name not used before, so that finding no new.json afterwards
    // shows that nothing was saved.
    dialogs.files << file(c.restore ? "site.json" : "new.json");
    (c.restore ? w->menuObnovitZeZalohy : w->menuZalohovat)->trigger();

    // No third label may follow: a lost line ends the pass, unlike a unit that fails alone, after
    // which the pass goes on with the next one.
    EXPECT_EQ(labels, (QStringList{"Adresa 1", "Adresa 2"}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, MessageIcon::Error);
    EXPECT_TRUE(lastMessage().startsWith(QString::fromUtf8(c.box))) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("odpojeno"))) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().endsWith(QStringLiteral("removed)."))) << lastMessage().toStdString();
    EXPECT_FALSE(QFile::exists(file("new.json")));
    EXPECT_EQ(dialogs.dialogsShown, 0);
    EXPECT_EQ(writesSent(), 0);
    expectPortReleasedAndWindowBack();
}

INSTANTIATE_TEST_SUITE_P(Site, SiteLineLost,
                         ::testing::Values(LostLineCase{"Backup", false, "Záloha přerušena: "},
                                           LostLineCase{"Restore", true, "Čtení jednotek přerušeno: "}),
                         [](const ::testing::TestParamInfo<LostLineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SiteWindowTest, RestoreShowsWhatChangesAndWritesOnlyAfterConfirmation)
{
    start();
    const SiteFileContents site = backUp();
    ASSERT_EQ(site.units.size(), 4u);

    // Since the backup: unit 1 was changed (alarm sound switched on),
    // unit 2 was replaced by another VOQI of the same band, a KR06 now
    // stands where the ZELK was, and the OXF is gone.
    unit(1).config = {0xDE & ~0x02};
    // Shown as 20429999. Type and firmware stay the same, so the unit is still restored, with a
    // note that it was exchanged. Its zeroed configuration makes the later write visible.
    unit(2).serial = 29999;
    unit(2).config = {0x00, 0x00};
    // Identification and firmware change together, so that address 3 answers as KR06 3.1.0. The
    // saved ZELK configuration must then never reach it.
    SimDevice& three = unit(3);
    three.ident = "KR6 ";
    three.firmware = 0x31;
    three.config = {0x1B};
    auto& devices = bus.port(3)->devices;
    devices.erase(std::remove_if(devices.begin(), devices.end(), [](const SimDevice& d) { return d.address == 5; }),
                  devices.end());
    // No new search is made after these changes, so the window's list still shows the old units.
    // What the preview reports has to come from the restore's own questions to the bus.
    messages.messages.clear();
    labels.clear();
    bus.clearEvents();

    QStringList outcomes;
    QStringList unitOneChanges;
    // Runs while the preview is open, between the reading and the writing. The cast to a reference
    // throws if some other dialog was opened, which fails the test.
    dialogs.onDialog = [&](QDialog& dialog) {
        auto& restore = dynamic_cast<RestoreDialog&>(dialog);
        // One top-level row per saved unit, in the order of the file, with the outcome in column
        // 1. The rows below a unit are the settings that would change.
        for (int i = 0; i < restore.planView->topLevelItemCount(); ++i)
            outcomes << restore.planView->topLevelItem(i)->text(1);
        const QTreeWidgetItem* one = restore.planView->topLevelItem(0);
        for (int i = 0; i < one->childCount(); ++i)
            unitOneChanges << one->child(i)->text(0) + QStringLiteral(": ") + one->child(i)->text(1);
        // Nothing was written while the user looks.
        EXPECT_EQ(writesSent(), 0);
        EXPECT_EQ(bus.openLines(), 0);
        EXPECT_FALSE(w->bus().busy());
        // Drops the labels of the reading pass, so the list compared later holds only the units
        // that were written.
        labels.clear();
    };
    dialogs.files << file("site.json");
    w->menuObnovitZeZalohy->trigger();

    ASSERT_EQ(dialogs.dialogsShown, 1);
    EXPECT_EQ(outcomes,
              (QStringList{QStringLiteral("obnovit"), QStringLiteral("obnovit – vyměněná jednotka (teď 20429999)"),
                           QStringLiteral("vynechat – na adrese je teď KR06 3.1.0"),
                           QStringLiteral("vynechat – jednotka chybí (neodpovídá)")}));
    // The texts run from the present value to the saved one. The unit now holds 0xDC and the
    // backup 0xDE; they differ in bit 0x02 alone, which is clear when the sound is on and set when
    // it is off, so there is exactly one row.
    EXPECT_EQ(unitOneChanges, (QStringList{QStringLiteral("Akustická signalizace při poplachu: zapnuto → vypnuto")}));

    // Written and read back, with progress, only the two that match.
    EXPECT_EQ(labels, (QStringList{"Adresa 1", "Adresa 2"}));
    // One write request for each of the two matching units. The read back uses a command that is
    // not counted.
    EXPECT_EQ(writesSent(), 2);
    EXPECT_EQ(unit(1).config, site.units[0].config);
    EXPECT_EQ(unit(2).config, site.units[1].config);
    EXPECT_EQ(unit(3).config, (std::vector<uint8_t>{0x1B}));
    ASSERT_EQ(messages.messages.size(), 1u);
    // Skipped units also bring the error icon, even with no failure: the installation does not
    // match the backup completely.
    EXPECT_EQ(messages.messages[0].first, MessageIcon::Error);
    EXPECT_EQ(lastMessage(),
              QStringLiteral("Obnoveno jednotek: 2 z 4\n"
                             "    jednotka 001 (VOQA 4.5.0)\n"
                             "    jednotka 002 (VOQI 1.5.0): vyměněná jednotka (v záloze 20420077, teď 20429999)\n"
                             "Vynecháno: 2\n"
                             "    jednotka 003 (ZELK 1.0.0): vynechat – na adrese je teď KR06 3.1.0\n"
                             "    jednotka 005 (OXF 1.2.0): vynechat – jednotka chybí (neodpovídá)\n"
                             "Selhalo: 0"));
    expectPortReleasedAndWindowBack();
}

// A unit that answers as the saved type and band but whose configuration
// cannot be read before the restore is written all the same: the preview
// says why it shows no changes, and the read back checks the write.
TEST_F(SiteWindowTest, RestoreWritesAUnitWhoseConfigurationCannotBeRead)
{
    start();
    const SiteFileContents site = backUp();
    ASSERT_EQ(site.units.size(), 4u);
    // Differs from the saved 0xDE, so the comparison after the restore can pass only if the unit
    // was really written.
    unit(1).config = {0x00};
    unit(1).readFault = SimFault::of(SimFault::Kind::BadSum);
    messages.messages.clear();
    bus.clearEvents();

    QString outcome;
    // Starts at -1 so that a preview which never opened cannot be mistaken for one that showed no
    // changes.
    int changesShown = -1;
    QString label;
    dialogs.onDialog = [&](QDialog& dialog) {
        auto& restore = dynamic_cast<RestoreDialog&>(dialog);
        outcome = restore.planView->topLevelItem(0)->text(1);
        changesShown = restore.planView->topLevelItem(0)->childCount();
        label = restore.labelZaloha->text();
        EXPECT_TRUE(restore.btnObnovit->isEnabled());
        // The spoiled reply came once: the read back goes through.
        unit(1).readFault = {};
    };
    dialogs.files << file("site.json");
    w->menuObnovitZeZalohy->trigger();

    ASSERT_EQ(dialogs.dialogsShown, 1);
    EXPECT_EQ(outcome, QStringLiteral("obnovit – současnou konfiguraci nelze přečíst (%1)")
                           .arg(outcomeMessage(ConfigReadResult::Outcome::BadSum).text));
    // With the present configuration unknown there is nothing to compare, so the row has no
    // changes below it; the reason stands in the outcome.
    EXPECT_EQ(changesShown, 0);
    EXPECT_TRUE(label.contains(QStringLiteral("obnoví se jednotek 4 z 4"))) << label.toStdString();
    EXPECT_EQ(unit(1).config, site.units[0].config);
    ASSERT_EQ(messages.messages.size(), 1u);
    // All four units were written and checked, so the box is plain information.
    EXPECT_EQ(messages.messages[0].first, MessageIcon::Information);
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Obnoveno jednotek: 4 z 4\n    jednotka 001 (VOQA 4.5.0)\n")))
        << lastMessage().toStdString();
    expectPortReleasedAndWindowBack();
}

TEST_F(SiteWindowTest, RestoreNotConfirmedWritesNothingAndAFailedWriteIsNamed)
{
    start();
    const SiteFileContents site = backUp();
    unit(1).config = {0x00};
    unit(2).config = {0x00, 0x00};
    // Affects only the write: the unit still identifies itself and can be read, so the preview
    // offers it like the others.
    unit(2).writeFault = SimFault{SimFault::Kind::Silent};
    bus.clearEvents();
    messages.messages.clear();

    // First round: the preview is declined. Nothing may be written and no box follows, since
    // declining is the user's own choice.
    dialogs.accept = false;
    dialogs.files << file("site.json");
    w->menuObnovitZeZalohy->trigger();
    EXPECT_EQ(dialogs.dialogsShown, 1);
    EXPECT_EQ(writesSent(), 0);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(unit(1).config, (std::vector<uint8_t>{0x00}));

    // Second round with the same file and the same faults, now confirmed.
    dialogs.accept = true;
    dialogs.files << file("site.json");
    w->menuObnovitZeZalohy->trigger();
    EXPECT_EQ(unit(1).config, site.units[0].config);
    const QString box = lastMessage();
    // Units 1, 3 and 5 succeed. Units 3 and 5 come after the silent one, so a single failed write
    // does not stop the rest.
    EXPECT_TRUE(box.startsWith(QStringLiteral("Obnoveno jednotek: 3 z 4"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Selhalo: 1\n    jednotka 002 (VOQI 1.5.0): "))) << box.toStdString();
    expectPortReleasedAndWindowBack();
}

// The adapter pulled while the restore writes: one box says what was cut
// short and why, then the summary says the restore did not finish.
TEST_F(SiteWindowTest, ALineLostWhileRestoringEndsTheWritesWithOneBox)
{
    start();
    ASSERT_EQ(backUp().units.size(), 4u);
    messages.messages.clear();
    // Empties the labels left by the backup and the reading, so that two labels in the hook below
    // mean the second unit of the writing pass.
    dialogs.onDialog = [this](QDialog&) { labels.clear(); };
    onPump = [this] {
        // The dialog count keeps the hook quiet until the preview has been shown; the line has to
        // break during the writing, not during the reading before it.
        if (dialogs.dialogsShown == 1 && labels.size() == 2 && bus.port(3)->vanishAfterBytes < 0)
            bus.port(3)->vanishAfterBytes = 1;
    };
    dialogs.files << file("site.json");
    w->menuObnovitZeZalohy->trigger();

    ASSERT_EQ(dialogs.dialogsShown, 1);
    EXPECT_EQ(labels, (QStringList{"Adresa 1", "Adresa 2"}));
    // Two boxes here, against one when the reading is cut off: units may already have been
    // changed, so the summary must still tell which. Unit 1 was finished before the loss, hence "1
    // z 4".
    ASSERT_EQ(messages.messages.size(), 2u) << messages.texts().join(" | ").toStdString();
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Obnova přerušena: ")))
        << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[1].startsWith(QStringLiteral("Obnova nebyla dokončena.\n\nObnoveno jednotek: 1 z 4")))
        << messages.texts()[1].toStdString();
    expectPortReleasedAndWindowBack();
}

namespace {

// contents is written to the file byte for byte; reason is a UTF-8 part of the message that must
// name the fault.
struct RefusedFileCase {
    const char* name;
    QByteArray contents;
    const char* reason;
};

class RefusedSiteFile : public SiteWindowTest, public ::testing::WithParamInterface<RefusedFileCase> {};

} // namespace

TEST_P(RefusedSiteFile, IsRefusedBeforeAnythingIsSent)
{
    start();
    QFile f(file("site.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().contents);
    // Closing flushes the bytes, so the window reads the complete contents.
    f.close();

    dialogs.files << file("site.json");
    w->menuObnovitZeZalohy->trigger();
    // The event list would also show an opened port, so the file must be judged before the port is
    // touched.
    EXPECT_TRUE(bus.events().empty());
    EXPECT_EQ(dialogs.dialogsShown, 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, MessageIcon::Error);
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Zálohu nelze použít, nic nebylo odesláno.\n")));
    EXPECT_TRUE(lastMessage().contains(QString::fromUtf8(GetParam().reason))) << lastMessage().toStdString();
}

// Three stages of refusal: text that is not complete JSON, a version above the readable 1, and a
// value outside 0 to 255. The last message also gives the place, units[0].config[0], so the user
// can find the entry.
INSTANTIATE_TEST_SUITE_P(
    Site, RefusedSiteFile,
    ::testing::Values(
        RefusedFileCase{"Damaged", R"({"format": "kavor-config-site", "version": 1, "units": [)", "poškozený JSON"},
        RefusedFileCase{"Newer", R"({"format": "kavor-config-site", "version": 2, "units": []})", "je novější"},
        RefusedFileCase{"ByteOutOfRange",
                        R"({"format": "kavor-config-site", "version": 1, "units": [{"address": 1, "type": "VOQA",
                            "firmware": "4.5.0", "serial": "20301234", "config": [300]}]})",
                        "units[0].config[0]: 300 není bajt"}),
    [](const ::testing::TestParamInfo<RefusedFileCase>& info) { return std::string(info.param.name); });

TEST_F(SiteWindowTest, ReportFromTheBackupJustMadeIsAPdfOfTheSite)
{
    start();
    backUp();
    messages.messages.clear();

    // The report asks twice: first for the site file to read, then for the PDF to write.
    dialogs.files << file("site.json") << file("protokol.pdf");
    w->menuProtokol->trigger();

    // The backup just made is offered first, the PDF beside it.
    EXPECT_EQ(dialogs.suggestions.mid(1), (QStringList{file("site.json"), file("site.pdf")}));
    EXPECT_TRUE(messages.messages.empty()) << lastMessage().toStdString();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("Otevřít ho v prohlížeči?")));
    EXPECT_EQ(dialogs.opened, QStringList{file("protokol.pdf")});

    const QString text = pdfText(file("protokol.pdf"));
    for (const char* expected :
         {"Protokol instalace", "USB", "COM3", "site.json", "20301234", "20420077", "QIB", "nelze konfigurovat",
          "Jednotka 001 – VOQA 4.5.0, sériové číslo 20301234", "Jednotka 005 – OXF 1.2.0, sériové číslo 46600065"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // These are regular expressions because label and value stand in separate columns and the
    // extracted text has a varying number of spaces between them. The brackets of "(sec.)" are
    // escaped to be taken literally.
    for (const char* line : {"Instalován dveřní kontakt +zapnuto", "Zakázat opakovaný příchod +zapnuto",
                             "Časové omezení zákazu opakovaného příchodu +50 minut", "Počet připojených modulů +2",
                             "Doba zobrazení údajů \\(sec\\.\\) +3", "Jas displeje +3"})
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(line)))) << line << "\n" << text.toStdString();
    // The backup's requests are still among the events, so the list is not empty here; what counts
    // is that none of them was a write.
    EXPECT_TRUE(bus.events().empty() || writesSent() == 0);
}

TEST_F(SiteWindowTest, ReportFromAnOlderSiteFileSaysWhatItDoesNotKnowAndTheViewerIsOnlyOffered)
{
    start();
    // A file as kavor-cli wrote it before it kept the installation's texts.
    ASSERT_TRUE(saveSiteFile(file("old.json"), {siteUnit(2, "VOQI", "1.2.0", "20403307", {0x72})}));
    dialogs.answerYes = false;
    dialogs.files << file("old.json") << file("old.pdf");
    w->menuProtokol->trigger();

    EXPECT_TRUE(messages.messages.empty()) << lastMessage().toStdString();
    EXPECT_EQ(dialogs.questions.size(), 1);
    // The question was asked but answered with no, so no viewer may be started.
    EXPECT_TRUE(dialogs.opened.isEmpty());
    const QString text = pdfText(file("old.pdf"));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Převodník: +neuveden")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Port: +neuveden"))));
    EXPECT_TRUE(text.contains(QStringLiteral("Jednotka 002 – VOQI 1.2.0, sériové číslo 20403307")));
    EXPECT_TRUE(bus.events().empty());
}

TEST_F(SiteWindowTest, RestoreUnderALateReplyWritesNothingToTheWrongUnit)
{
    start();
    const SiteFileContents site = backUp();
    ASSERT_EQ(site.units.size(), 4u);
    // The file now lists unit 2 as a VOQA like unit 1, and unit 1 answers
    // its identification 1.3 s late, during the exchange with unit 2 (a
    // VOQI): its reply must not be taken for unit 2's.
    std::vector<SiteUnit> units = site.units;
    // Index 1 is address 2. Were unit 1's late reply taken for unit 2's, the saved type and
    // firmware would seem to match and the VOQA byte 0x51 would be written to a VOQI.
    units[1] = siteUnit(2, "VOQA", "4.5.0", "20309999", {0x51});
    ASSERT_TRUE(saveSiteFile(file("site.json"), units, site.installation));
    unit(1).identFault = SimFault::late(1300);
    // A copy, not a reference, so it keeps the state from before the restore.
    const std::vector<uint8_t> voqiBefore = unit(2).config;
    messages.messages.clear();
    bus.clearEvents();

    dialogs.files << file("site.json");
    w->menuObnovitZeZalohy->trigger();

    EXPECT_EQ(unit(2).config, voqiBefore);
    const QString box = lastMessage();
    EXPECT_TRUE(box.contains(QStringLiteral("jednotka 002 (VOQA 4.5.0): vynechat – na adrese je teď VOQI 1.5.0")))
        << box.toStdString();
    expectPortReleasedAndWindowBack();
}

// The converter and the port are texts of the file as it was written; the
// report prints a control character in them as its escape.
TEST_F(SiteWindowTest, ReportPrintsTheFilesFreeTextsEscaped)
{
    start();
    SiteInstallation installation;
    installation.converter = QStringLiteral("USB\u0007");
    installation.port = QStringLiteral("COM3\u001b[2J");
    ASSERT_TRUE(saveSiteFile(file("odd.json"), {siteUnit(2, "VOQI", "1.2.0", "20403307", {0x72})}, installation));
    dialogs.answerYes = false;
    dialogs.files << file("odd.json") << file("odd.pdf");
    w->menuProtokol->trigger();

    EXPECT_TRUE(messages.messages.empty()) << lastMessage().toStdString();
    const QString text = pdfText(file("odd.pdf"));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Převodník: +USB\\\\u0007")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Port: +COM3\\\\u001b\\[2J")))) << text.toStdString();
    // Seeing the escape is not enough: the raw characters must not remain elsewhere in the text.
    EXPECT_FALSE(text.contains(QChar(0x1B)));
    EXPECT_FALSE(text.contains(QChar(0x07)));
}

// The window's backup keeps the rule of kavor-cli's: a file this version
// cannot read whole (here one of a newer version) is kept, the backup goes
// beside it, and the box says why. The report's PDF is not written through
// a link.
TEST_F(SiteWindowTest, BackupGoesBesideAFileItCannotReadWholeAndNoPdfGoesThroughALink)
{
    start();
    // Well formed and of the right format, but its version 2 is above the 1 this program reads, so
    // overwriting it could lose data the program does not understand.
    const QByteArray newer = "{\"format\": \"kavor-config-site\", \"version\": 2, \"units\": []}";
    {
        // The inner block closes the file before the window looks at it.
        QFile f(file("site.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(newer);
    }
    dialogs.files << file("site.json");
    w->menuZalohovat->trigger();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].first, MessageIcon::Error);
    const QString box = lastMessage();
    EXPECT_TRUE(box.contains(QStringLiteral("Pozor: soubor %1 není záloha, kterou tato verze programu přečte celou "
                                            "(version: verze 2 je novější, než tento program umí číst (1)), záloha "
                                            "proto uložena vedle něj, původní soubor ponechán.")
                                 .arg(file("site.json"))))
        << box.toStdString();
    // The window must remember the name really used, since the report offers the last backup. The
    // next check proves that this file is a readable one.
    EXPECT_NE(w->lastBackupFile, file("site.json"));
    EXPECT_TRUE(loadSiteFile(w->lastBackupFile).error.isEmpty());
    {
        QFile f(file("site.json"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), newer);
    }

    messages.messages.clear();
    {
        QFile f(file("jiny.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cizí text\n");
    }
    // The second name becomes a link to the first, so a PDF written to protokol.pdf would end up
    // in jiny.txt.
    ASSERT_TRUE(QFile::link(file("jiny.txt"), file("protokol.pdf")));
    dialogs.files << w->lastBackupFile << file("protokol.pdf");
    w->menuProtokol->trigger();
    EXPECT_EQ(lastMessage(), QStringLiteral("Protokol nelze uložit do souboru %1.\n%1: není obyčejný soubor, ale odkaz")
                                 .arg(file("protokol.pdf")));
    QFile other(file("jiny.txt"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    // The message alone does not prove the refusal; the link's target must still hold its old
    // text.
    EXPECT_EQ(other.readAll(), "cizí text\n");
}
