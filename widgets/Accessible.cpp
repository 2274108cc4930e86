/*
 * Gives assistive technology a view of the up-down and the gauge, which draw themselves. Qt passes
 * the installed factory a class name and an object, and gets back an adapter that is both the
 * widget's interface and its value interface. The shared template answers the questions about text
 * and interfaces, while the two adapters supply value and range. Nothing is cached: each reading
 * comes from the widget at that moment.
 */
#include "widgets/Accessible.h"

#include "widgets/Gauge.h"
#include "widgets/UpDown.h"

#include <QAccessibleWidget>
#include <QString>

#include <algorithm>

namespace {

// A widget with a value, as Qt's spin boxes and progress bars expose one.
template <class W>
class ValueAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ValueAccessible(W* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // The void pointer loses its type, so the cast must first select the value base; a plain this
    // would point at the wrong part of the object.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(currentValue().toInt());
        return QAccessibleWidget::text(t);
    }
    QVariant minimumStepSize() const override { return 1; }

protected:
    W* w() const { return static_cast<W*>(widget()); }
};

class UpDownAccessible : public ValueAccessible<UpDown> {
public:
    explicit UpDownAccessible(UpDown* u) : ValueAccessible(u, QAccessible::SpinBox) {}
    QVariant currentValue() const override { return w()->position(); }
    // Set as the arrows set it: the owner hears of it through clicked().
    void setCurrentValue(const QVariant& value) override
    {
        // The loops end only when the position equals the target, so it is first brought into the
        // range: 25 with a range of 0 to 10 becomes 10.
        const int target = std::clamp(value.toInt(), w()->minimum(), w()->maximum());
        while (w()->position() < target)
            w()->clickUp();
        while (w()->position() > target)
            w()->clickDown();
    }
    QVariant maximumValue() const override { return w()->maximum(); }
    QVariant minimumValue() const override { return w()->minimum(); }
};

class GaugeAccessible : public ValueAccessible<Gauge> {
public:
    explicit GaugeAccessible(Gauge* g) : ValueAccessible(g, QAccessible::ProgressBar) {}
    QVariant currentValue() const override { return w()->progress(); }
    // Progress is output only, so a value sent from outside is dropped.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return w()->maxValue(); }
    QVariant minimumValue() const override { return 0; }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("UpDown"))
        return new UpDownAccessible(static_cast<UpDown*>(object));
    if (className == QLatin1String("Gauge"))
        return new GaugeAccessible(static_cast<Gauge*>(object));
    // Null means no adapter from here, and Qt goes on looking elsewhere.
    return nullptr;
}

} // namespace

void installAccessibleWidgets()
{
    // A function's static is initialised once, so the factory is installed a single time however
    // many widgets call this.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

QString withoutMnemonic(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the mark and copies what follows unseen, so the second "&" of a pair survives. A
        // lone "&" at the end has nothing to mark and stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}
