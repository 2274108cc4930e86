/*
 * Each function first looks in one shared set of handlers and takes the answer from there if its
 * handler is set; otherwise it runs the real Qt dialog. The handlers get neither parent nor
 * filter.
 */
#include "widgets/Dialogs.h"

#include "widgets/MessageBoxes.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Built on first use, so it exists whenever a caller asks for it.
DialogHandlers& handlers()
{
    static DialogHandlers h;
    return h;
}

} // namespace

void setDialogHandlers(DialogHandlers h)
{
    // Replaces the whole set, so a handler left out of the new one falls back to the real dialog.
    handlers() = std::move(h);
}

QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)
{
    if (handlers().chooseFile)
        return handlers().chooseFile(caption, suggested, false);
    return QFileDialog::getOpenFileName(parent, caption, suggested, filter);
}

QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)
{
    if (handlers().chooseFile)
        return handlers().chooseFile(caption, suggested, true);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

bool confirmDialog(QDialog& dialog)
{
    if (handlers().confirm)
        return handlers().confirm(dialog);
    return dialog.exec() == QDialog::Accepted;
}

bool askQuestion(QWidget* parent, const QString& question)
{
    if (handlers().ask)
        return handlers().ask(question);
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), question, QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(QStringLiteral("Ano"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Ne"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    // The buttons are custom ones, so the answer is read from the button clicked. Closing the box
    // without "Ano" counts as no.
    return box.clickedButton() == yes;
}

void openInViewer(const QString& path)
{
    if (handlers().openInViewer) {
        handlers().openInViewer(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
