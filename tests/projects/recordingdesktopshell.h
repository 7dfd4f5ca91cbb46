#pragma once

#include "projects/folderfiles.h"

#include <QStringList>

namespace projectstest {

// Stands in for the desktop while it lives: records the files handed to it and the sample
// names whose program it was asked to start.
class RecordingDesktopShell : public projects::DesktopShell
{
public:
    RecordingDesktopShell() : m_previous(projects::installDesktopShell(this)) {}
    ~RecordingDesktopShell() override { projects::installDesktopShell(m_previous); }

    bool openFile(const QString &path) override
    {
        opened.append(path);
        return opens;
    }
    bool startProgramFor(const QString &sampleName) override
    {
        started.append(sampleName);
        return true;
    }

    QStringList opened;
    QStringList started;
    bool opens = true;   // what openFile answers

private:
    projects::DesktopShell *m_previous;
};

} // namespace projectstest
