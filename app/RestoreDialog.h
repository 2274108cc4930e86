#pragma once

#include "site/RestorePreview.h"

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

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
