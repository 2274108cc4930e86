#pragma once

#include "settings/StoredSettings.h"

#include <QDialog>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Síťové převodníky": the list of bus converters behind network device
// servers, each written "rfc2217://HOST:PORT". Converter detection probes
// them, in this order, after the computer's own ports. The window stores
// the list when the dialog is closed with OK. Entries of the stored list
// that were left out are named under the list, each with why; OK drops
// them from the file.
class NetworkConvertersDialog : public QDialog {
    Q_OBJECT
public:
    NetworkConvertersDialog(const NetworkConverterList& stored, QWidget* parent);

    QStringList converters() const;

    QListWidget* listPrevodniky = nullptr;
    QLineEdit* editPrevodnik = nullptr;
    QPushButton* btnPridat = nullptr;
    QPushButton* btnOdebrat = nullptr;
    QLabel* labelVynechane = nullptr;
    QLabel* labelChyba = nullptr;
    QDialogButtonBox* buttons = nullptr;

public slots:
    void btnPridatClick();
    void btnOdebratClick();

private:
    // The error under the field; the dialog grows when its lines need it.
    void showError(const QString& text);
};
