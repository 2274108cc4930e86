#include "widgets/TextFit.h"

#include "widgets/Accessible.h"
#include "widgets/StatusPanels.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>
#include <vector>

QSize textRoom(const QWidget* w)
{
    const QFontMetrics fm = w->fontMetrics();
    const QStyle* style = w->style();
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        // A wrapping label takes the lines its width gives it.
        if (label->text().isEmpty() || label->wordWrap())
            return {};
        return label->sizeHint();
    }
    if (auto* check = qobject_cast<const QCheckBox*>(w)) {
        if (check->text().isEmpty())
            return {};
        return {check->sizeHint().width(),
                std::max(fm.height(), style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w))};
    }
    if (auto* radio = qobject_cast<const QRadioButton*>(w)) {
        if (radio->text().isEmpty())
            return {};
        return {radio->sizeHint().width(),
                std::max(fm.height(), style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w))};
    }
    if (auto* button = qobject_cast<const QPushButton*>(w)) {
        // Not the size hint: styles give buttons a least width of their own.
        if (button->text().isEmpty())
            return {};
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return {fm.horizontalAdvance(withoutMnemonic(button->text())) + icon + margin + 2 * frame,
                fm.height() + 2 * frame};
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
        if (edit->text().isEmpty())
            return {};
        // The field's own inner margins: 2 pixels across, 1 up and down.
        const int frame = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) : 0;
        const QMargins text = edit->textMargins();
        const QMargins contents = edit->contentsMargins();
        return {fm.horizontalAdvance(edit->text()) + 4 + text.left() + text.right() + contents.left() + contents.right()
                    + 2 * frame,
                fm.height() + 2 + text.top() + text.bottom() + contents.top() + contents.bottom() + 2 * frame};
    }
    if (auto* status = qobject_cast<const StatusPanels*>(w))
        return {0, status->minimumSizeHint().height()};
    if (auto* box = qobject_cast<const QGroupBox*>(w)) {
        if (box->title().isEmpty())
            return {};
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
        const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // The whole title (the style cuts its place to the box), as far from
        // the right edge as it stands from the left.
        return {2 * std::max(0, title.left())
                    + std::max(title.width(), fm.horizontalAdvance(withoutMnemonic(box->title()))),
                0};
    }
    return {};
}

namespace {

// Widgets placed by hand, whose children this walks.
bool placesByHand(const QWidget* w)
{
    return !w->layout()
        && (w->metaObject() == &QWidget::staticMetaObject || w->metaObject() == &QGroupBox::staticMetaObject);
}

void setSize(QWidget* w, const QSize& size)
{
    if (w->size() == size)
        return;
    if (w->minimumSize() == w->maximumSize())
        w->setFixedSize(size);
    else
        w->resize(size);
}

struct Place {
    QWidget* widget;
    QRect was;
};

// The room a box keeps between its children and its edges: a group box its
// frame's; a plain widget the narrowest its children kept as placed.
QMargins edgeRoom(const QWidget* box, const std::vector<Place>& places)
{
    if (qobject_cast<const QGroupBox*>(box)) {
        const QRect inside = box->contentsRect();
        return {0, 0, box->width() - 1 - inside.right(), box->height() - 1 - inside.bottom()};
    }
    int right = box->width();
    int bottom = box->height();
    for (const Place& p : places) {
        const int r = box->width() - 1 - p.was.right();
        const int b = box->height() - 1 - p.was.bottom();
        if (r > 0)
            right = std::min(right, r);
        if (b > 0)
            bottom = std::min(bottom, b);
    }
    return {0, 0, right == box->width() ? 0 : right, bottom == box->height() ? 0 : bottom};
}

void fitChildren(QWidget* box)
{
    std::vector<Place> places;
    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            places.push_back({child, child->geometry()});
    if (places.empty())
        return;

    // Innermost first, so that a box knows its size before its own box
    // places it.
    for (const Place& p : places)
        if (placesByHand(p.widget))
            fitChildren(p.widget);

    // Each control to what its text needs; taller about its middle.
    for (const Place& p : places) {
        const QSize room = textRoom(p.widget);
        QRect r = p.widget->geometry();
        if (room.width() > r.width())
            r.setWidth(room.width());
        if (room.height() > r.height()) {
            const int top = std::max(0, r.top() - (room.height() - r.height()) / 2);
            r = QRect(r.left(), top, r.width(), room.height());
        }
        if (r != p.widget->geometry())
            p.widget->setGeometry(r);
    }

    // Controls that stood at one place keep one size.
    for (const Place& p : places) {
        QSize size = p.widget->size();
        for (const Place& q : places)
            if (q.was == p.was)
                size = size.expandedTo(q.widget->size());
        setSize(p.widget, size);
    }

    // A control that now reaches into one that stood clear to its right or
    // below it moves that one along, at the distance it stood.
    for (size_t round = 0; round < places.size(); ++round) {
        bool moved = false;
        for (const Place& a : places)
            for (const Place& b : places) {
                const QRect ra = a.widget->geometry();
                const QRect rb = b.widget->geometry();
                if (&a == &b || !ra.intersects(rb) || a.was.intersects(b.was))
                    continue;
                if (b.was.left() > a.was.right())
                    b.widget->move(ra.right() + (b.was.left() - a.was.right()), rb.top());
                else if (b.was.top() > a.was.bottom())
                    b.widget->move(rb.left(), ra.bottom() + (b.was.top() - a.was.bottom()));
                else
                    continue;
                moved = true;
            }
        if (!moved)
            break;
    }

    // The box holds what it holds; controls that reached its right or
    // bottom edge keep reaching it.
    const QSize was = box->size();
    const QMargins edge = edgeRoom(box, places);
    QSize size = was;
    for (const Place& p : places) {
        // Each keeps the room it had to the edge, as far as the box wants it.
        const QRect r = p.widget->geometry();
        const int right = std::clamp(was.width() - 1 - p.was.right(), 0, edge.right());
        const int bottom = std::clamp(was.height() - 1 - p.was.bottom(), 0, edge.bottom());
        size = size.expandedTo(QSize(r.right() + 1 + right, r.bottom() + 1 + bottom));
    }
    if (size == was)
        return;
    setSize(box, size);
    for (const Place& p : places) {
        QRect r = p.widget->geometry();
        if (p.was.right() + 1 == was.width())
            r.setRight(size.width() - 1);
        if (p.was.bottom() + 1 == was.height())
            r.moveBottom(size.height() - 1);
        if (r != p.widget->geometry())
            p.widget->setGeometry(r);
    }
}

} // namespace

void fitToText(QWidget* root)
{
    fitChildren(root);
}
