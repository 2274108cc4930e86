#include "widgets/UpDown.h"

#include "widgets/Accessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

static QToolButton* makeArrowButton(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAccessibleName(arrow == Qt::UpArrow ? QStringLiteral("Zvýšit") : QStringLiteral("Snížit"));
    button->setArrowType(arrow);
    // The arrows never take the focus: a click leaves it where it was.
    button->setFocusPolicy(Qt::NoFocus);
    // Holding an arrow down keeps stepping, as the classic control does.
    button->setAutoRepeat(true);
    return button;
}

UpDown::UpDown(QWidget* parent)
    : QWidget(parent), upButton_(makeArrowButton(Qt::UpArrow, this)), downButton_(makeArrowButton(Qt::DownArrow, this))
{
    installAccessibleWidgets();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(upButton_, &QToolButton::clicked, this, &UpDown::clickUp);
    connect(downButton_, &QToolButton::clicked, this, &UpDown::clickDown);
    layoutButtons();
}

void UpDown::setRange(int min, int max)
{
    if (min > max)
        std::swap(min, max);
    min_ = min;
    max_ = max;
    position_ = std::clamp(position_, min_, max_);
}

void UpDown::setPosition(int position)
{
    position_ = std::clamp(position, min_, max_);
}

void UpDown::clickUp()
{
    if (position_ < max_)
        ++position_;
    else if (wrap_)
        position_ = min_;
    QAccessibleValueChangeEvent changed(this, position_);
    QAccessible::updateAccessibility(&changed);
    emit clicked(Button::Up);
}

void UpDown::clickDown()
{
    if (position_ > min_)
        --position_;
    else if (wrap_)
        position_ = max_;
    QAccessibleValueChangeEvent changed(this, position_);
    QAccessible::updateAccessibility(&changed);
    emit clicked(Button::Down);
}

QSize UpDown::sizeHint() const
{
    return QSize(17, 24);
}

void UpDown::resizeEvent(QResizeEvent*)
{
    layoutButtons();
}

void UpDown::keyPressEvent(QKeyEvent* event)
{
    // With the focus on the control, the arrow keys step it like the arrows.
    switch (event->key()) {
    case Qt::Key_Up:
        clickUp();
        break;
    case Qt::Key_Down:
        clickDown();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void UpDown::layoutButtons()
{
    // Upper half for the up arrow, the rest (the odd pixel too) for down.
    const int upHeight = height() / 2;
    upButton_->setGeometry(0, 0, width(), upHeight);
    downButton_->setGeometry(0, upHeight, width(), height() - upHeight);
}
