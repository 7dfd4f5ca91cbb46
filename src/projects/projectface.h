#pragma once

#include "app/windowface.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace projects {

class ProjectDocument;

// A project window as automation clients on the CAD side see it (the shell's active
// document): the balance-table requests, the six folder properties, TESTSTRING, CZEICHNUNG,
// LPROTOTYP and LDWGSTART. It guards the window and its document: once the window is gone,
// every member answers an automation error.
//
// Arguments are checked here: texts must be texts; numbers may come as integers, floats or
// texts holding a number; an empty value counts as an argument left out.
class ProjectFace : public app::WindowFace, public std::enable_shared_from_this<ProjectFace>
{
public:
    // `window` is the project window (its windowTitle is the caption), `document` its document.
    ProjectFace(QObject *window, ProjectDocument *document);

private:
    ProjectDocument &document() const;
    platform::automation::Value self();
    void declareRequests();
    void declareProperties();

    QPointer<ProjectDocument> m_document;
};

} // namespace projects
