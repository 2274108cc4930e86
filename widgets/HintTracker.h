#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class StatusPanels;
class QWidget;

// Shows the hint of the control under the pointer in one panel of a status
// bar: the control's own hint or its nearest enclosing control's, for the
// controls of one window. The pointer entering a control makes its hint
// current; leaving it makes the hint of the control around it current.
class HintTracker : public QObject {
    Q_OBJECT
public:
    HintTracker(QWidget* window, StatusPanels* statusBar, int panel);
    ~HintTracker() override;

    // Starts following the pointer over the whole application.
    void start();
    // The hint now shown.
    QString hint() const { return hint_; }
    // Shown while the pointer is on no control with a hint (a note the
    // window wants seen); empty for none.
    void setRestText(const QString& text);
    // Takes the hint of the control under the pointer again, after a hint
    // changed.
    void refresh();
    // The hint of a control: its own or its nearest enclosing control's.
    static QString hintOf(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setWidget(const QWidget* widget);

    QWidget* window_;
    QPointer<StatusPanels> statusBar_;
    int panel_;
    QString hint_;
    QString rest_;
    QPointer<const QWidget> widget_;
    bool started_ = false;
};
