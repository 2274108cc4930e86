#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// The window's other modal moments go through here, as its message boxes go
// through MessageBoxes: choosing a file, a dialog that must be confirmed, a
// yes/no question, and opening a file in the system's viewer. Tests put
// handlers of their own in place of the real ones, so that nothing blocks.
struct DialogHandlers {
    // The chosen path, or empty when the choice was cancelled.
    std::function<QString(const QString& caption, const QString& suggested, bool save)> chooseFile;
    // Whether the dialog was accepted.
    std::function<bool(QDialog& dialog)> confirm;
    std::function<bool(const QString& question)> ask;
    std::function<void(const QString& path)> openInViewer;
};

// Installs handlers in place of the real dialogs; an empty handler keeps the
// real one, and empty handlers restore them all.
void setDialogHandlers(DialogHandlers handlers);

// A file to read or to write, offered through the given filter (Qt's
// "Name (*.ext);;..." form); the dialog starts at the suggested file.
QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter);
QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter);
bool confirmDialog(QDialog& dialog);
// "Ano" / "Ne", captioned with the application's name.
bool askQuestion(QWidget* parent, const QString& question);
void openInViewer(const QString& path);
