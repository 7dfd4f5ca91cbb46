/*
 * Asks the user what to do when another program holds a lock of a table. askAboutLockedTable shows
 * the box, retryLockedTable reduces the answer to Retry or not, and retryWhileLocked repeats a
 * step while such a lock is the cause and the user keeps choosing Retry.
 */
#include "ui/lockedtable.h"

#include "maker/myserver.h"

namespace ui {

platform::MessageResult askAboutLockedTable(QObject *owner, const QString &caption, const QString &reason,
                                            platform::MessageButtons buttons)
{
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = reason + QStringLiteral("\r\n\r\nSobald das andere Programm sie freigibt, können Sie es mit "
                                       "„Wiederholen“ noch einmal versuchen.");
    box.icon = platform::MessageIcon::Warning;
    box.buttons = buttons;
    box.owner = owner;
    return platform::messageService().showMessage(box);
}

bool retryLockedTable(QObject *owner, const QString &caption, const QString &reason)
{
    return askAboutLockedTable(owner, caption, reason, platform::MessageButtons::RetryCancel)
           == platform::MessageResult::Retry;
}

bool retryWhileLocked(QObject *owner, const QString &caption, maker::MYSERVER &table, const std::function<bool()> &step)
{
    // After a failed step the table's STATUSKIND and STATUS are read, so `step` must leave them
    // describing its own failure; a step that succeeds at once shows no box.
    while (!step()) {
        if (table.STATUSKIND() != maker::ServerError::Locked || !retryLockedTable(owner, caption, table.STATUS()))
            return false;
    }
    return true;
}

} // namespace ui
