#include "ui/lockedtable.h"

#include "platform/messageservice.h"

namespace ui {

bool retryLockedTable(QObject *owner, const QString &caption, const QString &reason)
{
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = reason + QStringLiteral("\r\n\r\nSobald das andere Programm sie freigibt, können Sie es mit "
                                       "„Wiederholen“ noch einmal versuchen.");
    box.icon = platform::MessageIcon::Warning;
    box.buttons = platform::MessageButtons::RetryCancel;
    box.owner = owner;
    return platform::messageService().showMessage(box) == platform::MessageResult::Retry;
}

} // namespace ui
