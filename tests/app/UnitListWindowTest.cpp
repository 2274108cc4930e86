/*
 * Checks how the window THlavni1 loads the unit list Files/Jednotky.dat and what a later scan does
 * to the rows and to that file. Each test first puts something at that path, be it good records, a
 * damaged one, a directory or a FIFO, and then builds the window, because the load runs in its
 * constructor. Results are read back from the list view and from the recorded messages. Tests that
 * scan also add simulated devices to the bus before the window exists.
 */
#include "app/KavorConfig1.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "support/TrapFifo.h"
#include "units/UnitListFile.h"
#include "widgets/ModelListView.h"

#include <QFile>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct UnitListWindowTest : ::testing::Test {
    // Members are built before the test body runs and destroyed after it, so the bus outlives
    // every window that is handed a reference to it.
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;

    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without
    // its file.
    void writeList(const QByteArray& data)
    {
        QDir().mkdir("Files");
        QFile f("Files/Jednotky.dat");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    static QStringList captions(const THlavni1& w)
    {
        QStringList list;
        for (int i = 0; i < w.jednotkyView->rowCount(); ++i)
            list << w.jednotkyView->caption(i);
        return list;
    }
};

TEST_F(UnitListWindowTest, RowsInTheWrongOrderComeBackSortedWithTheirImages)
{
    writeList(encodeUnitList({{"249", "ZELK", "1.0.0", "20500001"},
                              {"007", "KZVO", "2.1.0", "31500002"},
                              {"042", "ABC", "1.1.0", "00003"}}));
    THlavni1 w(bus);
    EXPECT_EQ(captions(w), (QStringList{"007", "042", "249"}));
    // Images are checked by row after the sort: 007 was second in the file and is now row 0, so
    // its image 7 must have moved with it.
    EXPECT_EQ(w.jednotkyView->subItemImage(0), 7);
    EXPECT_EQ(w.jednotkyView->subItem(1, 0), "ABC");
    EXPECT_EQ(w.jednotkyView->subItem(1, 2), "00003");
    EXPECT_EQ(w.jednotkyView->subItemImage(1), 4);
    EXPECT_EQ(w.jednotkyView->subItemImage(2), 5);
    EXPECT_EQ(w.jednotkyView->toolTip(), "V seznamu jsou 3 jednotky");
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(UnitListWindowTest, AnEmptyFileGivesAnEmptyListWithoutAMessage)
{
    // The file exists with zero bytes, which counts as a list of no units.
    writeList({});
    THlavni1 w(bus);
    EXPECT_EQ(w.jednotkyView->rowCount(), 0);
    // Czech changes the wording with the count: 0 takes "je" and "jednotek", while 2 and 3 take
    // "jsou" and "jednotky".
    EXPECT_EQ(w.jednotkyView->toolTip(), "V seznamu je 0 jednotek");
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(UnitListWindowTest, ADamagedRecordEndsTheLoadAndLeavesTheRowsInFileOrder)
{
    // 005 stands before 001 so that a sort would show. A12 is the damaged address, and the good
    // record 002 behind it must not appear.
    writeList(encodeUnitList({{"005", "VOQA", "4.5.0", "20300001"},
                              {"001", "VOQA", "4.5.0", "20300002"},
                              {"A12", "VOQA", "4.5.0", "20300003"},
                              {"002", "VOQA", "4.5.0", "20300004"}}));
    // Unit 7 is added ahead of unit 3, so the order of the scanned rows cannot come from the order
    // of the devices.
    bus.addPort(3, {SimDevice::unit(7, "VOQ ", 0x45, 9), SimDevice::unit(3, "VOQ ", 0x45, 8), SimDevice::converter()});
    THlavni1 w(bus);
    showAndSettle(w);
    EXPECT_EQ(messages.texts(), QStringList{"Chyba otevření seznamu jednotek"});
    // The rows read before the damaged record stay, in the order of the
    // file: only a load without failure sorts the list again.
    EXPECT_EQ(captions(w), (QStringList{"005", "001"}));
    EXPECT_FALSE(w.jednotkyView->sortedByCaption());
    EXPECT_EQ(w.jednotkyView->toolTip(), "V seznamu jsou 2 jednotky");

    // It stays off for the rest of the run; a scan lists in the order it
    // polls, which is address order.
    w.UpDownAdresa->setPosition(7);
    // The scan is over when click() returns. It replaces the loaded rows and lists the converter
    // at 255 besides the units up to 7.
    w.btnHledatJednotky->click();
    EXPECT_EQ(captions(w), (QStringList{"003", "007", "255"}));
    // The scanned rows would look the same with sorting on, so only this flag shows that it is
    // still off.
    EXPECT_FALSE(w.jednotkyView->sortedByCaption());
}

TEST_F(UnitListWindowTest, StrayBytesAfterTheLastRecordAreNoFailure)
{
    writeList(encodeUnitList({{"002", "VOQA", "4.5.0", "20300001"}, {"001", "ZELK", "1.0.0", "20500002"}}) + "xyz");
    THlavni1 w(bus);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(captions(w), (QStringList{"001", "002"}));
    EXPECT_TRUE(w.jednotkyView->sortedByCaption());
}

TEST_F(UnitListWindowTest, AnUnreadableFileLeavesSortingOn)
{
    QDir().mkpath("Files/Jednotky.dat"); // a directory where the file should be
    THlavni1 w(bus);
    EXPECT_EQ(messages.texts(),
              QStringList{"Chyba otevření seznamu jednotek\nFiles/Jednotky.dat: není obyčejný soubor, ale složka"});
    EXPECT_EQ(w.jednotkyView->rowCount(), 0);
    // Here no record was read, and sorting stays on, unlike after a damaged record in the middle
    // of a load.
    EXPECT_TRUE(w.jednotkyView->sortedByCaption());
}

TEST_F(UnitListWindowTest, AListThatCannotBeSavedIsReportedAndStaysOnScreen)
{
    bus.addPort(3, {SimDevice::unit(1, "VOQ ", 0x45, 9), SimDevice::converter()});
    QDir().mkpath("Files/Jednotky.dat"); // a directory where the file should be
    THlavni1 w(bus);
    showAndSettle(w);
    // The load has already reported the same directory, so its message is dropped to leave only
    // the one from the save.
    messages.messages.clear();
    w.btnHledatJednotky->click();
    EXPECT_EQ(messages.texts(),
              QStringList{"Chyba uložení seznamu jednotek\nFiles/Jednotky.dat: není obyčejný soubor, ale složka"});
    EXPECT_EQ(captions(w), (QStringList{"001", "255"}));
    EXPECT_EQ(w.jednotkyView->toolTip(), "V seznamu jsou 2 jednotky");
}

// What others can put in the list's place: the window comes up at once
// (nothing waits on the FIFO, nothing reads /dev/zero or 300 MB), says what
// is there, and a save of a scan's list leaves it as it was.
TEST_F(UnitListWindowTest, AListThatIsNoListIsRefusedAtOnce)
{
    const struct {
        const char* name;
        // An empty text selects the message about the size instead of the one about the kind of
        // file.
        const char* what;
    } planted[] = {
        {"FIFO", "roura (FIFO)"},
        {"link to /dev/zero", "odkaz"},
        {"300 MB", ""},
    };
    bus.addPort(3, {SimDevice::unit(1, "VOQ ", 0x45, 9), SimDevice::converter()});
    QDir().mkdir("Files");
    for (const auto& p : planted) {
        SCOPED_TRACE(p.name);
        messages.messages.clear();
        std::optional<TrapFifo> trap;
        // Converting to std::string compares the characters; comparing two char pointers would
        // compare addresses.
        if (p.name == std::string("FIFO")) {
            trap.emplace("Files/Jednotky.dat", encodeUnitList({{"001", "VOQA", "4.5.0", "20300009"}}));
            ASSERT_TRUE(trap->made());
        } else if (p.name == std::string("link to /dev/zero")) {
            ASSERT_TRUE(QFile::link("/dev/zero", "Files/Jednotky.dat"));
        } else {
            QFile f("Files/Jednotky.dat");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Sets the length without writing any data: 314,572,800 bytes against a limit of
            // 262,144.
            ASSERT_TRUE(f.resize(300 * 1024 * 1024));
        }
        const QString problem = *p.what ? QStringLiteral("není obyčejný soubor, ale %1").arg(p.what)
                                        : QStringLiteral("soubor je větší než 256 KiB");
        {
            // The inner block destroys the window before the trap and the planted file are taken
            // away.
            THlavni1 w(bus);
            showAndSettle(w);
            EXPECT_EQ(
                messages.texts(),
                QStringList{QStringLiteral("Chyba otevření seznamu jednotek\nFiles/Jednotky.dat: %1").arg(problem)});
            EXPECT_EQ(w.jednotkyView->rowCount(), 0);
            if (trap) {
                messages.messages.clear();
                w.btnHledatJednotky->click();
                EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Chyba uložení seznamu jednotek\n"
                                                                       "Files/Jednotky.dat: %1")
                                                            .arg(problem)});
                EXPECT_EQ(captions(w), (QStringList{"001", "255"}));
                EXPECT_TRUE(trap->stillAFifo());
                EXPECT_FALSE(trap->baited());
            }
        }
        trap.reset();
        // Removes the link itself, not /dev/zero, and frees the path: the next case could not
        // create its own entry over a leftover one.
        ASSERT_TRUE(QFile::remove("Files/Jednotky.dat"));
    }
}

} // namespace
