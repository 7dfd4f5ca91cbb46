#pragma once

#include "catalog/wdtaobjverw.h"
#include "maker/ui/mydialogwindow.h"

class QLineEdit;
class QPushButton;
class QThread;
class QTimer;

namespace catalog {

// EXTRASOBJEKTVERWALTUNG: opens the catalogue window (owner the shell) at the code and start
// page, after asking for the catalogue's password when one is set. A cancelled question, or one
// confirmed without an entry, opens nothing and says nothing; a wrong password says so. When the current profile's catalogue table file is
// missing, a warning names it and nothing opens. A window that fails while it is made or
// positioned is dropped with a warning. Answers the open window (it deletes itself when closed), or none.
WDTAOBJVERW *EXTRASOBJEKTVERWALTUNG(QWidget *owner, const QString &code, const QString &page, CatalogShell *shell,
                                   const CatalogDialogs &dialogs = CatalogDialogs::standard());

// The form of the change-password dialog: old password, new password and its confirmation
// (all masked), "&Sichern" and "&Abbrechen".
class WDLGOBJVERWSECURITY_KF : public maker::MYDIALOGWINDOW
{
    Q_OBJECT
public:
    explicit WDLGOBJVERWSECURITY_KF(QWidget *owner);
    QLineEdit *SLEPWOLD() const { return m_old; }
    QLineEdit *SLEPWNEW() const { return m_new; }
    QLineEdit *SLEPWNEWCONFIRM() const { return m_confirm; }
    QPushButton *PBSAVEBUTTON() const { return m_save; }

protected:
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_confirm;
    QPushButton *m_save;
};

// The change-password dialog (OBJVERWSECURITY): with a password set, the new-password fields
// open once the old password is typed (checked when typing pauses or the field is left, and
// again by "&Sichern"; a hashed password is checked beside the window thread, so the dialog
// keeps answering); "&Sichern" once new password and confirmation agree, and it stores the
// new password hashed (empty: no lock) and closes. A password that cannot be stored is
// reported and the dialog stays open. A lock whose store cannot be read is reported and
// nothing can be typed or stored.
class WDLGOBJVERWSECURITY : public WDLGOBJVERWSECURITY_KF
{
    Q_OBJECT
public:
    explicit WDLGOBJVERWSECURITY(QWidget *owner);
    ~WDLGOBJVERWSECURITY() override;
    Q_INVOKABLE void PBSAVE();
    Q_INVOKABLE void PBCANCEL();
    void ENABLECONTROLS();
    void DISABLECONTROLS();

private:
    void oldPasswordChanged();
    void checkOldPassword();
    void oldPasswordChecked(const QString &typed, bool matches);
    void newPasswordChanged();

    QString m_stored;
    bool m_storeReadable = true;
    bool m_oldPasswordAccepted = false;
    bool m_saveWhenChecked = false;
    QTimer *m_oldPasswordPause;
    QThread *m_check = nullptr; // the check of a hashed old password under way
};

} // namespace catalog
