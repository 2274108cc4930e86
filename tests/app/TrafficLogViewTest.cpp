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
#include <QTest>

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
    // With the focus, moved there by the keyboard, so that the current line
    // has its frame.
    view.setAttribute(Qt::WA_KeyboardFocusChange);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view.hasFocus(); }));
    const auto onScreen = [this] {
        QCoreApplication::processEvents();
        return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto afresh = [this] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    struct Step {
        int lines;
        int scrollTo = -1;  // -1: stay where the view is
        int selectRow = -1; // a line selected and current (the bottom one in sight with -2) before the lines come
    };
    // 3 and 4 lines (the view not full), 20 (full), 150 (over a page), then
    // the log (300 lines) fills and drops a few lines or many, at the end and
    // scrolled back; a selected current line moves with the others, and goes
    // when the log drops it.
    for (const Step& step : {Step{3}, Step{4}, Step{20}, Step{150}, Step{200}, Step{5}, Step{5, 40}, Step{5}, Step{150},
                             Step{5, 1000, -2}, Step{5}, Step{5, 1000}, Step{3, 0, 1}, Step{400}}) {
        if (step.scrollTo >= 0)
            view.verticalScrollBar()->setValue(step.scrollTo);
        if (step.selectRow != -1) {
            const int row = step.selectRow >= 0 ? step.selectRow
                                                : view.indexAt(QPoint(1, view.viewport()->height() - 20)).row();
            view.selectionModel()->setCurrentIndex(view.model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
        }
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

    // The left and right arrows scroll along the lines; the current line stays.
    click(2);
    key(Qt::Key_Left);
    EXPECT_LT(view.horizontalScrollBar()->value(), right);
    key(Qt::Key_Right);
    EXPECT_EQ(view.horizontalScrollBar()->value(), right);
    EXPECT_EQ(view.currentIndex().row(), 2);
}

// A larger font (the window scaled up): the rows take its height, the long
// line can still be scrolled to its end, and what is on screen is what the
// view paints afresh.
TEST_F(TrafficLogViewTest, ALargerFontLaysTheLinesOutAgain)
{
    add(50);
    log.add({TrafficEvent::Kind::LineError, "COM3", 19200, {}, TrafficEvent::Outcome::Valid, std::string(150, 'x')},
            QTime(12, 0));
    view.show();
    view.refresh();
    QCoreApplication::processEvents();
    QFont larger = view.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    view.setFont(larger);
    QCoreApplication::processEvents();
    const QFontMetrics fm(larger);
    const QModelIndex longest = view.model()->index(50, 0);
    EXPECT_EQ(view.visualRect(longest).height(), fm.lineSpacing());
    EXPECT_GE(view.horizontalScrollBar()->maximum() + view.viewport()->width(),
              fm.horizontalAdvance(longest.data().toString()));
    EXPECT_TRUE(view.visualRect(longest).intersects(view.viewport()->rect())) << "still at the end";
    add(3);
    view.refresh();
    QCoreApplication::processEvents();
    const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == view.grab().toImage().convertToFormat(QImage::Format_RGB32));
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

// The keys move the current line as in any list, and the view keeps it in
// sight; with Shift they select from where the selection started.
TEST_F(TrafficLogViewTest, TheKeysMoveTheCurrentLineAndKeepItInSight)
{
    add(100);
    view.show();
    view.refresh();
    // With no current line yet, the line at the top becomes the current one
    // when the view takes the focus.
    view.verticalScrollBar()->setValue(40);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view.hasFocus(); }));
    EXPECT_EQ(view.currentIndex().row(), 40);
    key(Qt::Key_Down);
    EXPECT_EQ(view.currentIndex().row(), 41);
    const int page = view.viewport()->height() / view.fontMetrics().lineSpacing();
    ASSERT_GT(page, 3);

    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int from;
        int to;
        int selectedFrom; // the selected lines afterwards
        int selectedTo;
    };
    // clang-format off
    const Case cases[] = {
        {"Down",             Qt::Key_Down,     Qt::NoModifier,    10, 11,            11, 11},
        {"Up",               Qt::Key_Up,       Qt::NoModifier,    10, 9,             9,  9},
        {"Up at the top",    Qt::Key_Up,       Qt::NoModifier,    0,  0,             0,  0},
        {"Down at the end",  Qt::Key_Down,     Qt::NoModifier,    99, 99,            99, 99},
        {"Page Down",        Qt::Key_PageDown, Qt::NoModifier,    10, 10 + page,     10 + page, 10 + page},
        {"Page Up",          Qt::Key_PageUp,   Qt::NoModifier,    90, 90 - page,     90 - page, 90 - page},
        {"Home",             Qt::Key_Home,     Qt::NoModifier,    50, 0,             0,  0},
        {"End",              Qt::Key_End,      Qt::NoModifier,    50, 99,            99, 99},
        {"Shift+Down",       Qt::Key_Down,     Qt::ShiftModifier, 10, 11,            10, 11},
        {"Shift+Up",         Qt::Key_Up,       Qt::ShiftModifier, 10, 9,             9,  10},
        {"Shift+Page Down",  Qt::Key_PageDown, Qt::ShiftModifier, 10, 10 + page,     10, 10 + page},
        {"Shift+End",        Qt::Key_End,      Qt::ShiftModifier, 50, 99,            50, 99},
        {"Shift+Home",       Qt::Key_Home,     Qt::ShiftModifier, 50, 0,             0,  50},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.scrollTo(view.model()->index(c.from, 0));
        click(c.from);
        key(c.key, c.modifiers);
        EXPECT_EQ(view.currentIndex().row(), c.to);
        EXPECT_EQ(view.selectedText(), lines(c.selectedFrom, c.selectedTo));
        EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())))
            << "the current line is whole in sight";
    }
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

// What a screen reader gets: the view is a list of the lines, each read
// with its text through Qt's accessibility interface, as the list's items
// and as the cells of the one column of its table interface.
TEST_F(TrafficLogViewTest, AScreenReaderReadsEveryLine)
{
    view.setAccessibleName(QStringLiteral("Záznam komunikace"));
    add(40);
    view.show();
    view.refresh();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Záznam komunikace"));
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->childCount(), 40) << "the lines alone";
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 40);
    EXPECT_EQ(table->columnCount(), 1);
    for (int row : {0, 17, 39}) {
        QAccessibleInterface* cell = table->cellAt(row, 0);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->text(QAccessible::Name), lines(row, row)) << row;
        EXPECT_EQ(cell->role(), QAccessible::ListItem);
        EXPECT_EQ(list->child(row), cell) << row;
        EXPECT_EQ(list->indexOfChild(cell), row);
        EXPECT_EQ(cell->parent(), list);
    }
    EXPECT_EQ(table->cellAt(40, 0), nullptr);

    // Where the lines stand: the view stands at the end, the first line is
    // out of sight, the one at the top is under its place on the screen.
    const QModelIndex top = view.indexAt(QPoint(1, 1));
    const QPoint onScreen = view.viewport()->mapToGlobal(view.visualRect(top).center());
    EXPECT_EQ(list->indexOfChild(list->childAt(onScreen.x(), onScreen.y())), top.row());
    EXPECT_TRUE(table->cellAt(top.row(), 0)->rect().contains(onScreen));
    EXPECT_FALSE(table->cellAt(top.row(), 0)->state().offscreen);
    EXPECT_TRUE(table->cellAt(0, 0)->state().offscreen);

    // New lines are read as they come.
    add(2);
    view.refresh();
    EXPECT_EQ(table->rowCount(), 42);
    EXPECT_EQ(list->childCount(), 42);
    EXPECT_EQ(table->cellAt(41, 0)->text(QAccessible::Name), lines(41, 41));
}

// The current line is the list's focused child, the selected lines its
// selection; a screen reader can select lines too.
TEST_F(TrafficLogViewTest, AScreenReaderKnowsTheCurrentAndTheSelectedLines)
{
    add(30);
    view.show();
    view.refresh();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view.hasFocus(); }));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(list->state().multiSelectable);
    click(25);
    click(27, Qt::ShiftModifier);

    EXPECT_EQ(table->selectedRows(), QList<int>({25, 26, 27}));
    EXPECT_EQ(table->selectedRowCount(), 3);
    EXPECT_EQ(table->selectedCells(),
              QList<QAccessibleInterface*>({table->cellAt(25, 0), table->cellAt(26, 0), table->cellAt(27, 0)}));
    for (int row : {24, 25, 26, 27, 28}) {
        QAccessibleInterface* line = table->cellAt(row, 0);
        const bool selected = row >= 25 && row <= 27;
        EXPECT_EQ(line->state().selected, selected) << row;
        EXPECT_EQ(table->isRowSelected(row), selected) << row;
        EXPECT_EQ(line->tableCellInterface()->isSelected(), selected) << row;
        EXPECT_EQ(line->state().focused, row == 27) << row;
    }
    EXPECT_EQ(list->focusChild(), table->cellAt(27, 0));

    EXPECT_TRUE(table->unselectRow(26));
    EXPECT_TRUE(table->selectRow(3));
    EXPECT_FALSE(table->selectRow(30));
    EXPECT_EQ(view.selectedText(), lines(3, 3) + '\n' + lines(25, 25) + '\n' + lines(27, 27));
}

// A line that a screen reader holds stays that line while older lines go,
// and is let go once the log drops it.
TEST_F(TrafficLogViewTest, ALineStaysItselfForAScreenReaderWhileOlderLinesGo)
{
    add(300); // all the log keeps
    view.show();
    view.refresh();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    QAccessibleInterface* line = table->cellAt(100, 0);
    const QAccessible::Id id = QAccessible::uniqueId(line);

    add(40); // lines 0 to 39 go
    view.refresh();
    EXPECT_EQ(table->rowCount(), 300);
    ASSERT_TRUE(line->isValid());
    EXPECT_EQ(line->text(QAccessible::Name), lines(100, 100));
    EXPECT_EQ(line->tableCellInterface()->rowIndex(), 60);
    EXPECT_EQ(list->indexOfChild(line), 60);
    EXPECT_EQ(table->cellAt(60, 0), line);
    EXPECT_EQ(table->cellAt(0, 0)->text(QAccessible::Name), lines(40, 40));

    add(100); // line 100 goes
    view.refresh();
    EXPECT_FALSE(line->isValid());
    // As Qt tells the view's interface when a screen reader listens.
    QAccessibleTableModelChangeEvent removed(&view, QAccessibleTableModelChangeEvent::RowsRemoved);
    removed.setFirstRow(0);
    removed.setLastRow(99);
    table->modelChange(&removed);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);

    log.clear();
    view.refresh();
    EXPECT_EQ(list->childCount(), 0);
    EXPECT_EQ(table->cellAt(0, 0), nullptr);
}

} // namespace
