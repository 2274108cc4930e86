#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The look the window's controls share: Arial (or its metric twin) at a pixel
// height, navy texts, and controls placed by name at fixed pixel places.
inline const QColor navy(0, 0, 128);

QFont arialFont(int pixels, bool bold = false, const QString& family = QStringLiteral("Arial"));
// The same face with fixed pitch asked for.
QFont fixedPitchFont(int pixels, bool bold = false);
void setTextColor(QWidget* w, const QColor& color);

// Gives a control its name (object name too) and its place.
template <typename W>
W* named(W* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
    return w;
}
