#pragma once

#include "maker/catalogtables.h"
#include "maker/ui/mydialogwindow.h"

class QCheckBox;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace catalog {

// "Objektprofile abgleichen": copies the objects of one profile into another (see
// mergeProfiles). Both lists show every profile by name and carry its table; OK is enabled
// while the two marked profiles have different tables.
class WDLGOBJPROFJOIN : public maker::MYDIALOGWINDOW
{
    Q_OBJECT
public:
    WDLGOBJPROFJOIN(QWidget *owner, maker::dbObjProf &profiles);

    QListWidget *LSTQUELLPROFIL() const { return m_source; }
    QListWidget *LSTZIELPROFIL() const { return m_target; }
    QCheckBox *CHKUSERMOD() const { return m_userChanges; }
    QProgressBar *PROGBJOIN() const { return m_progress; }
    QPushButton *button(const QString &name) const;

    Q_INVOKABLE void PBOK();
    Q_INVOKABLE void PBCANCEL();
    void INITLISTBOX(maker::dbObjProf &profiles);
    void LISTBOXSELECT();

private:
    QListWidget *m_source;
    QListWidget *m_target;
    QCheckBox *m_userChanges;
    QProgressBar *m_progress;
};

} // namespace catalog
