#include "app/TrafficLogView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

namespace {
// Room beside the text.
constexpr int textMargin = 8;
} // namespace

TrafficLogView::TrafficLogView(const TrafficLog& log, QWidget* parent) : QListView(parent), model_(log)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setModel(&model_);
    // Rows of one size: the view lays them out without asking each one.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    // Always there: a scroll bar that comes or goes would lay the view out
    // again while the bus is busy.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    refresh();
}

void TrafficLogView::refresh()
{
    QScrollBar* v = verticalScrollBar();
    const bool atEnd = v->value() >= v->maximum();
    const QModelIndex topIndex = indexAt(QPoint(0, 0));
    const int top = topIndex.isValid() ? topIndex.row() : 0;
    const int before = model_.rowCount();
    const int gone = model_.refresh();

    // A fixed-pitch face: only a line with more characters can be wider.
    const QFontMetrics fm = fontMetrics();
    const int widestBefore = widest_;
    for (int row = std::max(0, before - gone); row < model_.rowCount(); ++row) {
        const QString text = model_.line(row);
        if (text.size() > widestChars_) {
            widestChars_ = static_cast<int>(text.size());
            widest_ = std::max(widest_, fm.horizontalAdvance(text));
        }
    }
    if (widest_ != widestBefore || before == 0) {
        model_.setRowSize(QSize(widest_ + 2 * textMargin, fm.lineSpacing()));
        // The rows' size is taken once per layout.
        scheduleDelayedItemsLayout();
    }

    if (model_.rowCount() == 0)
        return;
    if (atEnd)
        scrollToBottom();
    else if (gone > 0 || topIndex.isValid())
        scrollTo(model_.index(std::max(0, top - gone)), QAbstractItemView::PositionAtTop);
}

QString TrafficLogView::toPlainText() const
{
    QStringList lines;
    for (int row = 0; row < model_.rowCount(); ++row)
        lines << model_.line(row);
    return lines.join(QLatin1Char('\n'));
}

QString TrafficLogView::selectedText() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows)
        lines << model_.line(index.row());
    return lines.join(QLatin1Char('\n'));
}

void TrafficLogView::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool TrafficLogView::find(const QString& text, bool backwards)
{
    const int rows = model_.rowCount();
    if (text.isEmpty() || rows == 0)
        return false;
    const int current = currentIndex().isValid() ? currentIndex().row() : (backwards ? rows : -1);
    const int step = backwards ? -1 : 1;
    for (int i = 1; i <= rows; ++i) {
        const int row = ((current + step * i) % rows + rows) % rows;
        if (model_.line(row).contains(text, Qt::CaseInsensitive)) {
            const QModelIndex index = model_.index(row);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            scrollTo(index, QAbstractItemView::PositionAtCenter);
            return true;
        }
    }
    return false;
}

void TrafficLogView::keyPressEvent(QKeyEvent* event)
{
    // Every selected line, not only the current one.
    if (event->matches(QKeySequence::Copy))
        return copy();
    QListView::keyPressEvent(event);
}

void TrafficLogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Kopírovat"), this, &TrafficLogView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(selectionModel()->hasSelection());
    QAction* allAction = menu.addAction(QStringLiteral("Vybrat vše"), this, &TrafficLogView::selectAll);
    allAction->setShortcut(QKeySequence::SelectAll);
    allAction->setEnabled(model_.rowCount() > 0);
    menu.exec(event->globalPos());
}
