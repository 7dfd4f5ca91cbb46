#pragma once

#include "maker/ui/mydialogwindow.h"

#include <memory>

class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

namespace maker {
class MYSERVER;
}

namespace projects {

class ProjectShell;

// "Projekt laden": the projects by name; pressing one shows its information text, OK opens
// it. An empty project table is reported and the dialog ends before it is shown.
class WDLGPROJEKTLADEN : public maker::MYDIALOGWINDOW
{
    Q_OBJECT

public:
    WDLGPROJEKTLADEN(QWidget *owner, ProjectShell &shell);
    ~WDLGPROJEKTLADEN() override;

    // Runs the dialog modally, unless it has ended already.
    int RUN();
    bool hasEnded() const { return m_ended; }
    QListWidget *projectList() const { return m_list; }
    QString infoText() const;

    Q_INVOKABLE virtual void PB_OK();
    Q_INVOKABLE void PB_ABBRUCH();
    // Chooses the entry of that project, as a press on it does; nothing when it is not listed.
    void preselect(const QString &name);
    // A press on an entry, or on none (nullptr).
    void LISTVIEWMOUSEBUTTONDOWN(QListWidgetItem *item);
    void LISTVIEWMOUSEBUTTONDOUBLECLICK(QListWidgetItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closes the server, hands the chooser back to the shell and ends the dialog.
    void finish();

    ProjectShell &m_shell;
    std::unique_ptr<maker::MYSERVER> m_table;
    QString m_pressed; // the name of the entry last pressed

private:
    QListWidget *m_list;
    QPlainTextEdit *m_info;
    bool m_ended = false;
};

// "Projekt löschen": OK asks and deletes the pressed project's record (under its lock); an
// open project is refused. The project's folders stay.
class WDLGPROJEKTLOESCHEN : public WDLGPROJEKTLADEN
{
    Q_OBJECT

public:
    WDLGPROJEKTLOESCHEN(QWidget *owner, ProjectShell &shell);

    Q_INVOKABLE void PB_OK() override;
};

} // namespace projects
