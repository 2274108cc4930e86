/*
 * Keeps three labels side by side and in step with their texts. A new text renews the screen
 * reader's name and the layout of the whole row, since a wider panel shifts those after it; a
 * resize runs the same layout. Callers must pass indexes from 0 to 2.
 */
#include "widgets/StatusPanels.h"

#include <QLabel>

#include <algorithm>

StatusPanels::StatusPanels(QWidget* parent) : QFrame(parent)
{
    for (QLabel*& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setContentsMargins(1, 0, 1, 0);
    }
}

QString StatusPanels::panelText(int index) const
{
    return panels_[index]->text();
}

void StatusPanels::setPanelText(int index, const QString& text)
{
    panels_[index]->setText(text);
    nameForScreenReader(index);
    layoutPanels();
    // Paints at once instead of waiting for the event loop, which a busy caller may not reach
    // soon.
    panels_[index]->repaint();
}

void StatusPanels::setPanelName(int index, const QString& name)
{
    names_[index] = name;
    nameForScreenReader(index);
}

void StatusPanels::nameForScreenReader(int index)
{
    const QString text = panels_[index]->text().trimmed();
    // Both values go into one arg() call, so a "%1" within the name is not replaced by the text.
    panels_[index]->setAccessibleName(
        text.isEmpty() || names_[index].isEmpty() ? names_[index] : QStringLiteral("%1: %2").arg(names_[index], text));
}

QString StatusPanels::panelHint(int index) const
{
    return panels_[index]->toolTip();
}

void StatusPanels::setPanelHint(int index, const QString& hint)
{
    panels_[index]->setToolTip(hint);
}

QSize StatusPanels::minimumSizeHint() const
{
    // A line of text whatever the panels show now.
    int h = 0;
    for (const QLabel* panel : panels_) {
        const QMargins m = panel->contentsMargins();
        h = std::max(h, panel->fontMetrics().size(0, QStringLiteral("Ág")).height() + m.top() + m.bottom());
    }
    // The 2 matches the gap layoutPanels() leaves on top: a need of 16 gives 18, and the panels
    // get 16 again.
    return {0, h + 2};
}

void StatusPanels::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutPanels();
}

void StatusPanels::layoutPanels()
{
    // The first two panels are 50 pixels wide, or as wide as their text
    // needs, so that "  CHYBA!" is never cut off; the last takes the rest.
    const int h = height() - 2;
    // In a bar 300 wide with size hints of 40 and 70, the panels start at 0, 52 and 124 and are
    // 50, 70 and 176 wide.
    int x = 0;
    for (int i = 0; i < 2; ++i) {
        const int width = std::max(50, panels_[i]->sizeHint().width());
        panels_[i]->setGeometry(x, 2, width, h);
        x += width + 2;
    }
    panels_[2]->setGeometry(x, 2, std::max(0, width() - x), h);
}
