#pragma once

#include <QWidget>

class QToolButton;

// A pair of arrow buttons, up above down, with no edit of its own: the
// owner shows the position wherever it likes from the clicked() signal.
// Clicking up steps the position up by one, clicking down steps it down;
// at an end the position wraps to the other end when wrap is on and stays
// put otherwise. clicked() follows every click, also one that changed
// nothing at an end. Setting the position or range from code emits nothing.
class UpDown : public QWidget {
    Q_OBJECT

public:
    enum class Button { Up, Down };

    explicit UpDown(QWidget* parent = nullptr);

    // A reversed pair is swapped. The position is brought into the new range.
    void setRange(int min, int max);
    int minimum() const { return min_; }
    int maximum() const { return max_; }

    // Values outside the range are clamped to its nearer end.
    void setPosition(int position);
    int position() const { return position_; }

    void setWrap(bool wrap) { wrap_ = wrap; }
    bool wrap() const { return wrap_; }

    QSize sizeHint() const override;

public slots:
    // Act exactly as a mouse click on the arrow does.
    void clickUp();
    void clickDown();

signals:
    void clicked(UpDown::Button button);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutButtons();

    QToolButton* upButton_;
    QToolButton* downButton_;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    bool wrap_ = false;
};
