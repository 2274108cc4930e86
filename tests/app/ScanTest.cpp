#include "app/KavorConfig1.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "units/UnitListFile.h"
#include "widgets/Gauge.h"
#include "widgets/ModelListView.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Kind = SimBus::Event::Kind;

struct ScanTest : ::testing::Test {
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;
    std::unique_ptr<THlavni1> w;

    void start(std::vector<SimDevice> devices, int highest)
    {
        bus.addPort(3, std::move(devices));
        w = std::make_unique<THlavni1>(bus);
        showAndSettle(*w);
        w->UpDownAdresa->setPosition(highest);
        bus.clearEvents();
    }

    std::vector<int> addressesPolled() const
    {
        std::vector<int> addresses;
        for (const auto& e : bus.events())
            if (e.kind == Kind::Byte && e.parity == Parity::Mark)
                addresses.push_back(e.byte);
        return addresses;
    }

    QStringList row(int i) const
    {
        return {w->jednotkyView->caption(i), w->jednotkyView->subItem(i, 0), w->jednotkyView->subItem(i, 1),
                w->jednotkyView->subItem(i, 2)};
    }

    // A list saved by an earlier scan: two units that are no longer on the
    // bus. Written before the window starts, so that it loads them.
    void saveEarlierList()
    {
        QDir().mkdir("Files");
        QFile f("Files/Jednotky.dat");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        earlierList = encodeUnitList({{"005", "VOQA", "4.5.0", "20300009"}, {"009", "ZELK", "1.0.0", "20500003"}});
        f.write(earlierList);
    }

    static QByteArray savedList()
    {
        QFile f("Files/Jednotky.dat");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList captions() const
    {
        QStringList list;
        for (int i = 0; i < w->jednotkyView->rowCount(); ++i)
            list << w->jednotkyView->caption(i);
        return list;
    }

    QByteArray earlierList;

    // Esc pressed in the list once, at the first turn of the bus at which
    // the condition holds; pressed says whether it was.
    void pressEscOnceWhen(bool& pressed, std::function<bool()> condition)
    {
        const std::function<void()> pump = w->bus().turn();
        w->bus().setTurn([this, &pressed, pump, condition] {
            pump();
            if (!pressed && condition()) {
                pressed = true;
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(w->jednotkyView, &esc);
            }
        });
    }

    void expectControlsBackAfterTheScan()
    {
        EXPECT_TRUE(w->boxJednotky->isEnabled());
        EXPECT_TRUE(w->UpDownAdresa->isEnabled());
        EXPECT_TRUE(w->menuProgram->menuAction()->isEnabled());
        EXPECT_TRUE(w->menuKomunikace->menuAction()->isEnabled());
        EXPECT_TRUE(w->menuKonec->isEnabled());
        EXPECT_FALSE(w->gaugeBar->isVisible());
        EXPECT_FALSE(w->labelGaugeBar->isVisible());
        for (QPushButton* b : {w->btnVse, w->btnNic, w->btnZapis, w->btnCteni})
            EXPECT_FALSE(b->isEnabled());
        EXPECT_TRUE(w->boxPrazdny->isVisible());
        EXPECT_EQ(w->bus().blockSerial, nullptr);
        EXPECT_EQ(bus.openLines(), 0);
        EXPECT_FALSE(w->bus().busy());
    }
};

TEST_F(ScanTest, HighestAddressOneMakesThreeStepsWithTheGaugeAndLabels)
{
    start({SimDevice::converter("KZV ", 77)}, 1);
    QStringList labels;
    QList<int> progress;
    std::vector<bool> disabledDuringScan;
    w->bus().setTurn([&] {
        if (labels.isEmpty() || labels.back() != w->labelGaugeBar->text()) {
            labels << w->labelGaugeBar->text();
            progress << w->gaugeBar->progress();
        }
        disabledDuringScan.push_back(!w->boxJednotky->isEnabled() && !w->UpDownAdresa->isEnabled()
                                     && !w->menuProgram->menuAction()->isEnabled()
                                     && !w->menuKomunikace->menuAction()->isEnabled() && w->gaugeBar->isVisible()
                                     && w->radioButton19200Bd->isEnabled());
    });
    w->btnHledatJednotky->click();

    // The converter is identified twice (the same reply again confirms it),
    // then asked its serial number.
    EXPECT_EQ(addressesPolled(), (std::vector<int>{0, 1, 255, 255, 255, 255}));
    EXPECT_EQ(labels, (QStringList{"Adresa 0", "Adresa 1", "Adresa 255"}));
    EXPECT_EQ(progress.mid(0, 3), (QList<int>{1, 2, 2}));
    EXPECT_EQ(w->gaugeBar->maxValue(), 2);
    EXPECT_EQ(w->gaugeBar->progress(), 0);
    ASSERT_FALSE(disabledDuringScan.empty());
    EXPECT_TRUE(disabledDuringScan.front());
    ASSERT_EQ(w->jednotkyView->rowCount(), 1);
    EXPECT_EQ(row(0), (QStringList{"255", "KZVO", "2.1.0", "31500077"}));
    EXPECT_EQ(w->jednotkyView->subItemImage(0), 7);
    expectControlsBackAfterTheScan();
}

TEST_F(ScanTest, WhatIsListedAndHow)
{
    SimDevice at0 = SimDevice::unit(0, "VOQ ", 0x45, 5);
    SimDevice kr06NoMarker = SimDevice::unit(1, "HWZ ", 0x31, 12345);
    kr06NoMarker.marker = 0x00;
    SimDevice hwzOther = SimDevice::unit(2, "HWZX", 0x31, 12345);
    hwzOther.marker = 0x00;
    SimDevice unknown = SimDevice::unit(3, "ABC ", 0x10, 42);
    SimDevice noSerial = SimDevice::unit(4, "KR6 ", 0x31, 23456);
    noSerial.serialFault = SimFault{SimFault::Kind::Silent};
    SimDevice badIdentSum = SimDevice::unit(5, "VQI ", 0x15, 1);
    badIdentSum.identFault = SimFault{SimFault::Kind::BadSum};
    SimDevice badSerialSum = SimDevice::unit(6, "OXF ", 0xAB, 1);
    badSerialSum.serialFault = SimFault{SimFault::Kind::BadSum};
    SimDevice jqv = SimDevice::unit(7, "JQV ", 0x20, 7);
    jqv.marker = 0x13;
    SimDevice zelk = SimDevice::unit(8, "ZLK ", 0x10, 65535);
    start({at0, kr06NoMarker, hwzOther, unknown, noSerial, badIdentSum, badSerialSum, jqv, zelk,
           SimDevice::converter("BYX ", 12)},
          9);
    QEvent enter(QEvent::Enter); // the pointer rests on the list during the scan
    QCoreApplication::sendEvent(w->jednotkyView->viewport(), &enter);
    w->btnHledatJednotky->click();
    EXPECT_EQ(w->StatusBar1->panelText(2), "V seznamu je 8 jednotek");

    const std::vector<std::pair<QStringList, int>> expected = {
        {{"000", "VOQA", "4.5.0", "20300005"}, 4}, {{"001", "KR06", "3.1.0", "40102345"}, 3},
        {{"003", "ABC", "1.0.0", "00042"}, 4},     {{"004", "KR06", "3.1.0", "--------"}, 3},
        {{"006", "OXF ", "A.B.0", "--------"}, 3}, {{"007", "JQV", "2.0.0", "00007"}, 4},
        {{"008", "ZELK", "1.0.0", "20565535"}, 5}, {{"255", "BYX ", "2.1.0", "30100012"}, 4},
    };
    ASSERT_EQ(w->jednotkyView->rowCount(), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
        EXPECT_EQ(row(i), expected[i].first) << i;
        EXPECT_EQ(w->jednotkyView->subItemImage(i), expected[i].second) << i;
    }
    EXPECT_EQ(w->jednotkyView->toolTip(), "V seznamu je 8 jednotek");
    EXPECT_TRUE(messages.messages.empty());

    // The list is on disk and comes back unchanged at the next start.
    EXPECT_EQ(QFileInfo("Files/Jednotky.dat").size(), 8 * 80);
    w.reset();
    THlavni1 again(bus);
    ASSERT_EQ(again.jednotkyView->rowCount(), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
        EXPECT_EQ(again.jednotkyView->caption(i), expected[i].first[0]);
        EXPECT_EQ(again.jednotkyView->subItem(i, 0), expected[i].first[1]);
        EXPECT_EQ(again.jednotkyView->subItem(i, 2), expected[i].first[3]);
        EXPECT_EQ(again.jednotkyView->subItemImage(i), expected[i].second);
    }
    EXPECT_EQ(again.jednotkyView->toolTip(), "V seznamu je 8 jednotek");
}

TEST_F(ScanTest, NothingFoundSavesAnEmptyList)
{
    start({}, 2);
    w->addUnitRow(ListedUnit::ofRow({"005", "VOQA", "4.5.0", "20300001"}));
    w->btnHledatJednotky->click();
    EXPECT_EQ(w->jednotkyView->rowCount(), 0);
    ASSERT_TRUE(QFile::exists("Files/Jednotky.dat"));
    EXPECT_EQ(QFileInfo("Files/Jednotky.dat").size(), 0);
    EXPECT_EQ(w->jednotkyView->toolTip(), "V seznamu je 0 jednotek");
    EXPECT_EQ(addressesPolled(), (std::vector<int>{0, 1, 2, 255}));
    expectControlsBackAfterTheScan();
}

// A scan that did not poll every address leaves the saved list as it was,
// byte for byte. One that could not open the port leaves the earlier rows
// on screen too; one that the line cut short shows what it found, and says
// why it stopped, once.
struct UnfinishedCase {
    const char* name;
    bool portOpens;
    int vanishAfterBytes;
    bool noMarkSpace;
    QStringList rows;
    QString summary;
    QStringList messages;
    std::vector<int> polled;
};
void PrintTo(const UnfinishedCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnfinishedScan : public ScanTest, public testing::WithParamInterface<UnfinishedCase> {};

TEST_P(UnfinishedScan, LeavesTheSavedListAsItWas)
{
    const UnfinishedCase& c = GetParam();
    saveEarlierList();
    start({SimDevice::unit(1, "VOQ ", 0x45, 1), SimDevice::unit(2, "VQI ", 0x15, 2), SimDevice::converter()}, 20);
    ASSERT_EQ(captions(), (QStringList{"005", "009"}));
    // A unit selected before the scan; the scan empties the panel.
    w->jednotkyView->selectRow(1);
    w->vyberJednotkyView();
    ASSERT_EQ(w->jednotkyView->captionImage(1), 2);
    messages.messages.clear();

    bus.port(3)->opens = c.portOpens;
    bus.port(3)->vanishAfterBytes = c.vanishAfterBytes;
    bus.port(3)->noMarkSpace = c.noMarkSpace;
    w->btnHledatJednotky->click();

    EXPECT_EQ(savedList(), earlierList);
    EXPECT_EQ(captions(), c.rows);
    for (int row = 0; row < w->jednotkyView->rowCount(); ++row)
        EXPECT_EQ(w->jednotkyView->captionImage(row), -1) << row;
    EXPECT_EQ(w->jednotkyView->toolTip(), c.summary);
    EXPECT_EQ(messages.texts(), c.messages);
    EXPECT_EQ(addressesPolled(), c.polled);
    expectControlsBackAfterTheScan();
}

INSTANTIATE_TEST_SUITE_P(
    Scan, UnfinishedScan,
    testing::Values(
        UnfinishedCase{
            "PortThatCannotBeOpened",
            false,
            -1,
            false,
            {"005", "009"},
            "V seznamu jsou 2 jednotky",
            {"Chyba otevření seriového portu.\nport COM3: zařízení nebylo nalezeno (podrobnosti: cannot open)"},
            {}},
        // Gone with the next address byte after the first unit's serial
        // number: the line fails before the request.
        UnfinishedCase{"UnpluggedAfterTheFirstUnit",
                       true,
                       1 + 8 + 1 + 1 + 8 + 1 + 8 + 1 + 8 + 1 + 1 + 1,
                       false,
                       {"001"},
                       "V seznamu je 1 jednotka",
                       {"Vyhledávání jednotek přerušeno: port COM3: zařízení bylo odpojeno nebo se přerušilo spojení "
                        "(podrobnosti: device removed)."},
                       {0, 1, 1, 1, 1, 2}},
        // The driver drops mark/space parity: the first address byte cannot
        // go out, and the user is told why.
        UnfinishedCase{"AdapterWithoutMarkSpaceParity",
                       true,
                       -1,
                       true,
                       {},
                       "V seznamu je 0 jednotek",
                       {"Vyhledávání jednotek přerušeno: port COM3: sériový adaptér nepodporuje paritu mark/space "
                        "(podrobnosti: the driver dropped CMSPAR)."},
                       {}}),
    [](const testing::TestParamInfo<UnfinishedCase>& info) { return std::string(info.param.name); });

TEST_F(ScanTest, ClosingTheWindowDuringTheScanEndsItAndReleasesThePort)
{
    saveEarlierList();
    start({SimDevice::unit(1, "VOQ ", 0x45, 1), SimDevice::converter()}, 200);
    size_t addressesBeforeClose = 0;
    QTimer::singleShot(0, w.get(), [&] {
        w->close();
        addressesBeforeClose = addressesPolled().size();
    });
    w->btnHledatJednotky->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(bus.openLines(), 0);
    EXPECT_EQ(w->bus().blockSerial, nullptr);
    EXPECT_FALSE(w->bus().busy());
    // The close came while the line was watched to be quiet before the
    // first address: no request went out, and none began after it.
    EXPECT_EQ(addressesPolled().size(), addressesBeforeClose);
    EXPECT_EQ(addressesBeforeClose, 0u);
    EXPECT_TRUE(messages.messages.empty());
    // The scan did not finish: the list it replaced on screen stays on disk.
    EXPECT_EQ(savedList(), earlierList);
}

// Esc stops a scan as it stops a backup: the units found so far stay
// listed, the saved list stays as it was, no box is shown, and the next scan
// runs to its end and replaces the saved list.
TEST_F(ScanTest, EscStopsTheScanKeepingWhatItFoundAndTheSavedList)
{
    saveEarlierList();
    start({SimDevice::unit(1, "VOQ ", 0x45, 1), SimDevice::unit(2, "VOQ ", 0x45, 2),
           SimDevice::unit(4, "VOQ ", 0x45, 4), SimDevice::converter()},
          9);
    bool pressed = false;
    const std::function<void()> pump = w->bus().turn();
    pressEscOnceWhen(pressed, [this] { return w->jednotkyView->rowCount() == 2; });
    w->btnHledatJednotky->click();

    ASSERT_TRUE(pressed);
    EXPECT_EQ(captions(), (QStringList{"001", "002"}));
    EXPECT_EQ(savedList(), earlierList);
    EXPECT_TRUE(messages.messages.empty());
    const std::vector<int> polled = addressesPolled();
    EXPECT_EQ(std::count(polled.begin(), polled.end(), 255), 0) << "stopped before the end";
    expectControlsBackAfterTheScan();

    // Esc outside a scan stops nothing.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w->jednotkyView, &esc);
    w->bus().setTurn(pump);
    w->btnHledatJednotky->click();
    EXPECT_EQ(captions(), (QStringList{"001", "002", "004", "255"}));
    EXPECT_NE(savedList(), earlierList);
}

TEST_F(ScanTest, AnotherOperationCannotStartWhileTheScanRuns)
{
    start({SimDevice::converter()}, 1);
    int detectionsDuringScan = 0;
    w->bus().setTurn([&] {
        const auto before = bus.countEvents(Kind::Open);
        w->menuObnovitPripojeniClick();
        w->btnHledatJednotkyClick();
        detectionsDuringScan += bus.countEvents(Kind::Open) - before;
    });
    w->btnHledatJednotky->click();
    EXPECT_EQ(detectionsDuringScan, 0);
    EXPECT_EQ(addressesPolled(), (std::vector<int>{0, 1, 255, 255, 255, 255}));
}

// A unit that answers late: the window lists only what it could confirm,
// says which addresses may hold a unit it missed, and keeps the saved list.
TEST_F(ScanTest, AScanThatHeardALateReplySaysSoAndKeepsTheSavedList)
{
    saveEarlierList();
    SimDevice late = SimDevice::unit(1, "VOQ ", 0x45, 1);
    late.identFault = SimFault::late(1300);
    start({late, SimDevice::unit(3, "VQI ", 0x15, 2), SimDevice::converter()}, 3);
    w->btnHledatJednotky->click();

    EXPECT_EQ(captions(), (QStringList{"003", "255"}));
    EXPECT_EQ(savedList(), earlierList);
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("krátce předtím dotazované adresy: 1")))
        << messages.texts()[0].toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("seznam jednotek nebyl uložen")));
    expectControlsBackAfterTheScan();
}

// A device that repeats every reply of the VOQA at 1 after a gap: the
// window's scan never shows or saves a unit at the empty address 2, and
// says why it kept the saved list (bytes that no reply explains, or a line
// that cannot be trusted).
class RepeatingUnitWindowScan : public ScanTest, public testing::WithParamInterface<int> {};

TEST_P(RepeatingUnitWindowScan, NeverShowsAUnitAtTheNextAddress)
{
    saveEarlierList();
    SimFault copy = SimFault::of(SimFault::Kind::Copied);
    copy.delayMs = GetParam();
    SimDevice voqa = SimDevice::unit(1, "VOQ ", 0x45, 1);
    voqa.setFault(copy);
    start({SimDevice::unit(0, "KR6 ", 0x31, 100), voqa, SimDevice::unit(3, "ZLK ", 0x10, 411), SimDevice::converter()},
          3);
    w->btnHledatJednotky->click();

    EXPECT_FALSE(captions().contains("002")) << captions().join(' ').toStdString();
    EXPECT_TRUE(captions().contains("000"));
    EXPECT_EQ(savedList(), earlierList);
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
    expectControlsBackAfterTheScan();
}

INSTANTIATE_TEST_SUITE_P(Gaps, RepeatingUnitWindowScan, testing::Values(150, 250, 400, 550, 800),
                         [](const testing::TestParamInfo<int>& info) {
                             return "CopiedAfter" + std::to_string(info.param) + "ms";
                         });

// The quick scan from the menu, by its shortcut: the same gauge and labels,
// the rows as the magnifier's scan lists them, the list saved; a slow unit
// of the saved list is asked again and listed.
TEST_F(ScanTest, QuickScanFromTheMenuListsAndSavesAsTheMagnifierDoes)
{
    saveEarlierList();
    SimDevice slow = SimDevice::unit(5, "VOQ ", 0x45, 555);
    slow.setFault(SimFault::late(600));
    start({SimDevice::unit(2, "ZLK ", 0x10, 222), slow, SimDevice::converter("KZV ", 77)}, 12);
    EXPECT_EQ(w->menuRychleHledani->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    QStringList labels;
    w->bus().setTurn([&] {
        if (w->labelGaugeBar->isVisible() && (labels.isEmpty() || labels.back() != w->labelGaugeBar->text()))
            labels << w->labelGaugeBar->text();
    });
    w->menuRychleHledani->trigger();
    EXPECT_EQ(captions(), (QStringList{"002", "005", "255"}));
    EXPECT_TRUE(labels.contains(QStringLiteral("Adresa 12")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Adresa 255")));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(savedList(), earlierList);
    EXPECT_EQ(loadUnitList("Files/Jednotky.dat").rows.size(), 3u);
    expectControlsBackAfterTheScan();
}

// Esc stops the quick scan as it stops the magnifier's: the units it had
// confirmed stay listed (in address order, 255 last), the saved list stays,
// no box is shown, the port is released; the next quick scan finishes.
TEST_F(ScanTest, EscStopsTheQuickScanKeepingWhatItFoundAndTheSavedList)
{
    saveEarlierList();
    start({SimDevice::unit(2, "ZLK ", 0x10, 222), SimDevice::unit(9, "VOQ ", 0x45, 999),
           SimDevice::converter("KZV ", 77)},
          12);
    bool pressed = false;
    const std::function<void()> pump = w->bus().turn();
    pressEscOnceWhen(pressed, [this] { return w->labelGaugeBar->text() == QStringLiteral("Adresa 6"); });
    w->menuRychleHledani->trigger();

    ASSERT_TRUE(pressed);
    EXPECT_EQ(captions(), (QStringList{"002", "255"}));
    EXPECT_EQ(savedList(), earlierList);
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const std::vector<int> polled = addressesPolled();
    EXPECT_EQ(std::count(polled.begin(), polled.end(), 9), 0) << "stopped before address 9";
    expectControlsBackAfterTheScan();

    w->bus().setTurn(pump);
    w->menuRychleHledani->trigger();
    EXPECT_EQ(captions(), (QStringList{"002", "009", "255"}));
    EXPECT_NE(savedList(), earlierList);
}

} // namespace
