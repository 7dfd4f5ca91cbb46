#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// The desktop's programs: hands a file, a folder, a web address or a mail link ("mailto:") to
// the program the desktop has for it, and starts the program of a file type without a
// document. The program uses the desktop's; tests install a recording double
// (RecordingDesktopOpener).
class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;
    // False when the desktop has no program for it (or it did not start).
    virtual bool open(const QUrl &url) = 0;
    // The program for files named like `sampleName` (only its extension counts) started
    // without a document; false when there is none or it did not start.
    virtual bool startProgramFor(const QString &sampleName) = 0;

    // A file or folder given by its path.
    bool openFile(const QString &path) { return open(QUrl::fromLocalFile(path)); }
};

// QDesktopServices, and the freedesktop.org associations (`xdg-mime query default`, the
// desktop entry's Exec line) for a program without a document.
class FreedesktopOpener : public DesktopOpener
{
public:
    bool open(const QUrl &url) override;
    bool startProgramFor(const QString &sampleName) override;
};

// The opener in use; until one is installed, the desktop's.
DesktopOpener &desktopOpener();
// Installs `opener` (nullptr: the desktop's again); answers the one installed before.
DesktopOpener *installDesktopOpener(DesktopOpener *opener);

} // namespace platform
