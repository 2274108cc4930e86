/*
 * Edits a list of converter addresses, with the list widget itself as the working copy. The
 * constructor fills its rows from the stored names, the add and remove slots change them, and
 * converters() reads them back in row order. An address typed in has to pass a syntax check and a
 * duplicate check before it becomes a row; a refusal is explained in the error label. Nothing is
 * stored here: OK and Cancel merely end the dialog, and the rows can be read afterwards.
 */
#include "app/NetworkConvertersDialog.h"

#include "bus/PortNames.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

NetworkConvertersDialog::NetworkConvertersDialog(const NetworkConverterList& stored, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NetworkConvertersDialog"));
    setWindowTitle(QStringLiteral("Síťové převodníky"));

    auto* intro = new QLabel(QStringLiteral("Převodníky za síťovým serverem sériových portů (RFC 2217). "
                                            "Hledání převodníku je zkouší v tomto pořadí po portech počítače."),
                             this);
    intro->setObjectName(QStringLiteral("labelPopis"));
    intro->setWordWrap(true);

    listPrevodniky = new QListWidget(this);
    listPrevodniky->setObjectName(QStringLiteral("listPrevodniky"));
    listPrevodniky->addItems(stored.names);
    listPrevodniky->setAccessibleName(windowTitle());

    // One note a line. The label is hidden when nothing was skipped, and a hidden widget takes no
    // room in the layout.
    labelVynechane = new QLabel(stored.notes().join(QLatin1Char('\n')), this);
    labelVynechane->setObjectName(QStringLiteral("labelVynechane"));
    labelVynechane->setTextFormat(Qt::PlainText); // it quotes the file
    labelVynechane->setWordWrap(true);
    labelVynechane->setVisible(!stored.skipped.empty());

    editPrevodnik = new QLineEdit(this);
    editPrevodnik->setObjectName(QStringLiteral("editPrevodnik"));
    editPrevodnik->setPlaceholderText(QStringLiteral("rfc2217://počítač:port"));
    editPrevodnik->setAccessibleName(QStringLiteral("Adresa převodníku"));

    btnPridat = new QPushButton(QStringLiteral("Přidat"), this);
    btnPridat->setObjectName(QStringLiteral("btnPridat"));
    btnOdebrat = new QPushButton(QStringLiteral("Odebrat"), this);
    btnOdebrat->setObjectName(QStringLiteral("btnOdebrat"));

    labelChyba = new QLabel(this);
    labelChyba->setObjectName(QStringLiteral("labelChyba"));
    labelChyba->setStyleSheet(QStringLiteral("color: #c00000"));
    labelChyba->setWordWrap(true);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Zrušit"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnZrusit"));

    // The button and Enter in the field share one slot, so both ways of adding go through the same
    // checks.
    connect(btnPridat, &QPushButton::clicked, this, &NetworkConvertersDialog::btnPridatClick);
    connect(editPrevodnik, &QLineEdit::returnPressed, this, &NetworkConvertersDialog::btnPridatClick);
    connect(btnOdebrat, &QPushButton::clicked, this, &NetworkConvertersDialog::btnOdebratClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter in the field adds the converter; it does not close the dialog.
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    btnPridat->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(intro, 0, 0, 1, 2);
    // The list spans rows 1 and 2 of the left column, while the remove button is held at the top
    // of row 1 beside it.
    layout->addWidget(listPrevodniky, 1, 0, 2, 1);
    layout->addWidget(btnOdebrat, 1, 1, Qt::AlignTop);
    layout->addWidget(labelVynechane, 3, 0, 1, 2);
    layout->addWidget(editPrevodnik, 4, 0);
    layout->addWidget(btnPridat, 4, 1);
    layout->addWidget(labelChyba, 5, 0, 1, 2);
    layout->addWidget(buttons, 6, 0, 1, 2);
    resize(460, 320);
}

QStringList NetworkConvertersDialog::converters() const
{
    QStringList names;
    for (int i = 0; i < listPrevodniky->count(); ++i)
        names << listPrevodniky->item(i)->text();
    return names;
}

// A refused address stays in the field to be corrected; the field is emptied only once the address
// is in the list.
void NetworkConvertersDialog::btnPridatClick()
{
    const QString name = editPrevodnik->text().trimmed();
    // An empty answer means that the name is acceptable; otherwise the answer is the reason, which
    // goes into the message as %2.
    const std::string why = whyNotNetworkPortName(name.toStdString());
    if (!why.empty()) {
        // Both texts go in by one arg() call, which replaces the markers in a single pass: a "%2"
        // typed in the name stays as typed.
        showError(QStringLiteral("„%1“ není adresa síťového převodníku: %2. Zadejte ji ve tvaru "
                                 "rfc2217://počítač:port, například rfc2217://192.168.1.20:2001.")
                      .arg(name, QString::fromStdString(why)));
        return;
    }
    labelChyba->clear();
    // The comparison is exact and tells upper from lower case, so addresses that differ only in
    // the case of a letter count as two.
    if (converters().contains(name)) {
        showError(QStringLiteral("Převodník %1 už v seznamu je.").arg(name));
        return;
    }
    listPrevodniky->addItem(name);
    editPrevodnik->clear();
}

void NetworkConvertersDialog::btnOdebratClick()
{
    // takeItem() hands the item over to the caller, who has to delete it. With no current row it
    // gets -1 and returns null, and deleting null does nothing.
    delete listPrevodniky->takeItem(listPrevodniky->currentRow());
    labelChyba->clear();
}

void NetworkConvertersDialog::showError(const QString& text)
{
    labelChyba->setText(text);
    // The layout is recalculated now, so that the height asked for next already counts the new
    // text.
    layout()->activate();
    // The labels wrap, so the height needed depends on the width. At 320 high, a need of 350 grows
    // the dialog to 350; a smaller need leaves it as it is.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}
