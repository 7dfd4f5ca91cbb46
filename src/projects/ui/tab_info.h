#pragma once

#include "ui/mydatawindow.h"

#include <functional>

class QPushButton;

namespace projects {

// The information page of a project window: the project's name, the date and time of its
// creation and last change, its six folders and its description, bound to the project
// window's server (one record for both). The name and the description are edited in place;
// the folders change only through their "..." buttons or all at once through a new base
// folder. "Sp&eichern" (PB_CHANGEINFO) writes the record; "S&peichern" (PB_CHANGE) writes it
// after a warning and offers to close the project, since changed folders take effect only when
// it is opened again.
class TAB_INFO : public ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    // `closeProject` closes the active project (the shell's CLOSEPROJEKT).
    TAB_INFO(QWidget *owner, maker::MYSERVER *server, std::function<void()> closeProject);

    // Asked before the record is written with a project name: a non-empty answer is the
    // warning that refuses the name, and nothing is written.
    void setNameCheck(std::function<QString(const QString &name)> check) { m_nameCheck = std::move(check); }

signals:
    // The record was written (its project name may have changed).
    void recordSaved();

public:
    Q_INVOKABLE void PB_CHANGEINFO();
    Q_INVOKABLE void PB_CHANGE();
    // Changing the drive of every folder needs drive letters, which this system does not have:
    // no drive can be chosen, so nothing changes.
    Q_INVOKABLE void PBCHANGEDRIVE() {}
    Q_INVOKABLE void PBCHANGEDIR();
    Q_INVOKABLE void PBSUCHEZ_PFAD() { chooseFolder(QStringLiteral("Z_PFAD")); }
    Q_INVOKABLE void PBSUCHER_PFAD() { chooseFolder(QStringLiteral("R_PFAD")); }
    Q_INVOKABLE void PBSUCHES_PFAD() { chooseFolder(QStringLiteral("S_PFAD")); }
    Q_INVOKABLE void PBSUCHET_PFAD() { chooseFolder(QStringLiteral("T_PFAD")); }
    Q_INVOKABLE void PBSUCHEK_PFAD() { chooseFolder(QStringLiteral("K_PFAD")); }
    Q_INVOKABLE void PBSUCHEM_PFAD() { chooseFolder(QStringLiteral("M_PFAD")); }

    // At the exit: unsaved edits of the page are offered for saving (Ja writes them as
    // "Speichern" does, Nein drops them); Abbrechen, or a save that is refused, keeps them and
    // stops the exit.
    bool offerPendingEdits() override;

protected:
    // "Das Projekt <name>".
    ui::RecordNaming recordNaming() const override;

private:
    void buildForm();
    void connectEditChanges();
    void chooseFolder(const QString &field);
    // Writes the record with the project name trimmed; a name another project has, or one the
    // name check refuses, or text an edit holds that its field cannot store, is refused with a
    // warning, and nothing is written.
    bool saveRecord();
    QPushButton *button(const char *name) const;

    std::function<void()> m_closeProject;
    std::function<QString(const QString &name)> m_nameCheck;
};

} // namespace projects
