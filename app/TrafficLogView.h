#pragma once

#include "app/TrafficLogModel.h"

#include <QAbstractItemView>

#include <cstdint>

class TrafficLog;

// The traffic log's kept lines, one a row, in a fixed-pitch font: an item
// view of its own over the log's model, so that the keyboard moves through
// the lines and selects them as in any list, and a screen reader reads
// every line, the current and the selected ones and their count through the
// view's own accessible interface (a list of lines, with Qt's table
// interface). It lays out and paints its rows itself: when new lines come
// while it stands at the end, it moves what stays in sight and paints only
// the new rows, so that a busy bus costs the window a few rows per turn
// however long the log is. Qt's table view costs more here: it paints every
// row in sight again on every turn, and goes over every row of a full log
// whenever old lines go (docs/benchmarks.md). Scrolled back, the view keeps
// its lines in sight while new ones come and old ones go. Lines are selected
// with the mouse or the keyboard (Shift and Ctrl extend) or all with Ctrl+A,
// and copied with Ctrl+C or from the context menu.
class TrafficLogView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit TrafficLogView(const TrafficLog& log, QWidget* parent = nullptr);

    // Takes what the log has gained, and lets go what it has dropped, since
    // the last time.
    void refresh();
    // The lines shown, one a line.
    QString toPlainText() const;
    // The selected lines in the log's order, one a line; empty when none is
    // selected.
    QString selectedText() const;
    void copy() const;
    // Finds the next line that holds text (any case), after the current line
    // or before it when backwards, going round at the end; makes it the
    // current and only selected line and shows it. False when no line holds
    // it.
    bool find(const QString& text, bool backwards = false);

    const TrafficLogModel& lines() const { return model_; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int lineHeight() const;
    // Whole rows the viewport holds.
    int rowsInSight() const;
    // The row at the top of the viewport.
    int topRow() const;
    // The row under a y of the viewport, which may be outside the rows.
    int rowAt(int y) const;
    void setRanges();
    // After the rows were laid out again: shows the end when it stood there,
    // and paints what is in sight.
    void paintAfresh(bool atEnd);
    // Shows the lines from number top on: what stays in sight is moved, only
    // what comes into sight is painted.
    void showFrom(uint64_t top);

    TrafficLogModel model_;
    uint64_t top_ = 0;    // the log's number of the line at the top
    QString longest_;     // the line with the most characters taken so far
    int widestChars_ = 0; // its characters
    int widest_ = 0;      // pixels of the widest line taken so far
    bool syncing_ = false;
};
