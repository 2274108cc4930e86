/*
 * Draws the traffic log as rows of equal height and does its own scrolling, hit testing, selection
 * and painting over the model. The scroll position is kept in top_ as a log line number, not a
 * row, so the text in sight stays put while older lines are dropped. refresh() takes the log's
 * changes, adjusts the scroll bars with syncing_ set so that they do not scroll the view, and then
 * lets showFrom() move the pixels. Two accessibility classes describe the view and its lines to a
 * screen reader, the lines again identified by log number.
 */
#include "app/TrafficLogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace {

// Room left of the text.
constexpr int textMargin = 4;
// Selection changes of up to so many lines are told line by line to a
// screen reader; larger ones (all lines, say) as one change.
constexpr int linesToldOneByOne = 64;

// A line as a screen reader sees it: an item of the list, with its text,
// whether it is selected or the current one, and where it stands. It stays
// the same line while lines above it go, and is no longer valid once the log
// has dropped it.
class LineAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    LineAccessible(TrafficLogView* view, uint64_t number) : view_(view), number_(number) {}

    // The line's row now; -1 once it is gone.
    int row() const
    {
        // The pointer to the view turns null when the view is destroyed, and the line then counts
        // as gone.
        if (!view_)
            return -1;
        const TrafficLogModel& lines = view_->lines();
        if (number_ < lines.firstNumber() || number_ - lines.firstNumber() >= static_cast<uint64_t>(lines.rowCount()))
            return -1;
        return static_cast<int>(number_ - lines.firstNumber());
    }
    QModelIndex index() const { return row() < 0 ? QModelIndex() : view_->lines().index(row()); }

    bool isValid() const override { return row() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        // For a dropped line row() is -1, for which the model returns an empty text.
        return t == QAccessible::Name && view_ ? view_->lines().line(row()) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const QModelIndex at = index();
        if (!at.isValid())
            return {};
        const QRect line = view_->visualRect(at);
        // visualRect() answers in viewport coordinates, while accessibility clients expect
        // positions on the screen.
        return QRect(view_->viewport()->mapToGlobal(line.topLeft()), line.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QModelIndex at = index();
        // A line that is gone is reported as invalid and nothing more; the states below need a row
        // to ask about.
        if (!at.isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        state.focused = view_->hasFocus() && view_->currentIndex() == at;
        if (!view_->visualRect(at).intersects(view_->viewport()->rect()))
            state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast to the cell base is needed before the pointer becomes void*: with two base
        // classes that part of the object has an address of its own.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override
    {
        const QModelIndex at = index();
        return at.isValid() && view_->selectionModel()->isSelected(at);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // The same interface as parent(), which is what lets ViewAccessible::indexOfChild() recognise
    // its own lines.
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<TrafficLogView> view_;
    uint64_t number_;
};

// The view as a screen reader sees it: a list of the lines (and Qt's table
// interface over them, one column), with the current line as its focused
// child and the selected lines as its selection. Each line's interface is
// made when it is first asked for and let go when the log drops the line.
class ViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ViewAccessible(TrafficLogView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~ViewAccessible() override
    {
        // Registered interfaces belong to QAccessible, and the hash holds their ids alone, so they
        // have to be deleted through it. Otherwise the lines would stay registered after their
        // view.
        for (QAccessible::Id id : std::as_const(lines_))
            QAccessible::deleteAccessibleInterface(id);
    }

    TrafficLogView* view() const { return static_cast<TrafficLogView*>(widget()); }
    QItemSelectionModel* selection() const { return view()->selectionModel(); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiSelectable = true;
        return state;
    }
    // The lines alone: the scroll bars are the view's own.
    int childCount() const override { return rowCount(); }
    QAccessibleInterface* child(int index) const override { return cellAt(index, 0); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        // Accepts a cell only if its table is this view. A line already dropped answers -1 by its
        // own rowIndex().
        return cell && cell->table() == this ? cell->rowIndex() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? cellAt(at.row(), 0) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        // Without the keyboard focus in the view no line is reported as focused, even if there is
        // a current one.
        return view()->hasFocus() && current.isValid() ? cellAt(current.row(), 0) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (column != 0 || row < 0 || row >= rowCount())
            return nullptr;
        const uint64_t number = view()->lines().firstNumber() + static_cast<uint64_t>(row);
        // An unknown number gives id 0 from the hash, for which there is no interface, so a new
        // one is made below. A line asked for twice thus keeps the same interface.
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(lines_.value(number)))
            return known;
        auto* line = new LineAccessible(view(), number);
        // Registering passes the ownership to QAccessible; the id is kept to find the interface
        // again and to delete it later.
        lines_.insert(number, QAccessible::registerAccessibleInterface(line));
        return line;
    }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows())
            cells << cellAt(row, 0);
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return selectedColumns().size(); }
    int selectedRowCount() const override
    {
        // Adds up the heights of the ranges instead of listing the rows, so a selection of the
        // whole log costs little.
        int count = 0;
        for (const QItemSelectionRange& range : selection()->selection())
            count += range.height();
        return count;
    }
    int columnCount() const override { return 1; }
    int rowCount() const override { return view()->lines().rowCount(); }
    QList<int> selectedColumns() const override
    {
        // The only column counts as selected when every row is; an empty view has no selected
        // column.
        return rowCount() > 0 && selectedRowCount() == rowCount() ? QList<int>{0} : QList<int>{};
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (const QItemSelectionRange& range : selection()->selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows << row;
        // The ranges come in the order of selecting, not of the rows, so the rows are sorted.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int column) const override { return column == 0 && !selectedColumns().isEmpty(); }
    bool isRowSelected(int row) const override
    {
        return row >= 0 && row < rowCount() && selection()->isSelected(view()->lines().index(row));
    }
    bool selectRow(int row) override { return select(row, QItemSelectionModel::Select); }
    bool unselectRow(int row) override { return select(row, QItemSelectionModel::Deselect); }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Lines the log dropped (or all, when it was cleared) are let go.
    void modelChange(QAccessibleTableModelChangeEvent*) override
    {
        const uint64_t first = view()->lines().firstNumber();
        const uint64_t end = first + static_cast<uint64_t>(rowCount());
        for (auto line = lines_.begin(); line != lines_.end();) {
            if (line.key() >= first && line.key() < end) {
                ++line;
                continue;
            }
            // The interface is deleted before its entry, since the id is found only there. erase()
            // returns the next entry, so the iterator is stepped by hand only for lines that stay.
            QAccessible::deleteAccessibleInterface(line.value());
            line = lines_.erase(line);
        }
    }

private:
    bool select(int row, QItemSelectionModel::SelectionFlags how)
    {
        // Rows outside the list are refused with false, which selectRow() and unselectRow() pass
        // on.
        if (row < 0 || row >= rowCount())
            return false;
        selection()->select(view()->lines().index(row), how | QItemSelectionModel::Rows);
        return true;
    }

    mutable QHash<uint64_t, QAccessible::Id> lines_; // by the log's line number
};

QAccessibleInterface* accessibleView(const QString& className, QObject* object)
{
    // Qt asks the factories by class name. The match on the name is what makes the cast below
    // valid, and null for other classes leaves them to other factories.
    if (className == QLatin1String("TrafficLogView") && object && object->isWidgetType())
        return new ViewAccessible(static_cast<TrafficLogView*>(object));
    return nullptr;
}

} // namespace

TrafficLogView::TrafficLogView(const TrafficLog& log, QWidget* parent) : QAbstractItemView(parent), model_(log)
{
    // A static local, so the factory is installed once per process however many views are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleView);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setModel(&model_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    // Always there: a scroll bar that comes or goes would lay the view out
    // again and paint it whole while the bus is busy.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The vertical scroll bar counts rows, not pixels. The whole calculation of top_ from its
    // value depends on this.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('0')));
    // Set before the first refresh(), which measures its shift against top_. The empty view counts
    // as standing at its end, so it opens on the newest lines.
    top_ = model_.firstNumber();
    refresh();
}

int TrafficLogView::lineHeight() const
{
    // At least 1, as the height is a divisor in rowsInSight(), rowAt() and paintEvent().
    return std::max(1, fontMetrics().lineSpacing());
}

int TrafficLogView::rowsInSight() const
{
    // Whole rows only: 205 pixels at 20 a line give 10, and the row cut off at the bottom is not
    // counted. Never below 1, so paging always moves.
    return std::max(1, viewport()->height() / lineHeight());
}

int TrafficLogView::topRow() const
{
    // Inside refresh(), after the model has dropped rows, top_ may still name a line before the
    // first row. The result is then negative: 100 against 130 gives -30.
    return static_cast<int>(top_ - model_.firstNumber());
}

int TrafficLogView::rowAt(int y) const
{
    // Rounded down above the viewport too.
    const int h = lineHeight();
    // With 20 pixels a line, y from -1 to -20 is the row above the top one and -21 the row before
    // that. Plain division would give 0 for -1 and so hit the top row.
    return topRow() + (y >= 0 ? y / h : -((-y + h - 1) / h));
}

void TrafficLogView::setRanges()
{
    // Only what changed: a scroll bar paints itself again on every step
    // size set, changed or not.
    const auto set = [](QScrollBar* bar, int maximum, int page) {
        if (bar->pageStep() != page)
            bar->setPageStep(page);
        if (bar->maximum() != maximum || bar->minimum() != 0)
            bar->setRange(0, maximum);
    };
    // With 100 rows and 30 in sight the vertical maximum is 70; when everything fits it is 0. A
    // smaller range can move a bar's value and so call scrollContentsBy(), which is why both
    // callers hold syncing_.
    const int rows = rowsInSight();
    set(verticalScrollBar(), std::max(0, model_.rowCount() - rows), rows);
    set(horizontalScrollBar(), std::max(0, widest_ + 2 * textMargin - viewport()->width()), viewport()->width());
}

void TrafficLogView::refresh()
{
    QScrollBar* v = verticalScrollBar();
    // Has to be read before the new rows enlarge the range; afterwards a view that stood at its
    // end would no longer seem to.
    const bool atEnd = v->value() >= v->maximum();
    // The number just after the last row known so far, used at the end to find where the new lines
    // begin to show.
    const uint64_t shownEnd = model_.firstNumber() + static_cast<uint64_t>(model_.rowCount());
    // Lines the log dropped go from the top, lines it gained come at the
    // end; the view stays where it is until it has taken them all (a current
    // line that goes makes the next one current).
    syncing_ = true;
    const int before = model_.rowCount();
    const int gone = model_.refresh();

    // A fixed-pitch face: only a line with more characters can be wider.
    const QFontMetrics fm = fontMetrics();
    // Starts at the first new row: 1000 rows before and 30 gone make it 970. Lines measured
    // earlier are not measured again.
    for (int row = std::max(0, before - gone); row < model_.rowCount(); ++row) {
        const QString text = model_.line(row);
        if (text.size() > widestChars_) {
            // The text itself is kept so that changeEvent() can measure it in another font.
            // Neither it nor the width shrinks when the line is dropped.
            longest_ = text;
            widestChars_ = static_cast<int>(text.size());
            widest_ = std::max(widest_, fm.horizontalAdvance(text));
        }
    }

    // The scroll bars take the new rows without scrolling the view; then it
    // shows the end, or the lines it showed while they are kept.
    setRanges();
    const uint64_t first = model_.firstNumber();
    const uint64_t top = atEnd ? first + static_cast<uint64_t>(v->maximum()) : std::max(top_, first);
    v->setValue(static_cast<int>(std::min<uint64_t>(top - first, static_cast<uint64_t>(v->maximum()))));
    syncing_ = false;
    // syncing_ kept the bars from touching top_, so it still names the line painted at the top,
    // and showFrom() can work out how far the picture has to move.
    showFrom(first + static_cast<uint64_t>(v->value()));
    // New lines below the last one in sight, where the view was not full.
    const uint64_t end = first + static_cast<uint64_t>(model_.rowCount());
    // Needed because showFrom() paints nothing when the top line stays. The extra 1 counts the row
    // that is cut off at the bottom.
    if (end > shownEnd && shownEnd < top_ + static_cast<uint64_t>(rowsInSight()) + 1) {
        const int from = static_cast<int>(
            std::max<int64_t>(0, static_cast<int64_t>(shownEnd - std::min(shownEnd, top_))));
        viewport()->update(0, from * lineHeight(), viewport()->width(), viewport()->height() - from * lineHeight());
    }
}

void TrafficLogView::showFrom(uint64_t top)
{
    // Taken as signed numbers, since the view can move either way.
    const int64_t shift = static_cast<int64_t>(top) - static_cast<int64_t>(top_);
    top_ = top;
    if (shift == 0)
        return;
    // A move by a whole view or more leaves no painted row to reuse. A smaller one shifts the
    // pixels, 3 lines of 20 pixels by 60, and only the strip uncovered is painted.
    if (std::abs(shift) >= rowsInSight())
        viewport()->update();
    else
        viewport()->scroll(0, static_cast<int>(-shift * lineHeight()));
}

void TrafficLogView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dy);
    // Whoever set syncing_ moves the bars on purpose and sets top_ and the painting itself;
    // scrolling here too would move the picture twice.
    if (syncing_)
        return;
    if (dx != 0)
        viewport()->scroll(dx, 0);
    // The position is read from the scroll bar rather than added up from dy, so top_ cannot drift
    // away from it.
    showFrom(model_.firstNumber() + static_cast<uint64_t>(verticalScrollBar()->value()));
}

void TrafficLogView::updateGeometries()
{
    syncing_ = true;
    setRanges();
    syncing_ = false;
    // top_ follows the bar without any pixels being moved. resizeEvent() and changeEvent()
    // therefore go on to paintAfresh().
    top_ = model_.firstNumber() + static_cast<uint64_t>(verticalScrollBar()->value());
    QAbstractItemView::updateGeometries();
}

void TrafficLogView::resizeEvent(QResizeEvent* event)
{
    // Read before the base class handles the resize, because the new height changes the scroll
    // range and with it what counts as the end.
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    QAbstractItemView::resizeEvent(event); // lays the rows out again
    paintAfresh(atEnd);
}

void TrafficLogView::changeEvent(QEvent* event)
{
    QAbstractItemView::changeEvent(event);
    // Another face or size: the rows are laid out again, as wide as the
    // longest line in it.
    if (event->type() == QEvent::FontChange) {
        const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
        // Only the longest line is measured again, not the whole log; in a fixed-pitch font it is
        // the widest in any size.
        widest_ = fontMetrics().horizontalAdvance(longest_);
        horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('0')));
        updateGeometries();
        paintAfresh(atEnd);
    }
}

void TrafficLogView::paintAfresh(bool atEnd)
{
    QScrollBar* v = verticalScrollBar();
    if (atEnd) {
        // The whole viewport is painted below, so the move to the end need not scroll any pixels
        // first.
        syncing_ = true;
        v->setValue(v->maximum());
        syncing_ = false;
        top_ = model_.firstNumber() + static_cast<uint64_t>(v->value());
    }
    viewport()->update();
}

QRect TrafficLogView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != &model_)
        return {};
    // Relative to the viewport: rows above the top get a negative y and rows below lie past its
    // height, which LineAccessible::state() uses to report a line as off screen.
    return QRect(-horizontalOffset(), (index.row() - topRow()) * lineHeight(),
                 std::max(widest_ + 2 * textMargin, viewport()->width()), lineHeight());
}

QModelIndex TrafficLogView::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    // A point above the viewport hits nothing, although rowAt() would name a row for it. The
    // horizontal position does not matter, as a row takes the full width.
    return point.y() >= 0 && row < model_.rowCount() ? model_.index(row) : QModelIndex();
}

void TrafficLogView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // While refresh() takes the model's changes, a removed current line may make Qt scroll to the
    // next one; the view has to stay where it is until then.
    if (!index.isValid() || syncing_)
        return;
    const int row = index.row();
    const int rows = rowsInSight();
    int top = topRow();
    switch (hint) {
    // Moves as little as possible: with top row 40 and 30 rows in sight, row 75 gives top 46, so
    // it becomes the last one shown, and rows 40 to 69 move nothing.
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + rows)
            top = row - rows + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - rows + 1;
        break;
    case PositionAtCenter:
        top = row - rows / 2;
        break;
    }
    // The hints above may overshoot either end, so the value is clamped. Setting it leads through
    // scrollContentsBy() to showFrom(), which does the moving.
    verticalScrollBar()->setValue(std::clamp(top, 0, verticalScrollBar()->maximum()));
}

QModelIndex TrafficLogView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int rows = model_.rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current line yet, the keys start from the top line in sight.
    const int row = current.isValid() ? current.row() : std::clamp(topRow(), 0, rows - 1);
    int to = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        // Without a current line the first press takes the top line in sight itself instead of
        // stepping past it; the same holds for moving down.
        to = current.isValid() ? row - 1 : row;
        break;
    case MoveDown:
    case MoveNext:
        to = current.isValid() ? row + 1 : row;
        break;
    case MovePageUp:
        to = row - rowsInSight();
        break;
    case MovePageDown:
        to = row + rowsInSight();
        break;
    case MoveHome:
        to = 0;
        break;
    case MoveEnd:
        to = rows - 1;
        break;
    case MoveLeft:
        // Left and right scroll along long lines.
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        // Returning the same index leaves the current line as it is: the key has only scrolled.
        return current;
    case MoveRight:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return current;
    }
    // A move past either end stops at the first or last line, so paging up from row 5 lands on row
    // 0.
    return model_.index(std::clamp(to, 0, rows - 1));
}

int TrafficLogView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int TrafficLogView::verticalOffset() const
{
    return topRow() * lineHeight();
}

bool TrafficLogView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void TrafficLogView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = model_.rowCount();
    if (rows == 0)
        return;
    const QRect r = rect.normalized();
    // Only the top and bottom of the rectangle count, since lines are selected whole. A drag above
    // the viewport reaches rows scrolled out of sight, and one past the last line stops there.
    const int from = std::clamp(rowAt(r.top()), 0, rows - 1);
    const int to = std::clamp(rowAt(r.bottom()), 0, rows - 1);
    selectionModel()->select(QItemSelection(model_.index(from), model_.index(to)), command);
}

QRegion TrafficLogView::visualRegionForSelection(const QItemSelection& selection) const
{
    // Only what is in sight: a selection of every line stays a few rows.
    const int top = topRow();
    // One row more than fits whole, so that a row cut off at the bottom edge is painted again too.
    const int bottom = top + rowsInSight();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        const int from = std::max(range.top(), top);
        const int to = std::min(range.bottom(), bottom);
        if (from <= to)
            region += QRect(0, (from - top) * lineHeight(), viewport()->width(), (to - from + 1) * lineHeight());
    }
    return region;
}

void TrafficLogView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (QAccessible::isActive() && current.isValid()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // The child number is the row, as ViewAccessible::child() takes it; the two have to agree.
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void TrafficLogView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        const auto lines = [](const QItemSelection& selection) {
            int count = 0;
            for (const QItemSelectionRange& range : selection)
                count += range.height();
            return count;
        };
        // Added and removed lines count together: 40 newly selected and 30 deselected make 70,
        // over the limit, and are told as one change.
        if (lines(selected) + lines(deselected) <= linesToldOneByOne) {
            const auto tell = [this](const QItemSelection& selection, QAccessible::Event type) {
                for (const QItemSelectionRange& range : selection)
                    for (int row = range.top(); row <= range.bottom(); ++row) {
                        QAccessibleEvent event(this, type);
                        event.setChild(row);
                        QAccessible::updateAccessibility(&event);
                    }
            };
            tell(selected, QAccessible::SelectionAdd);
            tell(deselected, QAccessible::SelectionRemove);
        } else {
            QAccessibleEvent event(this, QAccessible::SelectionWithin);
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

void TrafficLogView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& p = palette();
    const int h = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int x = textMargin - horizontalOffset();
    const int width = viewport()->width();
    // Rows here are counted from the top of the viewport, and only those touching the area to be
    // painted are drawn. An area from y 40 to 59 at 20 pixels a line is row 2 alone.
    const int firstRow = event->rect().top() / h;
    const int lastRow = event->rect().bottom() / h;
    const int top = topRow();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    for (int row = firstRow; row <= lastRow; ++row) {
        const int r = top + row;
        if (r >= model_.rowCount())
            break;
        const QRect line(0, row * h, width, h);
        const bool selected = selectionModel()->isSelected(model_.index(r));
        if (selected)
            painter.fillRect(line, p.brush(QPalette::Highlight));
        painter.setPen(p.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // drawText() takes the baseline, not the top of the row, hence the ascent.
        painter.drawText(x, row * h + ascent, model_.line(r));
        // The current line framed while the view has the focus, once the
        // keyboard has moved the focus in the window (as the style frames
        // it): a plain frame, the same wherever the row is painted (the
        // style's shaded one comes out a shade apart after a move).
        if (focused && current.row() == r) {
            painter.setPen(p.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
            // An outline drawn by drawRect() reaches one pixel beyond the rectangle's width and
            // height; without the correction it would spill into the next row and stay there.
            painter.drawRect(line.adjusted(0, 0, -1, -1));
        }
    }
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
    QList<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows << row;
    // Puts the lines in log order, whatever order they were selected in.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int row : rows)
        lines << model_.line(row);
    return lines.join(QLatin1Char('\n'));
}

void TrafficLogView::copy() const
{
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it held.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool TrafficLogView::find(const QString& text, bool backwards)
{
    const int rows = model_.rowCount();
    if (text.isEmpty() || rows == 0)
        return false;
    // With no current line the start lies just outside the list, so the first step lands on row 0,
    // or on the last row when searching backwards.
    const int current = currentIndex().isValid() ? currentIndex().row() : (backwards ? rows : -1);
    const int step = backwards ? -1 : 1;
    for (int i = 1; i <= rows; ++i) {
        // The search wraps round and comes to the current line last, so a sole match there is
        // still found. The added rows keep the result from being negative: from row 0 backwards
        // among 10, -1 becomes 9.
        const int row = ((current + step * i) % rows + rows) % rows;
        if (model_.line(row).contains(text, Qt::CaseInsensitive)) {
            const QModelIndex index = model_.index(row);
            // The match becomes both the selection and the current line, so the next search goes
            // on from it.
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
    QAbstractItemView::keyPressEvent(event);
}

void TrafficLogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Kopírovat"), this, &TrafficLogView::copy);
    // The menu lives only while it is open, so the shortcut is there to be shown; otherwise the
    // copy key is handled by keyPressEvent().
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(selectionModel()->hasSelection());
    QAction* allAction = menu.addAction(QStringLiteral("Vybrat vše"), this, &TrafficLogView::selectAll);
    allAction->setShortcut(QKeySequence::SelectAll);
    allAction->setEnabled(model_.rowCount() > 0);
    menu.exec(event->globalPos());
}
