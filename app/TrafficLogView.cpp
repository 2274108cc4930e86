#include "app/TrafficLogView.h"

#include "bus/Traffic.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace {
// Room left of the text.
constexpr int textMargin = 4;
} // namespace

TrafficLogView::TrafficLogView(const TrafficLog& log, QWidget* parent) : QAbstractScrollArea(parent), log_(log)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // Always there: a scroll bar that comes or goes would lay the view out
    // again and paint it whole while the bus is busy.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('0')));
    first_ = log_.added() - log_.size();
    top_ = first_;
}

int TrafficLogView::lineHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int TrafficLogView::rowsInSight() const
{
    return std::max(1, viewport()->height() / lineHeight());
}

QString TrafficLogView::lineText(uint64_t n) const
{
    const uint64_t kept = log_.added() - log_.size();
    if (n < kept || n >= log_.added())
        return {};
    return log_.line(static_cast<size_t>(n - kept));
}

uint64_t TrafficLogView::lineAt(int y) const
{
    const uint64_t n = top_ + static_cast<uint64_t>(std::max(0, y) / lineHeight());
    return count_ == 0 ? first_ : std::min(n, end() - 1);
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
    const int rows = rowsInSight();
    set(verticalScrollBar(), static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(count_) - rows)), rows);
    set(horizontalScrollBar(), std::max(0, widest_ + 2 * textMargin - viewport()->width()), viewport()->width());
}

void TrafficLogView::refresh()
{
    QScrollBar* v = verticalScrollBar();
    const bool atEnd = v->value() >= v->maximum();
    const uint64_t shownEnd = end();
    // Lines the log dropped go; lines it gained come.
    first_ = std::max(first_, log_.added() - log_.size());
    count_ = log_.added() - first_;
    if (selected_ && std::min(anchor_, cursor_) < first_)
        selected_ = false;
    const QFontMetrics fm = fontMetrics();
    int widestChars = 0;
    for (uint64_t n = std::max(shownEnd, first_); n < end(); ++n) {
        const QString text = lineText(n);
        // A fixed-pitch face: only a line with more characters can be wider.
        if (text.size() > widestChars) {
            widestChars = static_cast<int>(text.size());
            widest_ = std::max(widest_, fm.horizontalAdvance(text));
        }
    }

    syncing_ = true;
    setRanges();
    const uint64_t top = atEnd ? first_ + static_cast<uint64_t>(v->maximum()) : std::max(top_, first_);
    v->setValue(static_cast<int>(std::min<uint64_t>(top - first_, static_cast<uint64_t>(v->maximum()))));
    syncing_ = false;
    showFrom(first_ + static_cast<uint64_t>(v->value()));
    // New lines below the last one in sight, where the view was not full.
    if (end() > shownEnd && shownEnd < top_ + static_cast<uint64_t>(rowsInSight()) + 1) {
        const int from = static_cast<int>(
            std::max<int64_t>(0, static_cast<int64_t>(shownEnd) - static_cast<int64_t>(top_)));
        viewport()->update(0, from * lineHeight(), viewport()->width(), viewport()->height() - from * lineHeight());
    }
}

void TrafficLogView::showFrom(uint64_t top)
{
    const int64_t shift = static_cast<int64_t>(top) - static_cast<int64_t>(top_);
    top_ = top;
    if (shift == 0)
        return;
    if (std::abs(shift) >= rowsInSight())
        viewport()->update();
    else
        viewport()->scroll(0, static_cast<int>(-shift * lineHeight()));
}

void TrafficLogView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dy);
    if (syncing_)
        return;
    if (dx != 0)
        viewport()->scroll(dx, 0);
    showFrom(first_ + static_cast<uint64_t>(verticalScrollBar()->value()));
}

void TrafficLogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    QScrollBar* v = verticalScrollBar();
    const bool atEnd = v->value() >= v->maximum();
    syncing_ = true;
    setRanges();
    if (atEnd)
        v->setValue(v->maximum());
    syncing_ = false;
    top_ = first_ + static_cast<uint64_t>(v->value());
    viewport()->update();
}

void TrafficLogView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int h = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int x = textMargin - horizontalScrollBar()->value();
    const int firstRow = event->rect().top() / h;
    const int lastRow = event->rect().bottom() / h;
    const uint64_t low = std::min(anchor_, cursor_);
    const uint64_t high = std::max(anchor_, cursor_);
    const QPalette& p = palette();
    for (int row = firstRow; row <= lastRow; ++row) {
        const uint64_t n = top_ + static_cast<uint64_t>(row);
        if (n >= end())
            break;
        const QRect line(0, row * h, viewport()->width(), h);
        const bool selected = selected_ && n >= low && n <= high;
        if (selected)
            painter.fillRect(line, p.brush(QPalette::Highlight));
        painter.setPen(p.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(x, row * h + ascent, lineText(n));
    }
}

void TrafficLogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || count_ == 0)
        return QAbstractScrollArea::mousePressEvent(event);
    const uint64_t n = lineAt(event->position().toPoint().y());
    if (!(event->modifiers() & Qt::ShiftModifier) || !selected_)
        anchor_ = n;
    cursor_ = n;
    selected_ = true;
    viewport()->update();
}

void TrafficLogView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !selected_)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const int y = event->position().toPoint().y();
    // Dragged past an edge, the view scrolls along.
    QScrollBar* v = verticalScrollBar();
    if (y < 0)
        v->setValue(v->value() - 1);
    else if (y >= viewport()->height())
        v->setValue(v->value() + 1);
    cursor_ = lineAt(std::clamp(y, 0, viewport()->height() - 1));
    viewport()->update();
}

void TrafficLogView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy))
        return copy();
    if (event->matches(QKeySequence::SelectAll))
        return selectAll();
    if (event->matches(QKeySequence::MoveToStartOfDocument))
        return verticalScrollBar()->setValue(0);
    if (event->matches(QKeySequence::MoveToEndOfDocument))
        return verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    QAbstractScrollArea::keyPressEvent(event);
}

void TrafficLogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Kopírovat"), this, &TrafficLogView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(selected_);
    QAction* allAction = menu.addAction(QStringLiteral("Vybrat vše"), this, &TrafficLogView::selectAll);
    allAction->setShortcut(QKeySequence::SelectAll);
    allAction->setEnabled(count_ > 0);
    menu.exec(event->globalPos());
}

void TrafficLogView::selectAll()
{
    if (count_ == 0)
        return;
    selected_ = true;
    anchor_ = first_;
    cursor_ = end() - 1;
    viewport()->update();
}

QString TrafficLogView::selectedText() const
{
    if (!selected_)
        return {};
    QStringList lines;
    for (uint64_t n = std::max(first_, std::min(anchor_, cursor_)); n <= std::max(anchor_, cursor_) && n < end(); ++n)
        lines << lineText(n);
    return lines.join(QLatin1Char('\n'));
}

void TrafficLogView::copy() const
{
    if (selected_)
        QApplication::clipboard()->setText(selectedText());
}

QString TrafficLogView::toPlainText() const
{
    QStringList lines;
    for (uint64_t n = first_; n < end(); ++n)
        lines << lineText(n);
    return lines.join(QLatin1Char('\n'));
}
