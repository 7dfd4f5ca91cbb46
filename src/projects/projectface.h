#pragma once

#include "core/windowface.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace projects {

class ProjectDocument;

// A project window as automation clients on the CAD side see it (the shell's active
// document): the balance-table requests, the Topobase and prototype-drawing requests
// (WRITE2TB, TBDWT, CREATETBPROTOTYP; the work and GFK folders from the global store's
// CDBKPATH and CGFKPATH), the six folder properties, TESTSTRING, CZEICHNUNG, LPROTOTYP and
// LDWGSTART. It guards the window and its document: once the window is gone,
// every member answers an automation error.
//
// Arguments are checked here: texts must be texts; numbers may come as integers, floats or
// texts holding a number; an empty value counts as an argument left out.
class ProjectFace : public core::WindowFace, public std::enable_shared_from_this<ProjectFace>
{
public:
    // `window` is the project window (its windowTitle is the caption), `document` its document,
    // `askTopobasePassword` the password prompt of WRITE2TB ("" when cancelled; none: every
    // export counts as cancelled).
    ProjectFace(QObject *window, ProjectDocument *document, std::function<QString()> askTopobasePassword = {});

private:
    ProjectDocument &document() const;
    platform::automation::Value self();
    void declareRequests();
    void declareProperties();

    QPointer<ProjectDocument> m_document;
    std::function<QString()> m_askTopobasePassword;
};

} // namespace projects
