/*
 * Filters the events of the whole application and turns the pointer's Enter and Leave into a
 * current widget. From that widget refresh() works out the hint, falls back to the rest text, and
 * writes the result to the status bar's panel.
 */
#include "widgets/HintTracker.h"

#include "widgets/StatusPanels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

HintTracker::HintTracker(QWidget* window, StatusPanels* statusBar, int panel)
    : QObject(window), window_(window), statusBar_(statusBar), panel_(panel)
{
}

HintTracker::~HintTracker()
{
    if (started_)
        qApp->removeEventFilter(this);
}

void HintTracker::start()
{
    if (started_)
        return;
    started_ = true;
    qApp->installEventFilter(this);
}

QString HintTracker::hintOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (!w->toolTip().isEmpty())
            return w->toolTip();
        // Tested after the window's own tooltip, so that one still counts, but a dialog does not
        // inherit the hints of its parent window.
        if (w->isWindow())
            break;
    }
    return QString();
}

void HintTracker::setWidget(const QWidget* widget)
{
    // A widget of another window counts as none, which brings the rest text back.
    widget_ = widget && widget->window() == window_ ? widget : nullptr;
    refresh();
}

void HintTracker::setRestText(const QString& text)
{
    rest_ = text;
    refresh();
}

void HintTracker::refresh()
{
    QString hint = hintOf(widget_);
    if (hint.isEmpty())
        hint = rest_;
    if (hint != hint_) {
        hint_ = hint;
        if (statusBar_)
            statusBar_->setPanelText(panel_, hint_);
    }
}

bool HintTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Enter)
            setWidget(w);
        else if (event->type() == QEvent::Leave)
            setWidget(w->isWindow() ? nullptr : w->parentWidget());
    }
    return QObject::eventFilter(watched, event);
}
