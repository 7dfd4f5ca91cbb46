#include "platform/pathresolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

QString matchInFolder(const QString &folder, const QString &name)
{
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

bool hasDrive(const QString &path)
{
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
    if (!path.startsWith(u'/') && !hasDrive(path))
        path.prepend(u'/');
    if (!endsWithSeparator(path))
        path.append(hasDrive(path) ? u'\\' : u'/');
    return path;
}

QString resolvePath(const QString &path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = normalised.startsWith(QLatin1Char('/'));
    const QStringList parts = normalised.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    QString resolved = absolute ? QStringLiteral("/") : QString();
    bool matching = true;
    for (const QString &part : parts) {
        QString next = part;
        if (matching && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QString folder = resolved.isEmpty() ? QStringLiteral(".") : resolved;
            const QString found = matchInFolder(folder, part);
            if (found.isEmpty())
                matching = false;
            else
                next = found;
        }
        if (!resolved.isEmpty() && !resolved.endsWith(QLatin1Char('/')))
            resolved += QLatin1Char('/');
        resolved += next;
    }
    return resolved;
}

bool pathExists(const QString &path)
{
    return QFileInfo::exists(resolvePath(path));
}

bool isPlainFileName(const QString &name)
{
    const QString trimmed = name.trimmed();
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
    const QString target = file.canonicalFilePath();   // empty when the link leads nowhere
    return !target.isEmpty() && QFile::remove(target);
}

std::optional<QString> unreachableLinkReason(const QString &path)
{
    const QFileInfo link(path);
    if (!link.isSymLink() || link.exists())
        return std::nullopt;
    const QString target = QDir(link.absolutePath()).absoluteFilePath(link.symLinkTarget());
    const QFileInfo targetFolder(QFileInfo(target).absolutePath());
    const QString names = link.fileName() + QStringLiteral(" ist ein Verweis auf ") + target;
    if (!targetFolder.isDir())
        return names + QStringLiteral(", doch das Verzeichnis ") + targetFolder.filePath() +
               QStringLiteral(" gibt es nicht.");
    if (!targetFolder.isWritable())
        return names + QStringLiteral(", doch im Verzeichnis ") + targetFolder.filePath() +
               QStringLiteral(" darf keine Datei angelegt werden.");
    return std::nullopt;
}

} // namespace platform
