#pragma once

#include "catalog/objectprofiles.h"
#include "maker/ui/mydialogwindow.h"
#include "ui/filedialog.h"

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;

namespace catalog {

class CatalogShell;

// The name-and-description dialog of a profile: mode 1 creates ("Profil erstellen"), mode 2
// changes ("Profil ändern"). OK with an empty name is refused with a box, and so is a name or
// description with a character the profile table's code page lacks (naming it); the dialog
// stays with the typed text.
class WDLGNEUESPROFIL : public maker::MYDIALOGWINDOW
{
    Q_OBJECT
public:
    WDLGNEUESPROFIL(QWidget *owner, int mode);

    QString PROFILNAME() const;
    // A name matching "Standard" disables the name field: the standard profile keeps its name.
    void setPROFILNAME(const QString &name);
    QString PROFILINFO() const;
    void setPROFILINFO(const QString &info);
    QLineEdit *SLENAME() const { return m_name; }
    QPlainTextEdit *MLEINFO() const { return m_info; }

    Q_INVOKABLE void PBOK();
    Q_INVOKABLE void PBABBRUCH();

private:
    QLineEdit *m_name;
    QPlainTextEdit *m_info;
};

// What the manager asks with; tests put scripted ones in.
struct ProfileDialogs
{
    // The name-and-description dialog: the entered name and description, none when cancelled.
    std::function<std::optional<std::pair<QString, QString>>(QWidget *owner, int mode, const QString &name,
                                                              const QString &info)>
        editProfile;
    ui::FileDialog fileDialog;
    // The merge dialog.
    std::function<void(QWidget *owner, maker::dbObjProf &profiles)> join;
    static ProfileDialogs standard();
};

// The profile manager "Objektprofile verwalten": the list of the profiles (sorted by name),
// the current profile and the marked profile's description, and the commands make current,
// copy, settings, delete, export, import and merge. Modeless; keeps the profile table open.
class WDTAOBJEKTPROFIL : public maker::MYDIALOGWINDOW
{
    Q_OBJECT
public:
    explicit WDTAOBJEKTPROFIL(QWidget *owner, CatalogShell *shell = nullptr,
                              ProfileDialogs dialogs = ProfileDialogs::standard());
    ~WDTAOBJEKTPROFIL() override;

    QListWidget *LSTPROFILE() const { return m_list; }
    QLabel *FTAKTPROFIL() const { return m_current; }
    QLabel *FTINFO() const { return m_infoText; }
    QPushButton *button(const QString &name) const;
    QString currentProfile() const { return m_currentName; }
    maker::dbObjProf &profiles() { return m_profiles; }

    // Marks the list entry of that name; false when there is none.
    bool markProfile(const QString &name);

    Q_INVOKABLE void PBAKTUELL();
    Q_INVOKABLE void PBNEU();
    Q_INVOKABLE void PBEINSTELL();
    Q_INVOKABLE void PBLOESCHEN();
    Q_INVOKABLE void PBEXPORT();
    Q_INVOKABLE void PBIMPORT();
    Q_INVOKABLE void PBJOIN();
    Q_INVOKABLE void PBOK();
    void REFRESHVIEW();
    void REFRESHINFOS();
    void CHKPBLOESCHEN();

private:
    void LISTBOXSELECT();
    // The record of the marked entry (the table stands on it); 0 when none is marked.
    quint32 markedRecord();
    QString markedName() const;
    void fillList();
    void informRenamed(const QString &name);
    void setStatus(const QString &text);
    void problem(const QString &caption, const QString &text);

    CatalogShell *m_shell;
    ProfileDialogs m_dialogs;
    maker::dbObjProf m_profiles;
    QString m_currentName;
    QListWidget *m_list;
    QLabel *m_current;
    QLabel *m_infoText;
};

} // namespace catalog
