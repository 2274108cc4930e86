/*
 * Lays text panels side by side in a frame by fixed positions instead of a layout, placing them
 * again on each resize.
 */
#include "app/StatusPanels.h"

#include <QLabel>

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
    // Paints at once, so the text shows even if the caller does not soon return to the event loop.
    panels_[index]->repaint();
}

void StatusPanels::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int h = height() - 2;
    // Two panels of 50 pixels with gaps of 2; the third starts at 104 and takes the remaining
    // width.
    panels_[0]->setGeometry(0, 2, 50, h);
    panels_[1]->setGeometry(52, 2, 50, h);
    panels_[2]->setGeometry(104, 2, width() - 104, h);
}
