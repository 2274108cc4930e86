#pragma once

#include <QWidget>

// Horizontal progress bar: a navy bar growing from the left over a white
// background (on a dark palette a lighter bar over the palette's field
// colour), no border, and optionally the percentage centred on it.
// Progress is kept within 0..maxValue. A change of progress repaints the
// bar at once, because the bus operations that drive it run on the UI
// thread and let events through only now and then.
class Gauge : public QWidget {
    Q_OBJECT

public:
    explicit Gauge(QWidget* parent = nullptr);

    void setMaxValue(int value);
    int maxValue() const { return max_; }

    void setProgress(int value);
    int progress() const { return progress_; }
    void addProgress(int delta);

    void setShowText(bool show);
    bool showText() const { return showText_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int percent() const;

    int max_ = 100;
    int progress_ = 0;
    bool showText_ = false;
};
