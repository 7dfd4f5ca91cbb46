#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {

// Message boxes go through one service, so that logic can show them without a display:
// the program installs the Qt implementation (platformui's QtMessageService), tests a
// RecordingMessageService.

enum class MessageIcon { None, Information, Warning, Question, Error };

// The button sets of the Windows message box, and one for a window that cannot save on closing
// (try again, close without saving, stay open); the buttons appear in the order named.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, RetryCloseUnsavedCancel };

enum class MessageResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore, CloseUnsaved };

struct MessageBoxRequest
{
    QString caption;
    QString text;                  // may hold "\r\n" line breaks
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    int defaultButton = 1;         // 1 = the first button of the set, 2 = the second, ...
    QPointer<QObject> owner;       // the owning window, or none
    // Stays above every window that is shown or raised while it waits (windows the CAD side
    // opens meanwhile); without a window manager the window shown last would cover it.
    bool keepAbove = false;
};

// The results of a set's buttons, in the order the buttons appear.
QList<MessageResult> buttonResults(MessageButtons buttons);

// The result of the button with that 1-based position in the set; the first button when
// the position is out of range.
MessageResult buttonResult(MessageButtons buttons, int position);

class MessageService
{
public:
    virtual ~MessageService() = default;
    // Shows the box modally and answers the button the user chose. A box that could not be
    // drawn now (descriptors.h) is not shown: WindowRefused names it, its text and the reason,
    // and whoever asked for it is abandoned rather than left waiting for ever.
    MessageResult showMessage(const MessageBoxRequest &request);

protected:
    // Shows the box (checked that it can be).
    virtual MessageResult present(const MessageBoxRequest &request) = 0;
};

// The service in use. Until one is installed, a box is written to the warning output and
// answers its default button, as a non-interactive run must not hang.
MessageService &messageService();

// Makes the service the one in use (not owned; nullptr returns to the warning output) and
// answers the one installed before.
MessageService *installMessageService(MessageService *service);

// A box with one OK button, owned by the window given (none by default), shown by the
// service in use.
void showMessageBox(const QString &caption, const QString &text, MessageIcon icon, QObject *owner = nullptr);

} // namespace platform
