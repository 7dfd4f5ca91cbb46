/*
 * Creates a temporary folder with mkdtemp and keeps either its path or a German failure text built
 * from errno. The destructor removes the folder only when it was made.
 */
#include "platform/temporaryfolder.h"

#include "platform/writefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>

namespace platform {

TemporaryFolder::TemporaryFolder(const QString &pathTemplate)
{
    const QString name = pathTemplate.isEmpty() ? QDir::tempPath() + QStringLiteral("/brelvane-XXXXXX") : pathTemplate;
    QByteArray buffer = QFile::encodeName(name);
    // mkdtemp overwrites the trailing XXXXXX inside buffer, so the created name is read back from
    // buffer.
    if (::mkdtemp(buffer.data())) {
        m_path = QFile::decodeName(buffer);
        return;
    }
    const int error = errno;
    m_failure = QStringLiteral("In %1 lässt sich kein temporärer Ordner anlegen. %2")
                    .arg(QFileInfo(name).path(), writeFailureCause(error));
}

TemporaryFolder::~TemporaryFolder()
{
    if (isValid())
        QDir(m_path).removeRecursively();
}

QString TemporaryFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

} // namespace platform
