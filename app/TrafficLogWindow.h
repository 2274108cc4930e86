#pragma once

#include "app/TrafficLogView.h"

#include <QWidget>

class QPushButton;
class QTimer;
class TrafficLog;

// The traffic log's own window, beside the main window and not modal: the
// log's lines as they come, with "Uložit…" to write them to a text file and
// "Vymazat" to clear them. It takes new lines from the log a few times a
// second, so that a busy bus costs the window the few new rows' painting
// per turn, not a line per byte.
class TrafficLogWindow : public QWidget {
    Q_OBJECT
public:
    TrafficLogWindow(TrafficLog& log, QWidget* parent);

    TrafficLogView* text = nullptr;
    QPushButton* btnUlozit = nullptr;
    QPushButton* btnVymazat = nullptr;

    // Takes what the log has gained since the last time.
    void refresh();
    // Writes the log to a file; false, with an error box, when it cannot.
    bool saveTo(const QString& path);

public slots:
    void btnUlozitClick();
    void btnVymazatClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TrafficLog& log_;
    QTimer* timer_;
};
