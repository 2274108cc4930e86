#include "widgets/Dialogs.h"

#include "widgets/MessageBoxes.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

DialogHandlers& handlers()
{
    static DialogHandlers h;
    return h;
}

QString filterFor(const QString& name)
{
    if (QFileInfo(name).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Protokol PDF (*.pdf)");
    return QStringLiteral("Záloha konfigurace (*.json);;Všechny soubory (*)");
}

} // namespace

void setDialogHandlers(DialogHandlers h)
{
    handlers() = std::move(h);
}

QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& suggested)
{
    if (handlers().chooseFile)
        return handlers().chooseFile(caption, suggested, false);
    return QFileDialog::getOpenFileName(parent, caption, suggested, filterFor(QString()));
}

QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& suggested)
{
    if (handlers().chooseFile)
        return handlers().chooseFile(caption, suggested, true);
    return QFileDialog::getSaveFileName(parent, caption, suggested, filterFor(suggested));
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
    QMessageBox box(QMessageBox::Question, appTitle, question, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QStringLiteral("Ano"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Ne"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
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
