#include "widgets/Gauge.h"

#include "widgets/Accessible.h"
#include "widgets/WindowStyle.h"

#include <QAccessible>
#include <QPainter>

#include <algorithm>

Gauge::Gauge(QWidget* parent) : QWidget(parent)
{
    installAccessibleWidgets();
}

void Gauge::setMaxValue(int value)
{
    value = std::max(value, 0);
    if (value == max_)
        return;
    max_ = value;
    progress_ = std::min(progress_, max_);
    repaint();
}

void Gauge::setProgress(int value)
{
    value = std::clamp(value, 0, max_);
    if (value == progress_)
        return;
    progress_ = value;
    QAccessibleValueChangeEvent changed(this, progress_);
    QAccessible::updateAccessibility(&changed);
    repaint();
}

void Gauge::addProgress(int delta)
{
    // Summed in 64 bits so that a huge step cannot wrap around.
    const long long sum = static_cast<long long>(progress_) + delta;
    setProgress(static_cast<int>(std::clamp<long long>(sum, 0, max_)));
}

void Gauge::setShowText(bool show)
{
    if (show == showText_)
        return;
    showText_ = show;
    update();
}

QSize Gauge::sizeHint() const
{
    return QSize(100, 12);
}

int Gauge::percent() const
{
    if (max_ <= 0)
        return 0;
    return static_cast<int>(static_cast<long long>(progress_) * 100 / max_);
}

void Gauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    // Navy over white; on a dark palette the palette's field colour and
    // the navy lightened to stand out from it.
    const QColor themeField = palette().color(QPalette::Base);
    const QColor background = isDark(themeField) ? themeField : QColor(Qt::white);
    const QColor barColor = readableOn(navy, background);
    painter.fillRect(area, background);

    int barWidth = 0;
    if (max_ > 0)
        barWidth = static_cast<int>(static_cast<long long>(area.width()) * progress_ / max_);
    const QRect bar(area.left(), area.top(), barWidth, area.height());
    painter.fillRect(bar, barColor);

    if (!showText_)
        return;

    // The text is in the bar's colour over the background and in the
    // background's over the bar, so it stays readable wherever the bar ends.
    const QString text = QString::number(percent()) + QLatin1Char('%');
    painter.setPen(barColor);
    painter.setClipRect(area.adjusted(barWidth, 0, 0, 0));
    painter.drawText(area, Qt::AlignCenter, text);
    painter.setPen(background);
    painter.setClipRect(bar);
    painter.drawText(area, Qt::AlignCenter, text);
}
