#pragma once

#include "platform/desktopopener.h"

#include <QList>
#include <QStringList>

namespace platform {

// Test double: stands in for the desktop while it lives, recording what is handed to it
// (the addresses opened, the sample names whose program it was asked to start); the
// opener installed before is restored afterwards.
class RecordingDesktopOpener : public DesktopOpener
{
public:
    RecordingDesktopOpener() : m_previous(installDesktopOpener(this)) {}
    ~RecordingDesktopOpener() override { installDesktopOpener(m_previous); }
    RecordingDesktopOpener(const RecordingDesktopOpener &) = delete;
    RecordingDesktopOpener &operator=(const RecordingDesktopOpener &) = delete;

    bool open(const QUrl &url) override
    {
        opened.append(url);
        return opens;
    }
    bool startProgramFor(const QString &sampleName) override
    {
        started.append(sampleName);
        return starts;
    }

    // The files and folders among the addresses opened, as paths.
    QStringList openedFiles() const
    {
        QStringList files;
        for (const QUrl &url : opened) {
            if (url.isLocalFile())
                files.append(url.toLocalFile());
        }
        return files;
    }

    QList<QUrl> opened;
    QStringList started;
    bool opens = true;   // what open answers
    bool starts = true;  // what startProgramFor answers

private:
    DesktopOpener *m_previous;
};

} // namespace platform
