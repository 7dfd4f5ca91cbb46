#pragma once

#include <QString>
#include <QStringList>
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
// desktop entry's Exec line) for a program without a document. An address is handed on only
// when a program is registered for it (hasProgramFor): the desktop's opener itself starts in
// the background and reports success whether a program took the address or not.
class FreedesktopOpener : public DesktopOpener
{
public:
    bool open(const QUrl &url) override;
    bool startProgramFor(const QString &sampleName) override;
};

// The MIME types whose registered program would take `url`: "inode/directory" for a folder,
// the type of a file (by name and content) and the types it derives from, except the
// "any bytes" type; "x-scheme-handler/<scheme>" for a web address or a mail link.
QStringList programTypesFor(const QUrl &url);
// Whether the desktop has a program registered for one of those types (`xdg-mime query
// default`); false when it has none or the query cannot be run.
bool hasProgramFor(const QUrl &url);

// The opener in use; until one is installed, the desktop's.
DesktopOpener &desktopOpener();
// Installs `opener` (nullptr: the desktop's again); answers the one installed before.
DesktopOpener *installDesktopOpener(DesktopOpener *opener);

} // namespace platform
