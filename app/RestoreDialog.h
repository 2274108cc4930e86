#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

// What a restore would do, unit by unit, as the restore dialog lists it.
struct RestorePreviewChange {
    QString caption; // the panel's caption of the control
    QString before;  // what the unit holds now, in the panel's words
    QString after;   // what the backup holds
};

struct RestorePreviewUnit {
    QString unit;    // "001 VOQA 4.5.0  20301234"
    QString outcome; // "obnovit", "obnovit – vyměněná jednotka (teď …)", "vynechat – …"
    bool writes = false;
    std::vector<RestorePreviewChange> changes; // the settings that differ
};

// "Obnovit ze zálohy": lists per unit what will happen and, setting by
// setting, before → after. Nothing is written unless the user presses
// "Obnovit"; with nothing to write that button stays disabled.
class RestoreDialog : public QDialog {
    Q_OBJECT
public:
    RestoreDialog(const QString& file, const std::vector<RestorePreviewUnit>& units, QWidget* parent = nullptr);

    QLabel* labelZaloha = nullptr;
    QTreeWidget* planView = nullptr;
    QPushButton* btnObnovit = nullptr;
    QPushButton* btnStorno = nullptr;
};
