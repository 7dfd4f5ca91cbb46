#include "projects/projectdocument.h"

namespace projects {

ProjectDocument::ProjectDocument(const QString &projectKey, ProjectRequests::Hooks hooks, QObject *parent)
    : QObject(parent), m_table(std::make_unique<PM_DB>())
{
    if (!m_table->USED() && m_table->STATUSKIND() == maker::ServerError::Locked)
        m_lockedOut = m_table->STATUS();
    m_found = m_table->USED() && seekProject(*m_table, projectKey, &m_lockedOut);
    if (!m_found && m_table->USED()) {
        // Past the last record, where every field reads empty: a window on no project.
        m_table->GOBOTTOM();
        m_table->SKIP();
    }
    m_savedName = m_table->FIELDGETTRIM(QString::fromLatin1(fields::P_NAME));
    m_requests = std::make_unique<ProjectRequests>(*m_table, std::move(hooks));
}

ProjectDocument::~ProjectDocument()
{
    // What the pages put into the record and the user did not save (a name typed, or one the
    // save refused) is dropped, not written by the close of the table past the save's checks.
    if (m_table->USED() && m_table->CHANGED())
        m_table->REFRESH();
    m_requests->closeBalanceTable();
    m_requests->closeObjectExplorer();
}

void ProjectDocument::recordSaved()
{
    m_savedName = m_table->FIELDGETTRIM(QString::fromLatin1(fields::P_NAME));
    m_requests->recordSaved();
}

} // namespace projects
