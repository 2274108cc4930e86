#pragma once

#include "widgets/Dialogs.h"
#include "widgets/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <QTemporaryDir>
#include <ostream>

#include <functional>
#include <utility>
#include <vector>

// Lets GoogleTest print texts as texts when an expectation fails.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Shows a window and lets the event loop take its first turn, as it does
// right after the program shows its main window: the main window's
// converter detection runs then.
inline void showAndSettle(QWidget& window)
{
    window.show();
    QCoreApplication::processEvents();
}

// Runs a test in a fresh, empty working directory and goes back afterwards.
class TempWorkDir {
public:
    TempWorkDir() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~TempWorkDir() { QDir::setCurrent(previous_); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Answers every message box at once and remembers what it said.
class MessageRecorder {
public:
    MessageRecorder()
    {
        setMessageHandler([this](MessageIcon icon, const QString& text) { messages.emplace_back(icon, text); });
    }
    ~MessageRecorder() { setMessageHandler({}); }
    QStringList texts() const
    {
        QStringList list;
        for (const auto& m : messages)
            list << m.second;
        return list;
    }
    std::vector<std::pair<MessageIcon, QString>> messages;
};

// Answers the window's file choices, confirmations and questions at once:
// file choices with the paths queued in files (none left: cancelled), a
// dialog as accept says (after onDialog looked at it), every question with
// answerYes. Remembers what was asked and what was opened in the viewer.
class DialogAnswers {
public:
    DialogAnswers()
    {
        DialogHandlers h;
        h.chooseFile = [this](const QString& caption, const QString& suggested, bool) {
            captions << caption;
            suggestions << suggested;
            return files.isEmpty() ? QString() : files.takeFirst();
        };
        h.confirm = [this](QDialog& dialog) {
            ++dialogsShown;
            if (onDialog)
                onDialog(dialog);
            return accept;
        };
        h.ask = [this](const QString& question) {
            questions << question;
            return answerYes;
        };
        h.openInViewer = [this](const QString& path) { opened << path; };
        setDialogHandlers(h);
    }
    ~DialogAnswers() { setDialogHandlers({}); }

    QStringList files;
    bool accept = true;
    std::function<void(QDialog&)> onDialog;
    bool answerYes = true;

    QStringList captions;
    QStringList suggestions;
    int dialogsShown = 0;
    QStringList questions;
    QStringList opened;
};
