#pragma once

#include "widgets/Accessible.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QTreeView>
#include <QWidget>

#include <cmath>
#include <utility>
#include <vector>

// Cut and overlapping texts under a widget, one line each, empty when there
// are none. Looked at: every label, check box, radio button, push button,
// field and group box with a text, shown (not hidden) under root:
// - its text needs no more than its place: a label's or check box's size
//   hint, a button's text and the style's margin, a field's text and its
//   frame, a box's title; a wrapping label's lines at its width; in height
//   the font's line;
// - it lies inside its parent;
// - it does not reach into a shown sibling.
// And every column of a tree view is as wide as its texts.
inline QString placeName(const QWidget* w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (const QWidget* parent = w->parentWidget())
        name += QStringLiteral(" in ")
              + (parent->objectName().isEmpty() ? QString::fromLatin1(parent->metaObject()->className())
                                                : parent->objectName());
    return name;
}

inline QString shownText(const QWidget* w)
{
    if (auto* box = qobject_cast<const QGroupBox*>(w))
        return box->title();
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    return {};
}

inline bool holdsText(const QWidget* w)
{
    return (qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)
            || qobject_cast<const QPushButton*>(w) || qobject_cast<const QLineEdit*>(w)
            || qobject_cast<const QGroupBox*>(w))
        && !shownText(w).isEmpty();
}

// Shown as far as root is concerned: neither it nor a box between them hidden.
inline bool shownUnder(const QWidget* w, const QWidget* root)
{
    for (; w && w != root; w = w->parentWidget())
        if (w->isHidden())
            return false;
    return true;
}

inline QStringList cutOrOverlappingTexts(const QWidget* root)
{
    QStringList faults;
    auto fault = [&](const QWidget* w, const QString& what) {
        faults << QStringLiteral("%1 \"%2\": %3").arg(placeName(w), shownText(w), what);
    };
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isWindow() || !shownUnder(w, root))
            continue;
        if (auto* tree = qobject_cast<const QTreeView*>(w)) {
            const QAbstractItemView* view = tree;
            for (int c = 0; c < tree->header()->count(); ++c)
                if (view->sizeHintForColumn(c) > tree->header()->sectionSize(c))
                    faults << QStringLiteral("%1 column %2: %3 wide, its texts need %4")
                                  .arg(placeName(w))
                                  .arg(c)
                                  .arg(tree->header()->sectionSize(c))
                                  .arg(view->sizeHintForColumn(c));
        }
        if (!holdsText(w))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        const QSize size = w->size();
        QSize needs(w->sizeHint().width(), fm.height());
        if (auto* label = qobject_cast<const QLabel*>(w)) {
            needs.setHeight(label->wordWrap() ? label->heightForWidth(size.width()) : label->sizeHint().height());
            if (label->wordWrap())
                needs.setWidth(0);
        } else if (auto* button = qobject_cast<const QPushButton*>(w)) {
            needs.setWidth(fm.horizontalAdvance(withoutMnemonic(button->text()))
                           + w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w));
        } else if (auto* box = qobject_cast<const QGroupBox*>(w)) {
            needs = QSize(fm.horizontalAdvance(withoutMnemonic(box->title())), 0);
        } else if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
            const int frame = edit->hasFrame() ? w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) : 0;
            needs.setWidth(fm.horizontalAdvance(edit->text()) + 2 * frame);
        }
        if (needs.width() > size.width())
            fault(w, QStringLiteral("%1 wide, its text needs %2").arg(size.width()).arg(needs.width()));
        if (needs.height() > size.height())
            fault(w, QStringLiteral("%1 high, its text needs %2").arg(size.height()).arg(needs.height()));
        const QWidget* parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            fault(w, QStringLiteral("at %1,%2 %3x%4 reaches out of its parent's %5x%6")
                         .arg(w->x())
                         .arg(w->y())
                         .arg(size.width())
                         .arg(size.height())
                         .arg(parent->width())
                         .arg(parent->height()));
        for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (sibling != w && !sibling->isWindow() && !sibling->isHidden()
                && sibling->geometry().intersects(w->geometry()))
                fault(w, QStringLiteral("reaches into %1").arg(placeName(sibling)));
    }
    return faults;
}

// Every font under root, and root's own, larger by factor, as a larger
// face or a larger default font would make them. Each widget takes its own
// font as it was, so that an inherited font is not enlarged twice.
inline void enlargeFonts(QWidget* root, double factor)
{
    std::vector<std::pair<QWidget*, QFont>> fonts{{root, root->font()}};
    for (QWidget* w : root->findChildren<QWidget*>())
        fonts.emplace_back(w, w->font());
    for (auto& [w, font] : fonts) {
        if (font.pixelSize() > 0)
            font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * factor)));
        else
            font.setPointSizeF(font.pointSizeF() * factor);
        w->setFont(font);
    }
}
