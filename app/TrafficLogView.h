#pragma once

#include <QAbstractScrollArea>

#include <cstdint>

class TrafficLog;

// The traffic log's kept lines, one a row, in a fixed-pitch font, read
// straight from the log. It paints only the rows in sight; when new lines
// come while it stands at the end, it scrolls them in and paints only them,
// so that a busy bus costs the window a few rows per turn however long the
// log is, and opening it on a full log costs no more than on an empty one.
// Scrolled back, it keeps its lines in sight while new ones come.
// Whole lines are selected with the mouse (Shift extends) or all with
// Ctrl+A, and copied with Ctrl+C or from the context menu.
class TrafficLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TrafficLogView(const TrafficLog& log, QWidget* parent = nullptr);

    // Takes what the log has gained, and lets go what it has dropped, since
    // the last time.
    void refresh();
    // The lines shown, one a line.
    QString toPlainText() const;
    // The selected lines, one a line; empty when none is selected.
    QString selectedText() const;
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int lineHeight() const;
    int rowsInSight() const;
    // The text of the line with the log's number n.
    QString lineText(uint64_t n) const;
    // The number of the line under a point of the viewport, within the shown ones.
    uint64_t lineAt(int y) const;
    uint64_t end() const { return first_ + count_; }
    void setRanges();
    // Shows the lines from number top on: what stays in sight is moved, only
    // what comes into sight is painted.
    void showFrom(uint64_t top);

    const TrafficLog& log_;
    uint64_t first_ = 0; // number of the first line shown
    uint64_t count_ = 0; // lines shown
    uint64_t top_ = 0;   // number of the line at the top of the view
    int widest_ = 0;     // pixels of the widest line taken so far
    bool syncing_ = false;
    // The selected lines: from the anchor to the cursor, either way round.
    bool selected_ = false;
    uint64_t anchor_ = 0;
    uint64_t cursor_ = 0;
};
