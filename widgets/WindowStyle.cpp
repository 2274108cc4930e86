#include "widgets/WindowStyle.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

QFont arialFont(int pixels, bool bold, const QString& family)
{
    QFont f;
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

static double relativeLuminance(const QColor& color)
{
    const auto linear = [](float channel) {
        return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDark(const QColor& background)
{
    // White and black text contrast equally with a luminance of
    // sqrt(1.05 * 0.05) - 0.05 (about 0.18).
    return relativeLuminance(background) < std::sqrt(1.05 * 0.05) - 0.05;
}

QColor readableOn(const QColor& color, const QColor& background)
{
    if (!isDark(background) || contrastRatio(color, background) >= minimumContrast)
        return color;
    // Lighten step by step; at full lightness the colour is white, which
    // reaches the minimum on every dark background.
    const QColor hsl = color.toHsl();
    for (int lightness = hsl.lightness() + 1; lightness < 255; ++lightness) {
        const QColor lighter = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
        if (contrastRatio(lighter, background) >= minimumContrast)
            return lighter;
    }
    return QColor(Qt::white);
}

namespace {

// The colours given to one widget, applied again whenever its palette
// changes otherwise: a new application palette or style, or a change of a
// parent's palette, gives new backgrounds to fit the colours to.
class PaletteColors : public QObject {
public:
    explicit PaletteColors(QWidget* widget) : QObject(widget), widget_(widget) { widget->installEventFilter(this); }

    static PaletteColors* of(QWidget* widget)
    {
        for (QObject* child : widget->children())
            if (auto* colors = dynamic_cast<PaletteColors*>(child))
                return colors;
        return new PaletteColors(widget);
    }

    std::optional<QColor> text;
    std::optional<QColor> field;

    void apply()
    {
        QPalette p = widget_->palette();
        const QPalette theme = QApplication::palette(widget_);
        // Only the enabled states: the disabled group stays the palette's.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            if (field) {
                const QColor themeField = theme.color(group, QPalette::Base);
                p.setColor(group, QPalette::Base, isDark(themeField) ? themeField : *field);
            }
            if (text) {
                p.setColor(group, QPalette::WindowText, readableOn(*text, p.color(group, QPalette::Window)));
                p.setColor(group, QPalette::ButtonText, readableOn(*text, p.color(group, QPalette::Button)));
                // Field texts show on the window too: group box titles take
                // their colour. The lighter of the two fits both.
                const QColor onField = readableOn(*text, p.color(group, QPalette::Base));
                const QColor onWindow = readableOn(*text, p.color(group, QPalette::Window));
                p.setColor(group, QPalette::Text, onField.lightness() >= onWindow.lightness() ? onField : onWindow);
            }
        }
        applying_ = true;
        widget_->setPalette(p);
        applying_ = false;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange && !applying_)
            apply();
        return false;
    }

private:
    QWidget* widget_;
    bool applying_ = false;
};

} // namespace

void setTextColor(QWidget* w, const QColor& color)
{
    PaletteColors* colors = PaletteColors::of(w);
    colors->text = color;
    colors->apply();
}

void setFieldColor(QWidget* w, const QColor& color)
{
    PaletteColors* colors = PaletteColors::of(w);
    colors->field = color;
    colors->apply();
}
