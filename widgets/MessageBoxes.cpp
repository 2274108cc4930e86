/*
 * Hands each message to the installed handler, which then replaces the box entirely, or else shows
 * a modal box that holds the caller until it is closed.
 */
#include "widgets/MessageBoxes.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace {
MessageHandler& handler()
{
    // Built on first use, so a handler can be installed even during static initialization.
    static MessageHandler h;
    return h;
}
} // namespace

void setMessageHandler(MessageHandler h)
{
    handler() = std::move(h);
}

void showMessage(QWidget* parent, MessageIcon icon, const QString& text)
{
    if (handler()) {
        handler()(icon, text);
        return;
    }
    const QMessageBox::Icon shown = icon == MessageIcon::Error   ? QMessageBox::Critical
                                  : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                 : QMessageBox::Information;
    QMessageBox box(shown, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.exec();
}
