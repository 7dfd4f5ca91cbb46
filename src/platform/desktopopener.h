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

// The freedesktop.org associations: the program registered for the address (programFor) is
// started by its desktop entry's Exec line, with the file or address in place of the entry's
// field code (after it when it has none), or without one for a program without a document.
// The program that was looked up is the one started: the desktop's own opener (xdg-open)
// starts in the background, reports success whether a program took the address or not, and
// may choose by other rules than the look-up.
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
// The desktop entry (its id, e.g. "libreoffice-calc.desktop") registered (`xdg-mime query
// default`) for the first of those types that has one; empty when none has one or the
// query cannot be run. The types are asked at once, side by side, as each query takes a
// while.
QString programFor(const QUrl &url);
bool hasProgramFor(const QUrl &url);

// The opener in use; until one is installed, the desktop's.
DesktopOpener &desktopOpener();
// Installs `opener` (nullptr: the desktop's again); answers the one installed before.
DesktopOpener *installDesktopOpener(DesktopOpener *opener);

} // namespace platform
