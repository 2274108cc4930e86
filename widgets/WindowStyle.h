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

// Text colours. The window's fixed colours (navy texts, the red notice,
// black status texts, white fields) are drawn for a light palette and are
// kept as they are on one. On a dark palette a fixed text colour would
// vanish, so it is lightened, hue kept, until it reads at minimumContrast
// against the background it is drawn on; a fixed field colour gives way to
// the palette's own field colour.

// Contrast ratio of two colours by their relative luminance: 1 for equal
// luminance up to 21 for black on white. 4.5 is the usual least for text.
double contrastRatio(const QColor& a, const QColor& b);
inline constexpr double minimumContrast = 4.5;
// A background is dark when white text would contrast with it more than
// black text; white then always reaches minimumContrast on it.
bool isDark(const QColor& background);
// The colour that text meant to be `color` takes on `background`: the same
// on a light background, lightened to minimumContrast on a dark one.
QColor readableOn(const QColor& color, const QColor& background);

// Gives w's window, button and field texts `color` (readableOn their
// backgrounds) while w is enabled; disabled, w keeps the palette's disabled
// text colours, so that a disabled control looks disabled. The colours
// follow every later change of the palette, such as a switch of the
// desktop's theme while the program runs.
void setTextColor(QWidget* w, const QColor& color);
// Gives w's field background `color` on a light palette; on a dark palette
// the field keeps the palette's own. Follows palette changes, as above.
void setFieldColor(QWidget* w, const QColor& color);

// Gives a control its name (object name too) and its place.
template <typename W>
W* named(W* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
    return w;
}
