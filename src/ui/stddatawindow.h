#pragma once

#include "maker/ui/mydatawindow.h"

#include <QString>
#include <memory>

namespace ui {

class STANDARDSHELLMENU;

// The shell's window for any DBF table dropped on it: a child data window over a plain
// table server, with a form laid out from the table's fields, a grid, and the menu and
// toolbar STANDARDSHELLMENU (close, first/previous/next/last record, table and form view;
// the record and drawing commands of that menu have no method here and do nothing). Its
// caption is "Datenbank anzeigen: " and the file name as given.
class STDDATAWINDOW : public maker::MYDATAWINDOW
{
    Q_OBJECT

public:
    // Opens the window on the given server, or on a new shared server over the file (read
    // only when asked), which then closes with the window. A table that cannot be opened
    // shows "Ich konnte die Datei <file> nicht öffnen!" (error box "Fehler") and answers
    // nullptr: no window is made.
    static STDDATAWINDOW *open(QWidget *owner, const QString &fileName, bool readOnly,
                               maker::MYSERVER *server = nullptr);
    ~STDDATAWINDOW() override;

    STANDARDSHELLMENU *menu() const { return m_menu; }

    Q_INVOKABLE void FILECLOSE() { ENDWINDOW(); }

    // A control holding text its field cannot store stops the program's end: the box below.
    bool offerPendingEdits() override;

protected:
    // A control holding text its field cannot store keeps the window on its record and open:
    // the box names the character (refuseUnstorableText, "Änderungen speichern"), nothing of
    // the record is written and the planner's text stays to be changed.
    bool mayLeaveRecord() override;
    void closeEvent(QCloseEvent *event) override;

    STDDATAWINDOW(QWidget *owner, const QString &fileName, bool readOnly, maker::MYSERVER *server,
                  std::unique_ptr<maker::MYSERVER> ownServer);

private:
    std::unique_ptr<maker::MYSERVER> m_ownServer;
    STANDARDSHELLMENU *m_menu;
};

} // namespace ui
