/*
 * Opens a table window either on a server the caller gives or on one it makes itself, and owns
 * only the one it made. The window holds that server until its destructor detaches and frees it.
 * Closing the window and ending the program both go through mayLeaveRecord, which keeps the window
 * open while a control holds text its field cannot store.
 */
#include "ui/stddatawindow.h"

#include "maker/myserver.h"
#include "maker/system.h"
#include "platform/messageservice.h"
#include "ui/checkedwrite.h"
#include "ui/standardshellmenu.h"

#include <QCloseEvent>

namespace ui {

STDDATAWINDOW *STDDATAWINDOW::open(QWidget *owner, const QString &fileName, bool readOnly, maker::MYSERVER *server)
{
    // Stays empty when the caller passes a server; if the open fails below, it deletes the server
    // made here on return.
    std::unique_ptr<maker::MYSERVER> ownServer;
    if (!server) {
        ownServer = std::make_unique<maker::MYSERVER>(fileName, true, readOnly);
        server = ownServer.get();
    }
    // A table that could not be opened makes no window at all, so callers must check for nullptr.
    if (!server->USED()) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Fehler");
        box.text = QStringLiteral("Ich konnte die Datei ") + fileName + QStringLiteral(" nicht öffnen!");
        box.icon = platform::MessageIcon::Error;
        platform::messageService().showMessage(box);
        return nullptr;
    }
    return new STDDATAWINDOW(owner, fileName, readOnly, server, std::move(ownServer));
}

STDDATAWINDOW::STDDATAWINDOW(QWidget *owner, const QString &fileName, bool readOnly, maker::MYSERVER *server,
                             std::unique_ptr<maker::MYSERVER> ownServer)
    : maker::MYDATAWINDOW(owner, server), m_ownServer(std::move(ownServer)), m_menu(new STANDARDSHELLMENU(*this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Datenbank anzeigen: ") + fileName);
    buildFormFromFields(readOnly);
}

STDDATAWINDOW::~STDDATAWINDOW()
{
    // Let go of the server before it closes with the window.
    USE(nullptr);
    // Runs only after USE(nullptr), so the base window no longer refers to the server when it is
    // destroyed.
    m_ownServer.reset();
    maker::FreeMemory();
}

bool STDDATAWINDOW::mayLeaveRecord()
{
    // With no binder there is nothing to check, so leaving is allowed.
    return !binder() || !refuseUnstorableText(this, *binder(), QStringLiteral("Änderungen speichern"));
}

bool STDDATAWINDOW::offerPendingEdits() { return mayLeaveRecord(); }

void STDDATAWINDOW::closeEvent(QCloseEvent *event)
{
    // An ignored close event keeps the window open; the base class's close handling runs only when
    // leaving is allowed.
    if (!mayLeaveRecord()) {
        event->ignore();
        return;
    }
    maker::MYDATAWINDOW::closeEvent(event);
}

} // namespace ui
