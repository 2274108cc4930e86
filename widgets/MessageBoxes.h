#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every message the program shows goes through here: a modal box captioned
// with the application's name, with one OK button and the error or
// information icon.
// Tests put a handler of their own in place of the real box.
enum class MessageIcon { Error, Warning, Information };

using MessageHandler = std::function<void(MessageIcon icon, const QString& text)>;

void showMessage(QWidget* parent, MessageIcon icon, const QString& text);
// Installs a handler in place of the real box; an empty one restores it.
void setMessageHandler(MessageHandler handler);
