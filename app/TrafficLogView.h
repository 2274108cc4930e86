#pragma once

#include "app/TrafficLogModel.h"

#include <QTableView>

class TrafficLog;

// The traffic log's kept lines, one a row, in a fixed-pitch font: a table
// of one column over the log's model, so that a screen reader reads every
// line and the keyboard moves through them. A table rather than a list
// view: a list view lays every row out again whenever rows come, which on a
// full log costs more than the new rows' painting (docs/benchmarks.md). New
// lines are rows added at the end; when they come while the view stands at
// the end, it scrolls them in. Scrolled back, it keeps its lines in sight
// while new ones come and old ones go. Lines are selected with the mouse or
// the keyboard (Shift and Ctrl extend) or all with Ctrl+A, and copied with
// Ctrl+C or from the context menu.
class TrafficLogView : public QTableView {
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The one column: as wide as the widest line, at least as the view.
    void fitColumn();

    TrafficLogModel model_;
    int widestChars_ = 0; // characters of the longest line taken so far
    int widest_ = 0;      // pixels of the widest line taken so far
};
