#pragma once

#include "maker/ui/mydialogwindow.h"
#include "platform/messageservice.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace maker {
class MYSERVER;
}

namespace projects {

class ProjectShell;

// The new-project assistant: asks in eight steps for the name, the six folders (each
// proposed from the one before) and an information text, refuses a name that is listed
// already, then writes the project's record with the next number of the counter P_NR,
// creates the folders and opens the project.
class WDTAPROJEKTNEU : public maker::MYDIALOGWINDOW
{
    Q_OBJECT

public:
    static constexpr int STEPS = 8;
    using FolderChooser = std::function<QString(QWidget *owner, const QString &title)>;

    // `workDirectory` holds the picture ProjNeu.BMP; `programRoot` is the folder below which
    // new projects are proposed when the setting "PROJEKT_PFAD" names none.
    WDTAPROJEKTNEU(QWidget *owner, ProjectShell &shell, const QString &workDirectory,
                   const QString &programRoot = QStringLiteral("/"));
    ~WDTAPROJEKTNEU() override;

    int step() const { return m_step; }
    // The stored folder of a step 2..7 (empty until that step was left forward).
    QString storedFolder(int step) const;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    Q_INVOKABLE void PB_WEITER();
    Q_INVOKABLE void PB_BACK();
    Q_INVOKABLE void PB_SUCHEN();
    Q_INVOKABLE void PB_FERTIG();
    Q_INVOKABLE void PB_ABBRUCH();

private:
    void BUTTONSHOW();
    void REFRESHINFOTEXT();
    void EDITCHANGE();
    QString proposalAfter(int step) const;
    void refuseName(const QString &name);
    // Why the project table cannot store the value in the field as it is, or nothing.
    std::optional<QString> misfit(const char *field, const QVariant &value) const;
    // Shows a failure of the assistant in a box "Neues Projekt" (first line, then the reason).
    void showFailure(const QString &firstLine, const QString &reason, platform::MessageIcon icon);
    bool refuseUnstorableStep(const QString &input);
    enum class CreateStep { Created, NameTaken, Locked, Failed };
    // Writes the new project's record: the name looked for once more, a number from the
    // counter, the record appended and committed. Nothing stays in the table unless Created;
    // `reason` says why (Locked: the text naming the table another program holds).
    CreateStep appendProject(const QList<std::pair<const char *, QVariant>> &typed, QString &reason);
    void closeServer();

    ProjectShell &m_shell;
    QString m_programRoot;
    std::unique_ptr<maker::MYSERVER> m_table;
    int m_step = 1;
    QString m_name;
    QStringList m_folders; // steps 2..7 at 0..5
    QString m_info;
    // The number taken from the counter for this project, kept for a finish tried again: a
    // project refused by a lock never takes a second number.
    qint64 m_number = -1;
    FolderChooser m_chooseFolder;

    QLabel *m_projectName;
    QGroupBox *m_group;
    QLabel *m_explanation;
    QLineEdit *m_input;
    QPlainTextEdit *m_infoEdit;
    QPushButton *m_next;
    QPushButton *m_back;
    QPushButton *m_search;
    QPushButton *m_finish;
    QPushButton *m_cancel;
};

} // namespace projects
