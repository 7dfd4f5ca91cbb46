#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace platform {

// what() is a German sentence for the planner, in UTF-8: what could not be done, and where the
// system refused, its cause ("Die Datei … lässt sich nicht lesen. Die Datei gibt es nicht.").
class ArchiveError : public std::runtime_error
{
public:
    enum class Kind {
        NotAnArchive, // no ZIP archive at all (also one cut short before its directory)
        Damaged,      // a ZIP archive whose contents cannot be read back as stored
        Refused,      // contents that break the rules below, or nothing to write
        FileError,    // a file or folder outside the archive cannot be read or written
    };

    ArchiveError(Kind kind, const QString &message);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct ArchiveEntry
{
    QString name; // as stored: '/' between folders, a folder entry ends in '/'
    qint64 size = 0;
};

struct ExtractLimits
{
    qint64 maxTotalBytes = qint64(1) << 30; // what the extracted entries may hold together
    qint64 maxEntries = 10000;              // entries the archive may have
};

// A ZIP archive file: the export files of projects, object profiles and designations.
// Entry names are UTF-8 when written; names of other archives that are not marked as UTF-8
// are read as the DOS code page 437, as ZIP tools on Windows write them.
class ZipArchive
{
public:
    explicit ZipArchive(QString fileName) : m_fileName(std::move(fileName)) {}

    const QString &fileName() const { return m_fileName; }

    // Writes the archive anew with the given files in this order, each stored under its
    // bare file name (no folder) and compressed at the strongest level. Each path is
    // resolved ignoring case. An existing archive file is replaced only once the new one is
    // complete. Refused: no files, or two files of the same bare name. A file the system does
    // not let be read, or an archive file it refuses to write, is reported with the cause it
    // answered ("Die Datei … lässt sich nicht schreiben. Den Ordner gibt es nicht.",
    // writeFailureCause; "… lässt sich nicht lesen. …", readFailureCause).
    void create(const QStringList &files) const;

    // The archive's entries in their stored order.
    QList<ArchiveEntry> entries() const;

    // Extracts the named entries (every entry when names is empty) into targetFolder, which
    // must exist, replacing files of the same names; gives the paths of the files written.
    // The whole archive is checked before anything is written, and a refused or failed
    // extraction leaves the folder as it was. Refused:
    // - an entry name that is not a plain relative path: absolute, a drive letter, "." or
    //   "..", a backslash, a control character, an empty or overlong component;
    // - a link or device entry, an encrypted entry;
    // - names equal ignoring case, or a file name that another entry uses as a folder;
    // - an existing link or file where the extraction needs a folder, a folder where it
    //   writes a file;
    // - more entries or more bytes than the limits allow;
    // - a name asked for that the archive does not hold.
    QStringList extract(const QString &targetFolder, const QStringList &names = {},
                        const ExtractLimits &limits = {}) const;

private:
    QString m_fileName;
};

// True when the file begins as a ZIP archive does (the signature of its first entry): an
// export file is told from a plain table by its header.
bool looksLikeZipArchive(const QString &file);

} // namespace platform
