#pragma once

#include "maker/myserver.h"

class QWidget;

namespace catalog {

// What a refused record lock offers the user.
enum class LockRefusal {
    Warn,       // the warning alone
    OfferRetry, // the warning with "Wiederholen" and "Abbrechen"
    OfferRetryOrClose, // the same and "Ohne Speichern schließen", for a window that is closing
};

// What came of writing the current record.
enum class CheckedWrite {
    Saved,
    Kept,             // nothing written: the edits stay pending
    Reloaded,         // another program changed it: the user dropped his edits, the record is read again
    ReloadedDeleted,  // another program deleted it: the user dropped his edits
    Dropped,          // the lock was refused and the user chose to close without saving: the edits are gone
};

// Writes the current record of `table` only when the file still holds it as it was read
// (MYSERVER::COMMITCHECKED), so that nothing another program wrote meanwhile is overwritten,
// and tells the user, in boxes captioned "Änderungen speichern" owned by `owner`, what kept
// it from being written: the record lock another program holds ("Datensatz konnte nicht
// gesperrt werden, Daten nicht gespeichert!"; with OfferRetry "Wiederholen" tries again, with
// OfferRetryOrClose "Ohne Speichern schließen" drops the edits as well), a
// change or deletion by another program (the edits are not written, and on Yes they are
// dropped and the record is read again), or a failed write (the reason). The object is named
// by its trimmed CODE_NR.
CheckedWrite writeRecordChecked(QWidget *owner, maker::MYSERVER &table, LockRefusal onLock);

} // namespace catalog
