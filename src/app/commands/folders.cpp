/*
 * Forms paths inside a folder: fileInFolder joins a bare name to the folder as given, passes the
 * result through platform::resolvePath and returns it only for an existing regular file, while
 * withSlash supplies the trailing separator that such joining needs.
 */
#include "app/commands/folders.h"

#include "platform/pathresolver.h"

#include <QFileInfo>

namespace app::commands {

QString fileInFolder(const QString &folder, const QString &name)
{
    // Either kind of slash or a NUL character anywhere in the name rejects it, as do the names "."
    // and "..".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return {};
    const QString path = platform::resolvePath(folder + name);
    return QFileInfo(path).isFile() ? path : QString();
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace app::commands
