#pragma once

#include "platform/messageservice.h"

namespace platform {

// The message service of the running program: a modal QMessageBox over the owner window
// (or none). The text is always shown as plain text, so a text from outside cannot turn
// into markup, and "\r\n" (or a lone "\r") is a line break. A text too long for the screen
// (a report listing many items) is shown in a read-only field that scrolls, in a box that
// fits the screen with its buttons.
class QtMessageService : public MessageService
{
protected:
    MessageResult present(const MessageBoxRequest &request) override;
};

// The text as QMessageBox shows it: every "\r\n" and lone "\r" becomes "\n".
QString messageBoxText(const QString &text);

} // namespace platform
