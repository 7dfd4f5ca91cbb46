#pragma once

#include <QString>
#include <QStringList>

namespace catalog {

// A folder of the CAD program's support path as the disk spells it: made absolute by
// FULLFOLDERPATH, each of its parts found ignoring case, ending in "/". Where a support folder
// is kept to list or name its files (the block chooser, the hatch page's pattern files), it is
// kept this way, so a folder written in other capitals than the disk's is found by all of them.
QString supportFolderOnDisk(const QString &folder);

// The first of the folders that holds the file, as it was tested: made absolute by
// FULLFOLDERPATH, without its trailing separator; empty when none holds it. The extension
// (without the point) is appended unless the name already ends with it in any case; names
// and folders are looked up ignoring case.
QString FindFileInPaths(const QStringList &folders, const QString &fileName, const QString &extension);

// The drawing of a block name in the support folders, with its name as the disk spells it;
// empty when no folder holds it or the name is no plain file name (a folder separator or
// ".." would reach outside the support folders).
QString findBlockDrawing(const QStringList &supportFolders, const QString &blockName);

} // namespace catalog
