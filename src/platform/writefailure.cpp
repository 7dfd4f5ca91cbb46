/*
 * Turns an errno value into one German sentence for the planner. writeFailureCause and
 * readFailureCause word the cases that differ between writing and reading and pass every other
 * code to failureCause, which holds the shared causes and a numbered fallback.
 * creationRefusalCause asks the system with access() and words its answer through
 * writeFailureCause.
 */
#include "platform/writefailure.h"

#include "platform/pathresolver.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

namespace platform {

namespace {

// The causes a read and a write share.
QString failureCause(int error)
{
    switch (error) {
    case ENAMETOOLONG: return QStringLiteral("Der Name ist zu lang.");
    case EMFILE:
    case ENFILE: return tooManyOpenFilesText();
    case EISDIR: return QStringLiteral("An der Stelle der Datei steht ein Ordner.");
    case ELOOP: return QStringLiteral("Die Datei ist eine symbolische Verknüpfung.");
    case EIO: return QStringLiteral("Der Datenträger meldet einen Ein-/Ausgabefehler.");
    // Any code not listed is reported by its number.
    default: return QStringLiteral("Das System meldet den Fehler %1.").arg(error);
    }
}

} // namespace

QString writeFailureCause(int error)
{
    switch (error) {
    // When a file is being made, ENOENT and ENOTDIR both come only from a folder on the way, so
    // they share one sentence.
    case ENOENT:
    case ENOTDIR: return QStringLiteral("Den Ordner gibt es nicht.");
    case EACCES:
    case EPERM: return QStringLiteral("Die Berechtigung zum Schreiben fehlt.");
    case EROFS: return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("Auf dem Datenträger ist nicht genügend Speicherplatz frei.");
    case EFBIG: return QStringLiteral("Die Datei überschreitet die zulässige Größe.");
    default: return failureCause(error);
    }
}

QString readFailureCause(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("Die Datei gibt es nicht.");
    case ENOTDIR: return QStringLiteral("Den Ordner gibt es nicht.");
    case EACCES:
    case EPERM: return QStringLiteral("Die Berechtigung zum Lesen fehlt.");
    default: return failureCause(error);
    }
}

QString creationRefusalCause(const QString &file)
{
    const QFileInfo info(file);
    // A file can be made in a folder only with write and search rights on it; errno from access()
    // names the refusal.
    if (::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) != 0)
        return writeFailureCause(errno);
    // An existing file must itself be writable to be replaced; a missing one needs only the
    // folder's rights.
    if (info.exists() && ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) != 0)
        return writeFailureCause(errno);
    // Empty when both checks pass, so the failure lies elsewhere.
    return {};
}

} // namespace platform
