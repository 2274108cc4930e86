#pragma once

#include "widgets/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <ostream>
#include <QTemporaryDir>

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
