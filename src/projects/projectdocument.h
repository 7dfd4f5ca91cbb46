#pragma once

#include "projects/pm_db.h"
#include "projects/projectrequests.h"

#include <QObject>
#include <QString>

#include <memory>

namespace projects {

// What a project window holds apart from its widgets: its own server on the project table,
// standing on the project's record, the balance-table requests of the CAD side on it, and the
// values the new-drawing dialog and automation clients leave in the window.
class ProjectDocument : public QObject
{
    Q_OBJECT

public:
    // Opens the project table and seeks the project by its whole name (any case).
    ProjectDocument(const QString &projectKey, ProjectRequests::Hooks hooks, QObject *parent = nullptr);
    // Drops what was put into the record and not saved.
    ~ProjectDocument() override;

    bool found() const { return m_found; }
    // Another program's lock kept the project table from being opened or searched: the German
    // reason, naming the table (the project may well be there); empty otherwise.
    const QString &lockedOut() const { return m_lockedOut; }
    // The project's name as saved: the record's P_NAME without trailing blanks when it was
    // opened or last saved; empty when the project was not found. A name typed into the
    // record but not saved (or refused) steers nothing.
    QString projectName() const { return m_savedName; }
    // The record was saved: its name and its folders are the project's from now on.
    void recordSaved();
    // A folder field of the record (Z_PFAD, ...) without trailing blanks, as saved (see
    // ProjectRequests::folder).
    QString folder(const char *field) const { return m_requests->folder(field); }

    PM_DB &table() { return *m_table; }
    ProjectRequests &requests() { return *m_requests; }

    // The drawing name last confirmed in the new-drawing dialog.
    QString CZEICHNUNG;
    // Whether a new drawing is made from the drawing template.
    bool LPROTOTYP = false;
    // Written by automation clients, cleared when the window is asked whether it may close.
    bool drawingStart = false;

private:
    std::unique_ptr<PM_DB> m_table;
    std::unique_ptr<ProjectRequests> m_requests;
    bool m_found = false;
    QString m_lockedOut;
    QString m_savedName;
};

} // namespace projects
