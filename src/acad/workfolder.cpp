/*
 * Keeps the working folder as text in globals(). CHANGEWORKDIR stores a checked, normalised path,
 * RESTOREWORKPATH clears it, and currentWorkFolder falls back to the start folder whenever nothing
 * is stored.
 */
#include "acad/workfolder.h"

#include "acad/acadglobals.h"

#include "platform/pathresolver.h"

#include <QDir>
#include <QFileInfo>

namespace acad {

namespace {

QString folderPath(const QString &path)
{
    // cleanPath drops trailing separators and collapses "." and "..", so a resolved
    // "/data/Proj/sub/../" becomes "/data/Proj".
    return QDir::cleanPath(QFileInfo(platform::resolvePath(path.trimmed())).absoluteFilePath());
}

bool isFolder(const QString &path)
{
    return !path.trimmed().isEmpty() && QFileInfo(platform::resolvePath(path.trimmed())).isDir();
}

} // namespace

bool CHANGEWORKDIR(const QString &folder)
{
    if (!isFolder(folder))
        return false;
    globals().workFolder = folderPath(folder);
    return true;
}

bool RESTOREWORKPATH()
{
    // The stored folder is cleared whether or not the start folder exists; the result only reports
    // on the start folder.
    globals().workFolder.clear();
    return isFolder(globals().environment.startFolder);
}

QString currentWorkFolder()
{
    const AcadGlobals &state = globals();
    if (!state.workFolder.isEmpty())
        return state.workFolder;
    if (state.environment.startFolder.trimmed().isEmpty())
        return {};
    return folderPath(state.environment.startFolder);
}

} // namespace acad
