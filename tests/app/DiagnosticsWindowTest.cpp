/*
 * Checks when port detection runs relative to the window being shown, and what the traffic log
 * window shows, saves, clears and finds. The fixture holds only the surroundings: each of its
 * tests adds ports to the simulated bus first and then builds its own main window. The header of a
 * saved log is tested apart, from plain values and without a window. Refused saves are checked
 * through the last text the message recorder holds.
 */
#include "app/KavorConfig1.h"
#include "app/TrafficLogWindow.h"
#include "sim/SimBus.h"
#include "support/AppFixture.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window is not a member here, because the ports differ from test to test and are added before
// it is built. As a local of the test it is also destroyed before the bus.
struct DiagnosticsTest : ::testing::Test {
    TempWorkDir work;
    MessageRecorder messages;
    SimBus bus;
};

} // namespace

// Detection waits for the window: it is on screen before the first port is
// opened, and the status bar then says what was found and, in its hint, why
// the other ports failed.
TEST_F(DiagnosticsTest, TheWindowIsShownBeforeDetectionStarts)
{
    // A port with no device on it: detection must try it, note the silence and go on to COM3,
    // which gives the two lines of the hint below.
    bus.addPort(1);
    bus.addPort(3, {SimDevice::converter("KZV ")});
    THlavni1 w(bus);
    EXPECT_EQ(bus.countEvents(SimBus::Event::Kind::Open), 0) << "nothing probed before the window is shown";

    std::vector<bool> visibleAtEachOpen;
    // Set between construction and show(), so no opening of a port caused by showing the window
    // can slip by unrecorded.
    w.bus().tap = [&](const TrafficEvent& e) {
        if (e.kind == TrafficEvent::Kind::Open)
            visibleAtEachOpen.push_back(w.isVisible());
    };
    w.show();
    EXPECT_TRUE(visibleAtEachOpen.empty()) << "showing the window probes nothing by itself";
    // Detection waits for the event loop. This call lets it run to its end, as the checks below
    // already need its result.
    QCoreApplication::processEvents();
    // Stops the test when nothing was opened, since front() on an empty vector is undefined.
    ASSERT_FALSE(visibleAtEachOpen.empty());
    EXPECT_TRUE(visibleAtEachOpen.front());
    EXPECT_EQ(w.StatusBar1->panelText(0), "  USB");
    EXPECT_EQ(w.bus().portName(), "COM3");
    EXPECT_EQ(w.StatusBar1->panelHint(0), "Zkoušené porty:\n"
                                          "COM1 (simulovaný port): bez odpovědi\n"
                                          "COM3 (simulovaný port): převodník odpovídá");
}

TEST_F(DiagnosticsTest, TheTrafficLogShowsAScanAndCanBeClearedAndSaved)
{
    bus.addPort(3, {SimDevice::converter("KZV "), SimDevice::unit(1, "VOQ ", 0x45, 7)});
    THlavni1 w(bus);
    showAndSettle(w);
    EXPECT_EQ(w.menuZaznamKomunikace->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    w.menuZaznamKomunikace->trigger();
    TrafficLogWindow* log = w.trafficLogWindow;
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    // The main window must stay usable beside the log: the scan below is started while the log is
    // open.
    EXPECT_FALSE(log->isModal());
    // Detection's probe is there already.
    EXPECT_TRUE(log->text->toPlainText().contains("COM3"));

    // The scan covers addresses 0 and 1, one silent and one answering, so the log gets a line of
    // either outcome.
    w.UpDownAdresa->setPosition(1);
    w.btnHledatJednotky->click();
    log->refresh();
    const QString text = log->text->toPlainText();
    EXPECT_TRUE(text.contains("→ adresa (mark)  01/1")) << text.toStdString();
    EXPECT_TRUE(text.contains("← odpověď        – bez odpovědi")) << "address 0 is silent";
    EXPECT_TRUE(text.contains("– v pořádku"));

    const QString path = work.file("log.txt");
    ASSERT_TRUE(log->saveTo(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The header says what and where from, then a blank line, then every
    // kept line.
    const QStringList lines = QString::fromUtf8(saved.readAll()).split('\n');
    // Five more than the kept lines: three header lines, the blank line and the empty piece that
    // split() leaves after the last newline. A log of 10 lines gives 15.
    ASSERT_EQ(lines.size(), static_cast<int>(w.trafficLog().size()) + 5);
    EXPECT_EQ(lines[0], "Kavor Config " KAVOR_PROJECT_VERSION " – záznam komunikace");
    EXPECT_EQ(lines[1], "Port: COM3, rychlost 2400 Bd");
    // The time of saving is not known to the test, so only its form is checked, with the offset
    // from UTC included.
    EXPECT_TRUE(QRegularExpression("^Uloženo: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC[+-]\\d\\d:\\d\\d$")
                    .match(lines[2])
                    .hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], w.trafficLog().line(0));
    EXPECT_EQ(lines.last(), "");

    EXPECT_FALSE(log->saveTo(work.path())) << "a folder is no file";
    EXPECT_EQ(messages.texts().last(), "Záznam komunikace nelze uložit do souboru " + work.path() + ".\n" + work.path()
                                           + ": není obyčejný soubor, ale složka");
    // Nor through a link: the file it points at stays as it was.
    {
        // The block destroys the QFile, which closes it, so the text is written out before the
        // link is made and the save is tried.
        QFile other(QStringLiteral("jiny.txt"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("cizí text\n");
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("jiny.txt"), QStringLiteral("zaznam.txt")));
    EXPECT_FALSE(log->saveTo(QStringLiteral("zaznam.txt")));
    EXPECT_EQ(messages.texts().last(), "Záznam komunikace nelze uložit do souboru zaznam.txt.\n"
                                       "zaznam.txt: není obyčejný soubor, ale odkaz");
    {
        // Opened anew to read what is on disk after the refused save.
        QFile other(QStringLiteral("jiny.txt"));
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), "cizí text\n");
    }

    log->btnVymazat->click();
    EXPECT_TRUE(log->text->toPlainText().isEmpty());
    EXPECT_EQ(w.trafficLog().size(), 0u);
    // Connecting again makes new traffic, so an empty log here would mean that clearing had
    // stopped the recording or the display.
    w.menuObnovitPripojeniClick();
    log->refresh();
    EXPECT_FALSE(log->text->toPlainText().isEmpty()) << "what comes after clearing is shown again";
}

// The offsets cover plus, minus and zero. The negative one is -(18000 + 1800) = -19800 seconds and
// must read "UTC-05:30", with the half hour counted in the same direction as the hours. The
// single-digit month, day, hour, minute and second show that each is padded with a zero.
TEST(TrafficLogHeader, SaysTheProgramThePortAndTheTimeWithItsOffsetFromUtc)
{
    struct Case {
        int offsetSeconds;
        const char* shown;
    };
    for (const Case& c : {Case{3600, "UTC+01:00"}, Case{-(5 * 3600 + 30 * 60), "UTC-05:30"}, Case{0, "UTC+00:00"}}) {
        const QDateTime at(QDate(2026, 3, 9), QTime(7, 5, 2), Qt::OffsetFromUTC, c.offsetSeconds);
        EXPECT_EQ(TrafficLogWindow::headerText("Kavor Config 1.2.3", "rfc2217://10.0.0.5:2001", 19200, at),
                  QStringLiteral("Kavor Config 1.2.3 – záznam komunikace\n"
                                 "Port: rfc2217://10.0.0.5:2001, rychlost 19200 Bd\n"
                                 "Uloženo: 2026-03-09 07:05:02 %1\n")
                      .arg(c.shown));
    }
    // An empty port name is replaced by words saying that no converter was found.
    const QDateTime at(QDate(2026, 3, 9), QTime(7, 5, 2), Qt::UTC);
    EXPECT_TRUE(TrafficLogWindow::headerText("Kavor Config", "", 2400, at)
                    .contains("Port: převodník nenalezen, rychlost 2400 Bd\n"));
}

// The log's find field: Ctrl+F takes the focus to it, Enter finds the next
// line that holds its text, Shift+Enter the one before; when no line holds
// it, the window says so beside the field.
TEST_F(DiagnosticsTest, TheTrafficLogIsSearchedFromItsFindField)
{
    bus.addPort(3, {SimDevice::converter("KZV "), SimDevice::unit(1, "VOQ ", 0x45, 7)});
    THlavni1 w(bus);
    showAndSettle(w);
    w.UpDownAdresa->setPosition(1);
    w.btnHledatJednotky->click();
    w.menuZaznamKomunikaceClick();
    TrafficLogWindow* log = w.trafficLogWindow;
    ASSERT_NE(log, nullptr);
    log->activateWindow();
    // Activation may come only after some events, and focusWidget() reports the focus of the
    // active window, so the focus check below depends on this wait.
    ASSERT_TRUE(QTest::qWaitFor([log] { return QApplication::activeWindow() == log; }));

    log->text->setFocus();
    QTest::keyClick(log->text, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), log->editHledat);
    // Reads the line under the view's cursor, which is how a find shows its result.
    const auto current = [log] { return log->text->currentIndex().data().toString(); };

    // Capitals on purpose: the log holds "v pořádku", so the search has to ignore case, for the
    // accented letters too.
    log->editHledat->setText(QStringLiteral("V POŘÁDKU"));
    QTest::keyClick(log->editHledat, Qt::Key_Return);
    const QString first = current();
    EXPECT_TRUE(first.contains("v pořádku")) << first.toStdString();
    QTest::keyClick(log->editHledat, Qt::Key_Return);
    const QString second = current();
    EXPECT_TRUE(second.contains("v pořádku"));
    EXPECT_GT(log->text->currentIndex().row(), 0);
    QTest::keyClick(log->editHledat, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(current(), first);
    EXPECT_EQ(log->labelNalezeno->text(), "");

    log->editHledat->setText(QStringLiteral("žádný takový řádek"));
    QTest::keyClick(log->editHledat, Qt::Key_Return);
    EXPECT_EQ(log->labelNalezeno->text(), "Nenalezeno");
    EXPECT_EQ(current(), first) << "nothing found, the cursor stays";
    // A key press in the field, not a new search: editing alone has to clear the word.
    QTest::keyClick(log->editHledat, Qt::Key_Backspace);
    EXPECT_EQ(log->labelNalezeno->text(), "") << "a changed text clears the word";
}
