#include "app/commands/folders.h"

#include "platform/pathresolver.h"

#include <QFileInfo>
#include <QStringList>

namespace app::commands {

QString installationFolder(const QString &workDirectory, const QString &name)
{
    QStringList parts = workDirectory.split(u'/');
    while (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (parts[i].compare(QLatin1String("DBK"), Qt::CaseInsensitive) == 0) {
            parts[i] = name;
            break;
        }
    }
    QString folder = platform::resolvePath(parts.join(u'/'));
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString fileInFolder(const QString &folder, const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return {};
    const QString path = platform::resolvePath(folder + name);
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace app::commands
