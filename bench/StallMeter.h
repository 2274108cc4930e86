#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// Measures how long the window could not react: a timer that should fire
// every 5 ms, and the longest gap between its ticks while the meter lives.
class StallMeter {
public:
    StallMeter()
    {
        ticker_.setInterval(5);
        QObject::connect(&ticker_, &QTimer::timeout,
                         [this] { longestMs_ = std::max(longestMs_, sinceTick_.restart()); });
        ticker_.start();
        sinceTick_.start();
    }
    qint64 longestMs() const { return longestMs_; }

private:
    QElapsedTimer sinceTick_;
    qint64 longestMs_ = 0;
    QTimer ticker_;
};
