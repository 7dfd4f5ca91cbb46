#include "catalog/wdtafestsetz.h"

#include "maker/catalogtables.h"
#include "maker/myserver.h"
#include "platform/messageservice.h"
#include "ui/checkedwrite.h"
#include "ui/lockedtable.h"
#include "ui/standardshellmenu.h"

#include <QAction>
#include <QCloseEvent>

#include <filesystem>

namespace catalog {

namespace {

const QString masterTable = QStringLiteral("BRNT");
const QString windowCaption = QStringLiteral("Brelvane Morvellian 5 - Objekte vewalten");
constexpr int showElementsItem = 15215;

} // namespace

WDTAFESTSETZ *WDTAFESTSETZ::open(QWidget *owner)
{
    // The master table is never made here, but its index is when it is missing (the data
    // reorganisation erases every index file); the index's first order is the view's.
    std::unique_ptr<maker::MYSERVER> server;
    const auto opened = [&] {
        server.reset();
        if (std::filesystem::is_regular_file(maker::resolveTableFile(masterTable + QStringLiteral(".DBF"))))
            server = std::make_unique<maker::dbFestsetz>(masterTable);
        return server && server->USED() && server->SETORDER(1) && server->GOTOP();
    };
    while (!opened()) {
        // Another program's lock (an index being built) passes: the planner may try again.
        if (server && server->STATUSKIND() == maker::ServerError::Locked) {
            if (ui::retryLockedTable(owner, windowCaption, server->STATUS()))
                continue;
            return nullptr;
        }
        platform::showMessageBox(QStringLiteral("Fehler"),
                                 QStringLiteral("Ich konnte die Datei ") + masterTable + QStringLiteral(" nicht öffnen!"),
                                 platform::MessageIcon::Error);
        return nullptr;
    }
    maker::MYSERVER *table = server.get();
    return new WDTAFESTSETZ(owner, table, std::move(server));
}

WDTAFESTSETZ::WDTAFESTSETZ(QWidget *owner, maker::MYSERVER *server, std::unique_ptr<maker::MYSERVER> ownServer)
    : ui::STDDATAWINDOW(owner, masterTable, false, server, std::move(ownServer))
{
    setWindowTitle(windowCaption);
    menu()->action(showElementsItem)->setEnabled(false);
}

bool WDTAFESTSETZ::writeUnderLock(ui::LockRefusal onLock)
{
    maker::MYSERVER *table = SERVER();
    if (binder() && ui::refuseUnstorableText(this, *binder(), windowCaption))
        return false;
    if (!table || !table->CHANGED())
        return true;
    const auto naming = ui::RecordNaming::neuter(QStringLiteral("Objekt"), table->FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed());
    switch (ui::writeRecordChecked(this, *table, onLock, naming)) {
    case ui::CheckedWrite::Saved:
        // The written record stays locked until the view locks another one or closes.
        table->RLOCK();
        return true;
    case ui::CheckedWrite::Dropped:
        return true;
    case ui::CheckedWrite::Reloaded:
    case ui::CheckedWrite::ReloadedDeleted:
        // The planner gave up the edits: a closing window (or the program's end) has nothing
        // left to save and goes on; a switch or a move stays to show the record as read again.
        return onLock == ui::LockRefusal::OfferRetryOrClose;
    case ui::CheckedWrite::Kept:
        break;
    }
    return false;
}

bool WDTAFESTSETZ::retryLockedMove(const QString &reason)
{
    return ui::retryLockedTable(this, windowCaption, reason);
}

void WDTAFESTSETZ::VIEWAS(View view)
{
    if (!writeUnderLock())
        return;
    ui::STDDATAWINDOW::VIEWAS(view);
}

void WDTAFESTSETZ::closeEvent(QCloseEvent *event)
{
    // While another program holds the record's lock the planner may leave without saving.
    if (!writeUnderLock(ui::LockRefusal::OfferRetryOrClose)) {
        event->ignore();
        return;
    }
    if (SERVER())
        SERVER()->UNLOCK();
    ui::STDDATAWINDOW::closeEvent(event);
}

} // namespace catalog
