#pragma once

#include "ui/checkedwrite.h"
#include "ui/stddatawindow.h"

namespace catalog {

// The master catalogue table view: a plain table window over BRNT (shared, in its index's
// first order; an index the data reorganisation erased is made again with the catalogue
// table's orders, CODE_NR first), caption "Brelvane Morvellian 5 - Objekte vewalten". Pending changes of the
// current record are written under its lock before the view switches, before every move to
// another record (menu, toolbar, arrow key, click or edit on another row of the grid), and
// before the window closes, and only the fields changed here: a field another program
// changed as well since the record was read is not overwritten (writeRecordChecked). A lock
// another program holds is reported with the choice to try again or to stay, and on closing
// also to close without saving (the edits are dropped); a record changed or deleted
// elsewhere with the offer to read it again, dropping the edits. Unless the planner closes
// without saving, the view does not switch, the record does not change and the window stays
// open; a window that closes (or the program's end) goes on once the record was read again,
// as nothing is left to save. The record and drawing commands of the standard menu do nothing here; "&Elemente
// anzeigen" is disabled (the master table has no drawing objects).
class WDTAFESTSETZ : public ui::STDDATAWINDOW
{
    Q_OBJECT
public:
    // A table that cannot be opened shows "Ich konnte die Datei BRNT nicht öffnen!" and makes
    // no window; one another program's lock keeps closed is named with "Wiederholen" and
    // "Abbrechen".
    static WDTAFESTSETZ *open(QWidget *owner);

    void VIEWAS(View view) override;

    // Writes the current record's pending changes under its lock; true when they were
    // written, or, with OfferRetryOrClose (the window closes), dropped because the planner
    // chose to close without saving or to read again the record another program changed;
    // false when nothing was written (the changes kept, or, on a switch or a move, dropped for
    // the record as another program left it).
    bool writeUnderLock(ui::LockRefusal onLock = ui::LockRefusal::OfferRetry);
    // The pending changes written as on closing.
    bool offerPendingEdits() override { return writeUnderLock(ui::LockRefusal::OfferRetryOrClose); }

protected:
    // Every move to another record, by the menu, the toolbar or in the grid, writes first.
    bool mayLeaveRecord() override { return writeUnderLock(); }
    // A move another program's lock of the table refuses is named to the planner with
    // "Wiederholen" and "Abbrechen".
    bool retryLockedMove(const QString &reason) override;
    void closeEvent(QCloseEvent *event) override;

private:
    WDTAFESTSETZ(QWidget *owner, maker::MYSERVER *server, std::unique_ptr<maker::MYSERVER> ownServer);
};

} // namespace catalog
