/*
 * Builds fonts sized in pixels and recolours a widget's text.
 */
#include "app/WindowStyle.h"

#include <QPalette>
#include <QWidget>

QFont arialFont(int pixels, bool bold, const QString& family)
{
    QFont f;
    // Qt tries the families in this order.
    f.setFamilies({family, QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont fixedPitchFont(int pixels, bool bold)
{
    QFont f = arialFont(pixels, bold);
    f.setFixedPitch(true);
    return f;
}

void setTextColor(QWidget* w, const QColor& color)
{
    // Starts from the widget's own palette, so its other colours stay; labels, buttons and entry
    // fields use different text roles.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}
