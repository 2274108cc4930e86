#include "app/TrafficLogView.h"
#include "bus/Traffic.h"
#include "support/AppFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A log whose lines say their number, in a view of a fixed size.
struct TrafficLogViewTest : ::testing::Test {
    TrafficLog log{300};
    TrafficLogView view{log};
    int added = 0;

    void SetUp() override { view.resize(400, 200); }

    void add(int lines)
    {
        for (int i = 0; i < lines; ++i)
            log.add({TrafficEvent::Kind::LineError,
                     "COM3",
                     19200,
                     {},
                     TrafficEvent::Outcome::Valid,
                     "řádek " + std::to_string(added++)},
                    QTime(12, 0));
    }
    // The lines numbered from..to as the log words them.
    QString lines(int from, int to) const
    {
        QStringList all;
        for (int n = from; n <= to; ++n)
            all << log.line(static_cast<size_t>(n - (added - static_cast<int>(log.size()))));
        return all.join('\n');
    }
    // The line at the top of the view.
    QString topLine() const { return view.indexAt(QPoint(1, 1)).data().toString(); }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint at = view.visualRect(view.model()->index(row, 0)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(view.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, modifiers);
        QApplication::sendEvent(view.viewport(), &release);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(&view, &press);
    }
};

TEST_F(TrafficLogViewTest, ShowsTheKeptLinesAndFollowsTheEnd)
{
    add(100);
    view.show();
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.toPlainText(), lines(0, 99));
    QScrollBar* v = view.verticalScrollBar();
    EXPECT_EQ(v->value(), v->maximum());
    EXPECT_GT(v->maximum(), 0);

    add(2);
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(v->value(), v->maximum()) << "at the end, it stays at the end";
    EXPECT_EQ(view.toPlainText(), lines(0, 101));
    EXPECT_TRUE(view.visualRect(view.model()->index(101, 0)).intersects(view.viewport()->rect()))
        << "the newest line is in sight";
}

// What the view has on screen after it took new lines (moving what was
// there, painting what came into sight) is what it paints afresh, at the end
// and scrolled back, while the log fills and once it is full.
TEST_F(TrafficLogViewTest, WhatIsOnScreenIsWhatItPaintsAfresh)
{
    view.show();
    view.refresh();
    QCoreApplication::processEvents();
    const auto onScreen = [this] {
        QCoreApplication::processEvents();
        return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto afresh = [this] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    struct Step {
        int lines;
        int scrollTo; // -1: stay where the view is
    };
    // 3 and 4 lines (the view not full), 20 (full), 150 (over a page), then
    // the log (300 lines) fills and drops a few lines or many, at the end and
    // scrolled back.
    for (const Step& step : {Step{3, -1}, Step{4, -1}, Step{20, -1}, Step{150, -1}, Step{200, -1}, Step{5, -1},
                             Step{5, 40}, Step{5, -1}, Step{150, -1}, Step{5, 1000}, Step{5, -1}, Step{400, -1}}) {
        if (step.scrollTo >= 0)
            view.verticalScrollBar()->setValue(step.scrollTo);
        QCoreApplication::processEvents();
        add(step.lines);
        view.refresh();
        const QImage shown = onScreen();
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(shown == afresh()) << "after " << step.lines << " lines, at row "
                                       << view.verticalScrollBar()->value() << " of "
                                       << view.verticalScrollBar()->maximum();
    }
}

TEST_F(TrafficLogViewTest, ScrolledBackItKeepsItsLinesWhileNewOnesComeAndOldOnesGo)
{
    add(100);
    view.show();
    view.refresh();
    view.scrollTo(view.model()->index(30, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    ASSERT_TRUE(topLine().endsWith("řádek 30"));

    // 20 more: line 30 stays at the top.
    add(20);
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_TRUE(topLine().endsWith("řádek 30")) << topLine().toStdString();

    // 250 more: the log keeps 300, so lines 0 to 69 go; the oldest kept
    // line is at the top.
    add(250);
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.toPlainText(), lines(70, 369));
    EXPECT_TRUE(topLine().endsWith("řádek 70")) << topLine().toStdString();

    view.scrollTo(view.model()->index(80, 0), QAbstractItemView::PositionAtTop); // line 150 at the top
    add(20);                                                                     // lines 70 to 89 go
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_TRUE(topLine().endsWith("řádek 150")) << topLine().toStdString();

    // Cleared, it shows nothing; what comes afterwards shows again.
    log.clear();
    view.refresh();
    EXPECT_TRUE(view.toPlainText().isEmpty());
    add(3);
    view.refresh();
    EXPECT_EQ(view.toPlainText(), lines(390, 392));
}

TEST_F(TrafficLogViewTest, ALongLineCanBeScrolledToItsEnd)
{
    add(3);
    view.show();
    view.refresh();
    QCoreApplication::processEvents();
    const int before = view.horizontalScrollBar()->maximum();
    log.add({TrafficEvent::Kind::LineError, "COM3", 19200, {}, TrafficEvent::Outcome::Valid, std::string(200, 'x')},
            QTime(12, 0));
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_GT(view.horizontalScrollBar()->maximum(), before);
    const QString longest = view.model()->index(3, 0).data().toString();
    EXPECT_GE(view.horizontalScrollBar()->maximum() + view.viewport()->width(),
              view.fontMetrics().horizontalAdvance(longest));

    // Scrolled to the lines' ends, it stays there while new lines come, at
    // the end and scrolled back alike.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    const int right = view.horizontalScrollBar()->value();
    add(5);
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.horizontalScrollBar()->value(), right);
    view.verticalScrollBar()->setValue(0);
    add(5);
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.horizontalScrollBar()->value(), right);
}

TEST_F(TrafficLogViewTest, SelectsLinesByMouseAndKeysAndCopiesThemAll)
{
    add(5);
    view.show();
    view.refresh();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.selectedText().isEmpty());
    click(1);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), lines(1, 3));

    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), lines(1, 3)) << "every selected line, not the current one alone";

    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), lines(1, 4));

    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), lines(0, 4));
}

TEST_F(TrafficLogViewTest, FindsTheNextAndThePreviousLineGoingRound)
{
    add(30);
    view.show();
    view.refresh();
    const auto current = [this] { return view.currentIndex().data().toString(); };
    ASSERT_TRUE(view.find(QStringLiteral("ŘÁDEK 2")));
    EXPECT_TRUE(current().endsWith("řádek 2")) << "any case";
    ASSERT_TRUE(view.find(QStringLiteral("řádek 2")));
    EXPECT_TRUE(current().endsWith("řádek 20"));
    ASSERT_TRUE(view.find(QStringLiteral("řádek 2"), true));
    EXPECT_TRUE(current().endsWith("řádek 2"));
    ASSERT_TRUE(view.find(QStringLiteral("řádek 2"), true));
    EXPECT_TRUE(current().endsWith("řádek 29")) << "backwards from the first, it goes round to the last";
    EXPECT_EQ(view.selectedText(), current()) << "the found line is the only one selected";
    EXPECT_TRUE(view.visualRect(view.currentIndex()).intersects(view.viewport()->rect())) << "and is in sight";

    EXPECT_FALSE(view.find(QStringLiteral("řádek 31")));
    EXPECT_TRUE(current().endsWith("řádek 29")) << "nothing found, nothing moves";
}

// What a screen reader gets: the view and every line, read through Qt's
// accessibility interface.
TEST_F(TrafficLogViewTest, AScreenReaderReadsEveryLine)
{
    view.setAccessibleName(QStringLiteral("Záznam komunikace"));
    add(40);
    view.show();
    view.refresh();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Záznam komunikace"));
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 40);
    for (int row : {0, 17, 39}) {
        QAccessibleInterface* cell = table->cellAt(row, 0);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->text(QAccessible::Name), lines(row, row)) << row;
    }

    // New lines are read as they come.
    add(2);
    view.refresh();
    EXPECT_EQ(table->rowCount(), 42);
    EXPECT_EQ(table->cellAt(41, 0)->text(QAccessible::Name), lines(41, 41));
}

} // namespace
