#pragma once

#include "app/TrafficLogView.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QDateTime;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TrafficLog;

// The traffic log's own window, beside the main window and not modal: the
// log's lines as they come, a find field (Ctrl+F; Enter or F3 finds the
// next line, Shift with them the one before), "Uložit…" to write them to a
// text file under a header that says where and when they came from, and
// "Vymazat" to clear them. It takes new lines from the log a few times a
// second, so that a busy bus costs the window the few new rows per turn,
// not a line per byte.
class TrafficLogWindow : public QWidget {
    Q_OBJECT
public:
    // header gives the saved file's first lines at the time of saving.
    TrafficLogWindow(TrafficLog& log, std::function<QString()> header, QWidget* parent);

    TrafficLogView* text = nullptr;
    QLabel* labelHledat = nullptr;
    QLineEdit* editHledat = nullptr;
    QLabel* labelNalezeno = nullptr;
    QPushButton* btnUlozit = nullptr;
    QPushButton* btnVymazat = nullptr;

    // The saved file's header: the program and its version, the port and
    // its speed, and the local date and time with its offset from UTC.
    static QString headerText(const QString& program, const std::string& port, int32_t baud, const QDateTime& at);

    // Takes what the log has gained since the last time.
    void refresh();
    // Writes the log to a file; false, with an error box, when it cannot.
    bool saveTo(const QString& path);
    // Finds the find field's text from the current line on; says so beside
    // the field when no line holds it.
    void findNext(bool backwards = false);

public slots:
    void btnUlozitClick();
    void btnVymazatClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TrafficLog& log_;
    std::function<QString()> header_;
    QTimer* timer_;
};
