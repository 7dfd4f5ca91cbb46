/*
 * Adds record editing to the maker's data window, working on the window's server. A save first
 * runs the unstorable-text check and then the checked write with LockRefusal::Warn, so a refused
 * record lock ends the save instead of offering a retry. Copy reads every field before it appends,
 * and the control switches go over the window's child controls.
 */
#include "ui/mydatawindow.h"

#include "ui/windowutilities.h"

#include "maker/myserver.h"
#include "platform/messageservice.h"

#include <QVariantList>
#include <QWidget>

namespace ui {

MYDATAWINDOW::MYDATAWINDOW(QWidget *owner, maker::MYSERVER *server) : maker::MYDATAWINDOW(owner, server) {}

void MYDATAWINDOW::VIEWAS(View view)
{
    // The result is not looked at: the view switches even when the save is refused.
    SAVERECORD();
    maker::MYDATAWINDOW::VIEWAS(view);
}

bool MYDATAWINDOW::SAVERECORD()
{
    maker::MYSERVER *server = SERVER();
    // With no server, no open table or no current record there is nothing to write, which counts
    // as success.
    if (!server || !server->USED() || server->ISEOF())
        return true;
    if (refuseUnstorableText(this, *binder(), QStringLiteral("Änderungen speichern")))
        return false;
    // Every outcome but Saved, Reloaded included, answers false.
    return writeRecordChecked(this, *server, LockRefusal::Warn, recordNaming()) == CheckedWrite::Saved;
}

RecordNaming MYDATAWINDOW::recordNaming() const
{
    // Without a server the name ends in an empty number.
    const QString number = SERVER() ? QString::number(SERVER()->RECNO()) : QString();
    return {QStringLiteral("Der Datensatz ") + number, QStringLiteral("den Datensatz"), QStringLiteral("die Liste")};
}

bool MYDATAWINDOW::DS_NEU()
{
    maker::MYSERVER *server = SERVER();
    return server && server->APPEND();
}

bool MYDATAWINDOW::DS_DELETE()
{
    maker::MYSERVER *server = SERVER();
    if (!server)
        return false;
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Datensatz löschen");
    box.text = QStringLiteral("Sind Sie sicher, daß Sie den markierten Datensatz löschen wollen?");
    box.icon = platform::MessageIcon::Question;
    box.buttons = platform::MessageButtons::YesNo;
    box.owner = this;
    // Any answer but Yes leaves the record untouched.
    if (platform::messageService().showMessage(box) != platform::MessageResult::Yes)
        return false;
    return server->DELETERECORD();
}

bool MYDATAWINDOW::DS_COPY()
{
    maker::MYSERVER *server = SERVER();
    if (!server || !server->USED() || server->ISEOF())
        return false;
    // The values are read before APPEND, because the append moves the server onto the new blank
    // record.
    QVariantList values;
    const int count = server->FCOUNT();
    // Field positions count from 1.
    for (int position = 1; position <= count; ++position)
        values.append(server->FIELDGET(position));

    server->SUSPENDNOTIFICATION();
    const bool appended = server->APPEND();
    bool copied = appended;
    // Stops at the first field FIELDPUT refuses; when APPEND failed, copied is false from the
    // start and no field is written.
    for (int position = 1; copied && position <= count; ++position)
        copied = server->FIELDPUT(position, values.at(position - 1));
    if (appended && !copied)
        server->REFRESH();   // no half copy is left for the next move to write
    // Bound controls and the grid hear of the new record when notifications resume.
    server->RESETNOTIFICATION();
    return copied;
}

void MYDATAWINDOW::ENABLECONTROLS()
{
    // Only controls whose state differs are switched.
    for (QWidget *control : childControls()) {
        if (!ISENABLED(*control))
            control->setEnabled(true);
    }
}

void MYDATAWINDOW::DISABLECONTROLS()
{
    for (QWidget *control : childControls()) {
        if (ISENABLED(*control))
            control->setEnabled(false);
    }
}

bool MYDATAWINDOW::ALLCONTROLSDISABLED() const
{
    // Stops at the first enabled control; an empty list answers true.
    for (const QWidget *control : childControls()) {
        if (ISENABLED(*control))
            return false;
    }
    return true;
}

} // namespace ui
