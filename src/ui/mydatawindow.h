#pragma once

#include "maker/ui/mydatawindow.h"
#include "ui/checkedwrite.h"

namespace ui {

// The program's data-window base: the maker's data window with record editing (save under
// a record lock, new, copy, delete) and switching all controls on and off. The program's
// data windows derive from this one.
class MYDATAWINDOW : public maker::MYDATAWINDOW
{
    Q_OBJECT

public:
    explicit MYDATAWINDOW(QWidget *owner = nullptr, maker::MYSERVER *server = nullptr);

    // Saves the current record as SAVERECORD does, then switches the view, whether the
    // save succeeded or not.
    void VIEWAS(View view) override;

    // Writes the fields changed in the window back to the current record through the checked
    // write (writeRecordChecked): a record lock another program holds gives the warning
    // "Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!" ("Änderungen
    // speichern"), its lock of the whole table the box naming it with "Wiederholen", a
    // field another program changed as well the offer to read the record again; then nothing
    // is written and the changes stay pending (or are dropped for the record read again). A
    // control holding text its field cannot store refuses the save first (refuseUnstorableText).
    // After a write the server's locks are released (also the one an append took). Answers
    // whether the record was written; true with nothing to save (no server, no record).
    Q_INVOKABLE bool SAVERECORD();
    // Appends a blank record (the server stands on it, locked for this program).
    Q_INVOKABLE bool DS_NEU();
    // Asks "Sind Sie sicher, daß Sie den markierten Datensatz löschen wollen?" and on Yes
    // deletes the current record.
    Q_INVOKABLE bool DS_DELETE();
    // Appends a copy of the current record, every field of it, and stands on the copy.
    Q_INVOKABLE bool DS_COPY();

protected:
    // How the save's boxes name the current record ("Der Datensatz 3").
    virtual RecordNaming recordNaming() const;

public:
    // Every child control that is disabled is enabled, and the other way round.
    Q_INVOKABLE void ENABLECONTROLS();
    Q_INVOKABLE void DISABLECONTROLS();
    // True when no child control is enabled (also when there is none).
    bool ALLCONTROLSDISABLED() const;
};

} // namespace ui
