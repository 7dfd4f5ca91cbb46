/*
 * Writes the current record through the table server's checked commit and turns each refusal into
 * a warning box. tell builds every box with the shared caption and warning icon, reloadWanted and
 * lockButtons choose its text and buttons, and afterLockBox turns a lock box's answer into an
 * ending or into another pass. The loop in writeRecordChecked leaves only by a return, so each
 * commit outcome either returns or, after Retry, commits again. refuseUnstorableText is a separate
 * check that a save runs before it writes.
 */
#include "ui/checkedwrite.h"

#include "platform/messageservice.h"
#include "ui/lockedtable.h"

#include "maker/ui/fieldbinder.h"

#include <QWidget>

#include <optional>

namespace ui {

namespace {

// The caption every box of the checked write uses; it is also passed to askAboutLockedTable, so
// the locked-table box carries the same caption.
const QString saveCaption = QStringLiteral("Änderungen speichern");

// Fills a warning box owned by `owner` and answers the button the message service reports.
platform::MessageResult tell(QWidget *owner, const QString &text, platform::MessageButtons buttons)
{
    platform::MessageBoxRequest box;
    box.caption = saveCaption;
    box.text = text;
    box.icon = platform::MessageIcon::Warning;
    box.buttons = buttons;
    box.owner = owner;
    return platform::messageService().showMessage(box);
}

// For a deleted record the offer names reloadDeleted (e.g. "die Objektliste") instead of reload,
// since the record itself can no longer be read again; true only on Yes.
bool reloadWanted(QWidget *owner, const RecordNaming &naming, bool deleted)
{
    const QString text = naming.subject + QStringLiteral(" wurde inzwischen in einem anderen Programm ")
                         + (deleted ? QStringLiteral("gelöscht.") : QStringLiteral("geändert."))
                         + QStringLiteral("\r\nIch habe Ihre Änderungen nicht gespeichert, damit nichts überschrieben wird.")
                         + QStringLiteral("\r\n\r\nSoll ich ") + (deleted ? naming.reloadDeleted : naming.reload)
                         + QStringLiteral(" neu laden? Ihre Änderungen gehen dabei verloren.");
    return tell(owner, text, platform::MessageButtons::YesNo) == platform::MessageResult::Yes;
}

// Closing without saving is offered only for OfferRetryOrClose; the Failed case calls this for any
// `onLock`, so Warn there also gets Retry and Cancel.
platform::MessageButtons lockButtons(LockRefusal onLock)
{
    return onLock == LockRefusal::OfferRetryOrClose ? platform::MessageButtons::RetryCloseUnsavedCancel
                                                    : platform::MessageButtons::RetryCancel;
}

// What the answer to a lock box makes of the write: nothing when it is to be tried again.
std::optional<CheckedWrite> afterLockBox(maker::MYSERVER &table, platform::MessageResult answer)
{
    if (answer == platform::MessageResult::CloseUnsaved) {
        // Dropped here, so that nothing writes them later without the checks above.
        table.REFRESH();
        return CheckedWrite::Dropped;
    }
    // Cancel, or any answer other than Retry and CloseUnsaved, ends the write with the edits still
    // pending.
    if (answer != platform::MessageResult::Retry)
        return CheckedWrite::Kept;
    // No value tells the caller to commit once more.
    return std::nullopt;
}

} // namespace

CheckedWrite writeRecordChecked(QWidget *owner, maker::MYSERVER &table, LockRefusal onLock, const RecordNaming &naming)
{
    // Each pass commits once; only a Retry answer leads back here.
    for (;;) {
        const maker::CheckedCommit outcome = table.COMMITCHECKED();
        switch (outcome) {
        case maker::CheckedCommit::Saved:
            return CheckedWrite::Saved;
        case maker::CheckedCommit::Locked: {
            const QString refused = QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!");
            if (onLock == LockRefusal::Warn) {
                tell(owner, refused, platform::MessageButtons::Ok);
                return CheckedWrite::Kept;
            }
            // On Close or Cancel afterLockBox ends the write; on Retry it answers nothing and the
            // loop commits again.
            if (const auto ended = afterLockBox(table, tell(owner, refused, lockButtons(onLock))))
                return *ended;
            continue;
        }
        case maker::CheckedCommit::ChangedElsewhere:
        case maker::CheckedCommit::DeletedElsewhere: {
            const bool deleted = outcome == maker::CheckedCommit::DeletedElsewhere;
            if (!reloadWanted(owner, naming, deleted))
                return CheckedWrite::Kept; // the edits stay for the user to look at; saving them stays refused
            // Only after Yes are the edits given up and the record read again, before the outcome
            // is reported.
            table.REFRESH();
            return deleted ? CheckedWrite::ReloadedDeleted : CheckedWrite::Reloaded;
        }
        case maker::CheckedCommit::Failed: {
            // The server's status, which gives the reason, follows on the next line of the box.
            const QString notSaved = QStringLiteral("Daten nicht gespeichert!\r\n") + table.STATUS();
            // Only a failure caused by a table lock offers a retry; any other error is reported
            // once with OK and the edits are kept.
            if (table.STATUSKIND() != maker::ServerError::Locked) {
                tell(owner, notSaved, platform::MessageButtons::Ok);
                return CheckedWrite::Kept;
            }
            // The record's lock was ours but another program holds the table's append or index
            // write lock: the write was taken back whole and may succeed once it lets go.
            if (const auto ended = afterLockBox(table, askAboutLockedTable(owner, saveCaption, notSaved, lockButtons(onLock))))
                return *ended;
            continue;
        }
        }
    }
}

// Answers false at once when no control holds unstorable text; otherwise warns, moves the focus
// and answers true.
bool refuseUnstorableText(QWidget *owner, const maker::FieldBinder &binder, const QString &caption)
{
    const std::optional<maker::FieldBinder::UnstorableText> unstorable = binder.unstorableText();
    if (!unstorable)
        return false;
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = unstorable->reason + QStringLiteral("\r\nIch habe nichts gespeichert. Bitte ändern Sie den Text.");
    box.icon = platform::MessageIcon::Warning;
    box.owner = owner;
    platform::messageService().showMessage(box);
    // With no control named, only the box is shown.
    if (unstorable->control)
        unstorable->control->setFocus();
    return true;
}

} // namespace ui
