/*
 * Maps file names given in Windows style onto the case-sensitive file system and answers related
 * questions about files and links. resolve walks the path part by part and asks matchInFolder for
 * each part's spelling on disk. At the first part with no match it stops matching and appends the
 * rest as given. presence uses the error that resolve records to tell a missing file from one
 * behind a folder that could not be read. The remaining helpers shape folder paths, vet outside
 * names and deal with symbolic links, giving German texts for the user.
 */
#include "platform/pathresolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>

namespace platform {

namespace {

// The entry of `folder` called `name`: spelled so when there is one, else the first in name
// order that equals it ignoring case; empty when none does. `error` gets the system's error
// number when the folder could not be read.
QString matchInFolder(const QString &folder, const QString &name, int &error)
{
    // The exact spelling wins without scanning the folder and leaves error untouched.
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    DIR *entries = ::opendir(QFile::encodeName(folder).constData());
    if (!entries) {
        error = errno;
        return {};
    }
    QString first;
    while (const dirent *entry = ::readdir(entries)) {
        const QString candidate = QFile::decodeName(entry->d_name);
        // Among several case-insensitive matches the smallest by UTF-16 comparison is kept.
        // Looking up "data" with "Data" and "DATA" present keeps "DATA", as 'A' sorts before 'a'.
        if (candidate.compare(name, Qt::CaseInsensitive) == 0 && candidate != QLatin1String(".")
            && candidate != QLatin1String("..") && (first.isEmpty() || candidate < first))
            first = candidate;
    }
    ::closedir(entries);
    return first;
}

struct Resolved
{
    QString path;
    QString unreadFolder;   // the folder that could not be searched, when one could not
    int error = 0;          // why not
};

Resolved resolve(const QString &path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A leading '/' starts the result at the root. Without it, the walk searches the current
    // directory "." but the result stays relative.
    const bool absolute = normalised.startsWith(QLatin1Char('/'));
    const QStringList parts = normalised.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    Resolved result;
    QString &resolved = result.path;
    if (absolute)
        resolved = QStringLiteral("/");
    bool matching = true;
    for (const QString &part : parts) {
        QString next = part;
        // '.' and '..' are appended unchanged. Once a part has no match, matching stays off for
        // the rest: "/Data/new/f.txt" with only a folder "data" gives "/data/new/f.txt".
        if (matching && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QString folder = resolved.isEmpty() ? QStringLiteral(".") : resolved;
            const QString found = matchInFolder(folder, part, result.error);
            if (found.isEmpty()) {
                matching = false;
                // Only a read failure records the folder. A folder that was read but held no match
                // leaves error 0, which presence reports as Missing.
                if (result.error != 0)
                    result.unreadFolder = folder;
            } else {
                next = found;
            }
        }
        // The check keeps the root "/" from being followed by a second slash.
        if (!resolved.isEmpty() && !resolved.endsWith(QLatin1Char('/')))
            resolved += QLatin1Char('/');
        resolved += next;
    }
    return result;
}

bool hasDrive(const QString &path)
{
    // Only the "X:\" form counts as a drive; "X:/a" is not one and becomes "/X:/a/" in
    // FULLFOLDERPATH.
    return path.size() >= 3 && path.at(1) == u':' && path.at(2) == u'\\';
}

bool endsWithSeparator(const QString &path)
{
    return path.endsWith(u'/') || path.endsWith(u'\\');
}

} // namespace

QString FULLFOLDERPATH(const QString &folder)
{
    QString path = folder;
    // Examples: "data" becomes "/data/", "C:\plans" becomes "C:\plans\", and "" becomes "/".
    if (!path.startsWith(u'/') && !hasDrive(path))
        path.prepend(u'/');
    if (!endsWithSeparator(path))
        path.append(hasDrive(path) ? u'\\' : u'/');
    return path;
}

QString resolvePath(const QString &path)
{
    return resolve(path).path;
}

bool pathExists(const QString &path)
{
    return QFileInfo::exists(resolvePath(path));
}

Presence presence(const QString &path, QString *why)
{
    const Resolved resolved = resolve(path);
    if (QFileInfo::exists(resolved.path))
        return Presence::There;
    // Error 0 means every folder up to the first unmatched part could be read, so the name is
    // known to be absent.
    if (resolved.error == 0)
        return Presence::Missing;
    // EMFILE and ENFILE mean the process or the system has run out of descriptors; any other error
    // names the folder that could not be read.
    if (why)
        *why = resolved.error == EMFILE || resolved.error == ENFILE
                   ? tooManyOpenFilesText()
                   : QStringLiteral("Das Verzeichnis %1 lässt sich nicht durchsuchen.").arg(resolved.unreadFolder);
    return Presence::Unknown;
}

QString tooManyOpenFilesText()
{
    return QStringLiteral("Es sind zu viele Dateien geöffnet.");
}

bool isPlainFileName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The checks run on the trimmed name, but the loop below runs on the whole name. A trailing
    // tab or newline, which trimming drops, therefore still rejects it; ".." anywhere, as in
    // "a..b", rejects it too.
    if (trimmed.isEmpty() || trimmed.contains(QLatin1String("..")) || trimmed.contains(QLatin1Char('/')) ||
        trimmed.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool removeKeepingLink(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isSymLink())
        return QFile::remove(path);
    // canonicalFilePath follows the whole chain of links, so a link to a link removes the last
    // file in the chain. A link that leads nowhere removes nothing and gives false.
    const QString target = file.canonicalFilePath();   // empty when the link leads nowhere
    return !target.isEmpty() && QFile::remove(target);
}

std::optional<QString> unreachableLinkReason(const QString &path)
{
    const QFileInfo link(path);
    // Only a link whose target is missing is examined; a plain file, or a link that reaches its
    // file, gives nothing.
    if (!link.isSymLink() || link.exists())
        return std::nullopt;
    // A relative target is taken from the link's own folder: target "share/t.ini" of a link in
    // /srv gives /srv/share/t.ini.
    const QString target = QDir(link.absolutePath()).absoluteFilePath(link.symLinkTarget());
    const QFileInfo targetFolder(QFileInfo(target).absolutePath());
    const QString names = link.fileName() + QStringLiteral(" ist ein Verweis auf ") + target;
    if (!targetFolder.isDir())
        return names + QStringLiteral(", doch das Verzeichnis ") + targetFolder.filePath() +
               QStringLiteral(" gibt es nicht.");
    // When the target's folder exists and can be written to, the missing file can be created
    // there, so nothing is answered.
    if (!targetFolder.isWritable())
        return names + QStringLiteral(", doch im Verzeichnis ") + targetFolder.filePath() +
               QStringLiteral(" darf keine Datei angelegt werden.");
    return std::nullopt;
}

} // namespace platform
