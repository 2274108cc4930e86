#include "app/TrafficLogView.h"
#include "bus/Traffic.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A log whose lines say their number, in a view of a fixed size, and what
// the view paints.
struct TrafficLogViewTest : ::testing::Test, QObject {
    TrafficLog log{300};
    TrafficLogView view{log};
    int added = 0;
    std::vector<QRect> painted;

    void SetUp() override
    {
        view.resize(400, 200);
        view.viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }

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
    int rowHeight() const { return view.fontMetrics().lineSpacing(); }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(10, row * rowHeight() + 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(view.viewport(), &press);
    }
    void settle()
    {
        painted.clear();
        QCoreApplication::processEvents();
    }
};

TEST_F(TrafficLogViewTest, ShowsTheKeptLinesAndFollowsTheEndPaintingOnlyWhatComesIn)
{
    add(100);
    view.show();
    view.refresh();
    settle();
    EXPECT_EQ(view.toPlainText(), lines(0, 99));
    QScrollBar* v = view.verticalScrollBar();
    EXPECT_EQ(v->value(), v->maximum());
    EXPECT_GT(v->maximum(), 0);

    // Two lines more: the view stays at the end, and of the viewport only
    // about two rows are painted, not all of it.
    add(2);
    view.refresh();
    settle();
    EXPECT_EQ(v->value(), v->maximum());
    EXPECT_EQ(view.toPlainText(), lines(0, 101));
    ASSERT_FALSE(painted.empty());
    int rows = 0;
    for (const QRect& r : painted)
        rows += (r.height() + rowHeight() - 1) / rowHeight();
    EXPECT_LE(rows, 3) << "rows painted for two new lines";
    EXPECT_LT(rows * rowHeight(), view.viewport()->height() / 2);
}

TEST_F(TrafficLogViewTest, ScrolledBackItKeepsItsLinesWhileNewOnesComeAndOldOnesGo)
{
    add(100);
    view.show();
    view.refresh();
    QScrollBar* v = view.verticalScrollBar();
    v->setValue(30);
    const QString top = view.toPlainText().split('\n').value(30);
    ASSERT_TRUE(top.endsWith("řádek 30"));

    // 250 more: the log keeps 300, so lines 0 to 49 go.
    add(250);
    view.refresh();
    EXPECT_EQ(view.toPlainText(), lines(50, 349));
    EXPECT_NE(v->value(), v->maximum());
    // Line 30 went; the view shows the oldest line kept at its top.
    EXPECT_EQ(v->value(), 0);

    v->setValue(100); // line 150 at the top
    add(20);          // lines 50 to 69 go
    view.refresh();
    EXPECT_TRUE(view.toPlainText().split('\n').value(v->value()).endsWith("řádek 150"));

    // Cleared, it shows nothing; what comes afterwards shows again.
    log.clear();
    view.refresh();
    EXPECT_TRUE(view.toPlainText().isEmpty());
    add(3);
    view.refresh();
    EXPECT_EQ(view.toPlainText(), lines(370, 372));
}

TEST_F(TrafficLogViewTest, SelectsWholeLinesAndCopiesThem)
{
    add(5);
    view.show();
    view.refresh();
    EXPECT_TRUE(view.selectedText().isEmpty());
    click(1);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), lines(1, 3));

    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&view, &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), lines(1, 3));

    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(&view, &all);
    EXPECT_EQ(view.selectedText(), lines(0, 4));
}

} // namespace
