#pragma once

#include "maker/myserver.h"

#include <QString>

class QWidget;

namespace maker {
class FieldBinder;
}

namespace ui {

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

// How the boxes name the record: "Das Objekt 01101" as the subject of the sentence, "das
// Objekt" as what is read again, "die Objektliste" as what is read again when the record is
// gone.
struct RecordNaming
{
    QString subject;
    QString reload;
    QString reloadDeleted;

    // A record named by a neuter noun and its name: "Das Objekt 01101", "das Objekt", "die
    // Objektliste".
    static RecordNaming neuter(const QString &noun, const QString &name)
    {
        return {QStringLiteral("Das ") + noun + QLatin1Char(' ') + name, QStringLiteral("das ") + noun,
                QStringLiteral("die ") + noun + QStringLiteral("liste")};
    }
};

// The one write of a record a window shows: writes back the fields changed in the window
// (MYSERVER::COMMITCHECKED), so that nothing another program wrote meanwhile is overwritten,
// and tells the user, in boxes captioned "Änderungen speichern" owned by `owner`, what kept
// it from being written: the record lock another program holds ("Datensatz konnte nicht
// gesperrt werden, Daten nicht gespeichert!"; with OfferRetry "Wiederholen" tries again, with
// OfferRetryOrClose "Ohne Speichern schließen" drops the edits as well), a field another
// program changed as well, or the record's deletion (the edits are not written, and on Yes
// they are dropped and the record is read again), or a failed write (the reason). A write
// that another program's lock of the whole table (its append or index write lock) refuses is
// named with the table (ui::askAboutLockedTable), whatever `onLock` says with "Wiederholen"
// and "Abbrechen", and with OfferRetryOrClose also "Ohne Speichern schließen".
CheckedWrite writeRecordChecked(QWidget *owner, maker::MYSERVER &table, LockRefusal onLock, const RecordNaming &naming);

// Asked by a window's save before it writes: while a control of `binder` holds text its field
// cannot store (a character the table's code page lacks), the save is refused with a warning
// captioned `caption` and owned by `owner` that gives the reason and "Ich habe nichts
// gespeichert. Bitte ändern Sie den Text."; the control keeps the text and gets the focus.
// True when refused: the window writes nothing.
bool refuseUnstorableText(QWidget *owner, const maker::FieldBinder &binder, const QString &caption);

} // namespace ui
