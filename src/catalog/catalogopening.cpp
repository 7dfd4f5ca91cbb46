/*
 * Opens the object manager behind the machine's password lock and provides the dialog that changes
 * that password. EXTRASOBJEKTVERWALTUNG reads the lock, asks for the password and checks it. It
 * then constructs the window, retrying while a catalogue table is locked and turning other
 * failures into messages. The security dialog enables the new-password fields only once the old
 * password is accepted. A check against a hash runs on a worker thread after a pause in typing,
 * and at most one check runs at a time. Saving waits for a pending check, writes through
 * storePassword and closes with 1; cancel closes with 2.
 */
#include "catalog/catalogopening.h"

#include "catalog/accesslock.h"
#include "maker/catalogtables.h"
#include "platform/messageservice.h"
#include "ui/lockedtable.h"
#include "ui/dialogunits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFrame>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>

namespace catalog {

namespace {

const QString securityCaption = QStringLiteral("Objektverwaltung - Sicherheit");

// Checking a typed password against its hash takes a noticeable part of a second; the old
// password is checked once typing has paused this long, or when its field is left.
constexpr int oldPasswordPauseMs = 400;

// A masked entry field of 100 by 12 dialog units, named so that the dialog can find it later.
QLineEdit *passwordEdit(QWidget *form, const char *name, int x, int y)
{
    auto *edit = new QLineEdit(form);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    ui::placeInDialogUnits(*edit, {x, y, 100, 12});
    return edit;
}

QLabel *label(QWidget *form, const char *name, const QString &text, int x, int y, int w)
{
    auto *l = new QLabel(text, form);
    l->setObjectName(QString::fromLatin1(name));
    ui::placeInDialogUnits(*l, {x, y, w, 12});
    return l;
}

} // namespace

// Returns the open window, or nullptr when the lock, the planner or a failure stopped it.
WDTAOBJVERW *EXTRASOBJEKTVERWALTUNG(QWidget *owner, const QString &code, const QString &page, CatalogShell *shell,
                                   const CatalogDialogs &dialogs)
{
    QString stored;
    try {
        // An unreadable store never opens the window; it shows why, and the catalogue stays shut.
        stored = storedPassword();
    } catch (const LockUnreadable &problem) {
        platform::showMessageBox(securityCaption, unreadableLockMessage(problem), platform::MessageIcon::Error);
        return nullptr;
    }
    // An empty value means no lock, so no password is asked for.
    if (!stored.isEmpty()) {
        const std::optional<QString> typed = dialogs.askSecret(owner, QStringLiteral("Bitte geben Sie das Passwort ein!"));
        // The input dialog gives nothing back when cancelled; OK without an entry is taken alike.
        if (!typed || typed->isEmpty())
            return nullptr;
        // A text of spaces only gets past the empty test and is trimmed to nothing in
        // passwordMatches, which fails against a set lock.
        if (!passwordMatches(stored, *typed)) {
            platform::showMessageBox(securityCaption,
                    QStringLiteral("Ich kann die Objektverwaltung nicht starten!\r\nDas von Ihnen eingegebene Passwort ist "
                                   "falsch!\r\n(Achtung, das System unterscheidet Groß- und Kleinschreibung)"),
                    platform::MessageIcon::Error);
            return nullptr;
        }
    }
    WDTAOBJVERW *window = nullptr;
    try {
        // Another program's lock passes (an index being built): the planner may try again.
        for (;;) {
            try {
                window = new WDTAOBJVERW(owner, code, page, shell, dialogs);
                break;
            } catch (const LockedCatalogueTable &locked) {
                if (!ui::retryLockedTable(owner, QStringLiteral("Objektverwaltung starten"), locked.reason()))
                    return nullptr;
            }
        }
        // The window deletes itself when it is closed.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        // A code is selected only when it is not blank, and it is passed trimmed.
        if (!code.trimmed().isEmpty())
            window->SELECTOBJECT(code.trimmed());
        return window;
    } catch (const MissingCatalogueTable &missing) {
        platform::showMessageBox(QStringLiteral("Objektverwaltung starten"),
                                 QStringLiteral("Die Tabelle des Objektprofils ") + maker::GetCurrentProfile()
                                     + QStringLiteral(" fehlt:\r\n") + missing.file()
                                     + QStringLiteral("\r\nIch kann die Objektverwaltung nicht starten!"),
                                 platform::MessageIcon::Warning);
        return nullptr;
    } catch (const std::exception &e) {
        platform::showMessageBox(QStringLiteral("Objektverwaltung starten"),
                QStringLiteral("Beim Start der Objektverwaltung ist ein Fehler aufgetreten.\r\n(")
                    + QString::fromLocal8Bit(e.what()) + u')' + QStringLiteral("\r\n")
                    + QStringLiteral("Bitte überprüfen Sie, ob AutoCAD Map") + QStringLiteral("\r\n")
                    + QStringLiteral("noch eine Eingabe erwartet und ") + QStringLiteral("\r\n")
                    + QStringLiteral("versuchen Sie dann den Start der Objektverwaltung erneut!"),
                platform::MessageIcon::Warning);
        // window is set only when the failure came after construction, from show or SELECTOBJECT;
        // deleting nullptr does nothing.
        delete window;
        return nullptr;
    }
}

// The edits are created in the initializer list, so the labels below can make them their buddies.
WDLGOBJVERWSECURITY_KF::WDLGOBJVERWSECURITY_KF(QWidget *owner)
    : maker::MYDIALOGWINDOW(owner, true), m_old(passwordEdit(this, "SLEPWOLD", 81, 11)),
      m_new(passwordEdit(this, "SLEPWNEW", 81, 38)), m_confirm(passwordEdit(this, "SLEPWNEWCONFIRM", 81, 52)),
      m_save(new QPushButton(QStringLiteral("&Sichern"), this))
{
    setWindowTitle(securityCaption);
    // The labels take the room up to their edits, as the confirmation's does: 53 units cut
    // "&Neues Passwort" in the dialog's font.
    label(this, "FTPWOLD", QStringLiteral("&Altes Passwort:"), 10, 12, 71)->setBuddy(m_old);
    label(this, "FTPWNEW", QStringLiteral("&Neues Passwort"), 10, 40, 71)->setBuddy(m_new);
    label(this, "FTPWNEWCONFIRM", QStringLiteral("Passwort bestätigen"), 10, 56, 71)->setBuddy(m_confirm);
    m_save->setObjectName(QStringLiteral("PBSAVE"));
    ui::placeInDialogUnits(*m_save, {67, 75, 53, 12});
    auto *cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("PBCANCEL"));
    ui::placeInDialogUnits(*cancel, {128, 74, 53, 12});
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("GRB1"));
    line->setFrameShape(QFrame::HLine);
    ui::placeInDialogUnits(*line, {10, 27, 172, 4});
    // The whole dialog is 187 by 95 dialog units.
    ui::resizeToDialogUnits(*this, {187, 95});
}

WDLGOBJVERWSECURITY::WDLGOBJVERWSECURITY(QWidget *owner)
    : WDLGOBJVERWSECURITY_KF(owner), m_oldPasswordPause(new QTimer(this))
{
    // Stays disabled until a change to the new or the confirmation field makes the two match.
    m_save->setEnabled(false);
    try {
        m_stored = storedPassword();
    } catch (const LockUnreadable &problem) {
        // Nothing may be typed or stored: a new password would replace the lock the
        // unreadable store may hold.
        m_storeReadable = false;
        // The old field is disabled as well, so nothing can be accepted; PBSAVE also refuses
        // through m_storeReadable.
        m_old->setEnabled(false);
        DISABLECONTROLS();
        platform::showMessageBox(securityCaption, unreadableLockMessage(problem), platform::MessageIcon::Error);
    }
    // With no lock the empty old password is the right one.
    m_oldPasswordAccepted = m_storeReadable && m_stored.isEmpty();
    // A lock exists: the new fields stay closed until the old password is accepted.
    if (!m_stored.isEmpty())
        DISABLECONTROLS();
    // Single-shot and restarted by each keystroke, so it fires only once typing has paused for 400
    // ms.
    m_oldPasswordPause->setSingleShot(true);
    m_oldPasswordPause->setInterval(oldPasswordPauseMs);
    connect(m_oldPasswordPause, &QTimer::timeout, this, &WDLGOBJVERWSECURITY::checkOldPassword);
    connect(m_old, &QLineEdit::textChanged, this, &WDLGOBJVERWSECURITY::oldPasswordChanged);
    // Leaving the field with a pause still pending checks at once instead of waiting for the
    // timer.
    connect(m_old, &QLineEdit::editingFinished, this, [this] {
        if (m_oldPasswordPause->isActive())
            checkOldPassword();
    });
    connect(m_new, &QLineEdit::textChanged, this, &WDLGOBJVERWSECURITY::newPasswordChanged);
    connect(m_confirm, &QLineEdit::textChanged, this, &WDLGOBJVERWSECURITY::newPasswordChanged);
    connect(m_save, &QPushButton::clicked, this, &WDLGOBJVERWSECURITY::PBSAVE);
    // The cancel button is found by the name given to it in the base constructor.
    connect(findChild<QPushButton *>(QStringLiteral("PBCANCEL")), &QPushButton::clicked, this,
            &WDLGOBJVERWSECURITY::PBCANCEL);
}

WDLGOBJVERWSECURITY::~WDLGOBJVERWSECURITY()
{
    // A QThread child that is still running must not be destroyed, so the dialog waits for the
    // check to finish.
    if (m_check)
        m_check->wait();
}

void WDLGOBJVERWSECURITY::oldPasswordChanged()
{
    // An empty lock or one stored in the older form is checked at once; a hash only when
    // typing pauses, the new password stays closed meanwhile.
    if (!isHashedPassword(m_stored)) {
        checkOldPassword();
        return;
    }
    // While a hash check is pending, the earlier acceptance no longer counts for the changed text.
    m_oldPasswordAccepted = false;
    DISABLECONTROLS();
    m_oldPasswordPause->start();
}

void WDLGOBJVERWSECURITY::checkOldPassword()
{
    // Stopped first, so that a check started from leaving the field does not run again when the
    // timer fires.
    m_oldPasswordPause->stop();
    const QString typed = m_old->text();
    if (!isHashedPassword(m_stored)) {
        // Plain values are compared on the GUI thread and answered at once.
        oldPasswordChecked(typed, passwordMatches(m_stored, typed));
        return;
    }
    // One check at a time: when it ends, a text typed meanwhile is checked next.
    if (m_check)
        return;
    // Shared between the worker and the finished handler; the handler reads it only after the
    // thread has ended.
    auto matches = std::make_shared<bool>(false);
    // Captures copies of the stored value and the typed text, so the worker reads no member of the
    // dialog.
    m_check = QThread::create([stored = m_stored, typed, matches] { *matches = passwordMatches(stored, typed); });
    m_check->setParent(this);
    connect(m_check, &QThread::finished, this, [this, typed, matches] {
        // Deleted later because this runs inside the thread's own signal.
        m_check->deleteLater();
        m_check = nullptr;
        oldPasswordChecked(typed, *matches);
    });
    m_check->start();
}

void WDLGOBJVERWSECURITY::oldPasswordChecked(const QString &typed, bool matches)
{
    // The result belongs to text that has since changed, so it is thrown away.
    if (typed != m_old->text()) {
        // Typed on meanwhile: the pause timer checks the new text, or, once typing has
        // stopped, it is checked now.
        if (!m_oldPasswordPause->isActive())
            checkOldPassword();
        return;
    }
    m_oldPasswordAccepted = matches;
    if (m_oldPasswordAccepted)
        ENABLECONTROLS();
    else
        DISABLECONTROLS();
    // A save asked for during the check runs once, now that the result is in.
    if (std::exchange(m_saveWhenChecked, false))
        PBSAVE();
}

void WDLGOBJVERWSECURITY::newPasswordChanged()
{
    // The fields are compared after trimming: "abc" and "abc " match. Two empty fields also match,
    // and saving them switches the lock off.
    m_save->setEnabled(m_new->text().trimmed() == m_confirm->text().trimmed());
}

void WDLGOBJVERWSECURITY::PBSAVE()
{
    // The old password may have changed since it was last checked: saved once it is.
    if (m_oldPasswordPause->isActive() || m_check) {
        m_saveWhenChecked = true;
        checkOldPassword();
        return;
    }
    // An unreadable store or an old password that was not accepted writes nothing, and the dialog
    // stays open.
    if (!m_storeReadable || !m_oldPasswordAccepted)
        return;
    QString failure;
    // storePassword trims the text itself and leaves the earlier lock in force when it fails.
    if (!storePassword(m_new->text(), &failure)) {
        platform::MessageBoxRequest box;
        box.caption = securityCaption;
        box.text = QStringLiteral("Ich konnte das neue Passwort nicht speichern.\r\n") + failure
                   + (m_stored.isEmpty() ? QStringLiteral("\r\nDie Objektverwaltung bleibt ohne Passwort.")
                                         : QStringLiteral("\r\nEs gilt weiter das bisherige Passwort."));
        box.icon = platform::MessageIcon::Error;
        box.owner = this;
        platform::messageService().showMessage(box);
        return;
    }
    // Closes with 1 only after the new value was written.
    ENDDIALOG(1);
}

void WDLGOBJVERWSECURITY::PBCANCEL()
{
    ENDDIALOG(2);
}

void WDLGOBJVERWSECURITY::ENABLECONTROLS()
{
    // The same four labels and fields that the base constructor created; DISABLECONTROLS walks the
    // same names.
    for (const char *name : {"FTPWNEW", "SLEPWNEW", "FTPWNEWCONFIRM", "SLEPWNEWCONFIRM"})
        findChild<QWidget *>(QString::fromLatin1(name))->setEnabled(true);
}

void WDLGOBJVERWSECURITY::DISABLECONTROLS()
{
    for (const char *name : {"FTPWNEW", "SLEPWNEW", "FTPWNEWCONFIRM", "SLEPWNEWCONFIRM"})
        findChild<QWidget *>(QString::fromLatin1(name))->setEnabled(false);
}

} // namespace catalog
