#include "app/TrafficLogView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Room beside the text.
constexpr int textMargin = 8;

// A row as a line of text: the selection's colours when it is selected and
// the focus frame on the current row, nothing else to work out, so that a
// busy bus costs the window little painting.
class LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // A row painted again (the view paints all it shows when rows come)
        // draws the glyphs laid out the first time.
        const quint64 number = index.data(TrafficLogModel::LineNumberRole).toULongLong();
        if (option.font != laidOutFont_) {
            laidOut_.clear();
            laidOutFont_ = option.font;
        }
        auto text = laidOut_.find(number);
        if (text == laidOut_.end()) {
            if (laidOut_.size() > 1000)
                laidOut_.clear();
            QStaticText line(index.data().toString());
            line.setTextFormat(Qt::PlainText);
            line.prepare(QTransform(), option.font);
            text = laidOut_.insert(number, line);
        }
        const QFontMetrics fm(option.font);
        painter->setFont(option.font);
        painter->drawStaticText(
            QPointF(option.rect.left() + textMargin, option.rect.top() + (option.rect.height() - fm.height()) / 2.0),
            *text);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            option.widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
        }
    }

private:
    mutable QHash<quint64, QStaticText> laidOut_;
    mutable QFont laidOutFont_;
};

} // namespace

TrafficLogView::TrafficLogView(const TrafficLog& log, QWidget* parent) : QTableView(parent), model_(log)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setModel(&model_);
    setItemDelegate(new LineDelegate(this));
    // Rows of one height, the column as wide as the widest line: nothing is
    // asked of each row.
    setShowGrid(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().lineSpacing());
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTabKeyNavigation(false);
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
    // Scrolled by rows: the scroll bar's value is the row at the top.
    QScrollBar* v = verticalScrollBar();
    const bool atEnd = v->value() >= v->maximum();
    const int top = v->value();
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
    if (widest_ != widestBefore || before == 0)
        fitColumn();

    // Only the vertical position, once the scroll bar knows the rows: a
    // line scrolled to its end stays so.
    if (atEnd) {
        scrollToBottom();
    } else if (gone > 0) {
        executeDelayedItemsLayout();
        v->setValue(std::max(0, top - gone));
    }
}

void TrafficLogView::fitColumn()
{
    const int width = std::max(widest_ + 2 * textMargin, viewport()->width());
    if (columnWidth(0) != width)
        setColumnWidth(0, width);
}

void TrafficLogView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumn();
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
    QTableView::keyPressEvent(event);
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
