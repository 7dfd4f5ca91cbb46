/*
 * Finds files in the CAD program's support folders, with names matched ignoring case through
 * platform::resolvePath. FindFileInPaths tries the folders in the order given and returns the
 * first that holds the file. findBlockDrawing builds on it to return a block's drawing as the disk
 * spells it.
 */
#include "catalog/blockfiles.h"

#include "platform/pathresolver.h"

#include <QFileInfo>

namespace catalog {

namespace {

QString withoutTrailingSeparator(QString folder)
{
    // At least one character is kept, so "/" stays "/"; "C:/a//" becomes "C:/a".
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

} // namespace

QString supportFolderOnDisk(const QString &folder)
{
    QString onDisk = platform::resolvePath(platform::FULLFOLDERPATH(folder));
    if (!onDisk.endsWith(u'/'))
        onDisk.append(u'/');
    return onDisk;
}

QString FindFileInPaths(const QStringList &folders, const QString &fileName, const QString &extension)
{
    const QString suffix = u'.' + extension;
    // Example: "tree" with "DWG" becomes "tree.DWG", while "Tree.dwg" is kept as it is.
    const QString name = fileName.endsWith(suffix, Qt::CaseInsensitive) ? fileName : fileName + suffix;
    for (const QString &folder : folders) {
        // The lookup matches the folder's names ignoring case as well as the file's.
        const QString tested = platform::FULLFOLDERPATH(folder);
        if (QFileInfo(platform::resolvePath(tested + name)).isFile())
            return withoutTrailingSeparator(tested);
    }
    return {};
}

QString findBlockDrawing(const QStringList &supportFolders, const QString &blockName)
{
    const QString name = blockName.trimmed();
    if (!platform::isPlainFileName(name))
        return {};
    // The name already ends in ".DWG", so FindFileInPaths adds no second suffix.
    const QString folder = FindFileInPaths(supportFolders, name + QStringLiteral(".DWG"), QStringLiteral("DWG"));
    if (folder.isEmpty())
        return {};
    // Resolved once more so that the returned path uses the disk's own spelling.
    return platform::resolvePath(folder + u'/' + name + QStringLiteral(".DWG"));
}

} // namespace catalog
