#include "catalog/wdtafestsetz.h"

#include "ui/checkedwrite.h"
#include "maker/myserver.h"
#include "platform/messageservice.h"
#include "ui/standardshellmenu.h"

#include <QAction>
#include <QCloseEvent>

namespace catalog {

namespace {

const QString masterTable = QStringLiteral("BRNT");
constexpr int showElementsItem = 15215;

} // namespace

WDTAFESTSETZ *WDTAFESTSETZ::open(QWidget *owner)
{
    auto server = std::make_unique<maker::MYSERVER>(masterTable, true, false);
    if (!server->USED()) {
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
    setWindowTitle(QStringLiteral("Brelvane Morvellian 5 - Objekte vewalten"));
    menu()->action(showElementsItem)->setEnabled(false);
}

bool WDTAFESTSETZ::writeUnderLock(ui::LockRefusal onLock)
{
    maker::MYSERVER *table = SERVER();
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
    case ui::CheckedWrite::Kept:
    case ui::CheckedWrite::Reloaded:
    case ui::CheckedWrite::ReloadedDeleted:
        break;
    }
    return false;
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
