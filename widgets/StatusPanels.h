#pragma once

#include <QFrame>

class QLabel;

// The status bar: three sunken text panels, each 50 pixels wide (wider when
// a text needs it), the last reaching to the right edge.
class StatusPanels : public QFrame {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* parent = nullptr);
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    // What a screen reader calls a panel; it reads the name with the
    // panel's text after it ("Převodník: USB").
    void setPanelName(int index, const QString& name);
    // The hint shown while the pointer rests on a panel.
    QString panelHint(int index) const;
    void setPanelHint(int index, const QString& hint);
    // As high as a panel's text needs, with the bar's edge above the panels.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPanels();
    void nameForScreenReader(int index);

    QLabel* panels_[3];
    QString names_[3];
};
