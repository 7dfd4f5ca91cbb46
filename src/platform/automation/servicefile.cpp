#include "platform/automation/servicefile.h"

#include "platform/automation/progid.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace platform::automation {

namespace {

// The bus splits Exec like a POSIX shell: inside single quotes nothing is special, and a
// single quote itself is written as '\''.
QString shellQuoted(const QString &argument)
{
    QString copy = argument;
    return u'\'' + copy.replace(u'\'', QLatin1String("'\\''")) + u'\'';
}

// Before that, the file's values are unescaped as in desktop entry files, where a literal
// backslash is written as two.
QString keyFileEscaped(const QString &value)
{
    QString copy = value;
    return copy.replace(u'\\', QLatin1String("\\\\"));
}

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

QString userDataFolder()
{
    return userDataFolder(qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
}

QString userDataFolder(const QString &xdgDataHome, const QString &home)
{
    if (QDir::isAbsolutePath(xdgDataHome))
        return xdgDataHome;
    return home + QStringLiteral("/.local/share");
}

QString serviceDirectory()
{
    return userDataFolder() + QStringLiteral("/dbus-1/services");
}

QString serviceFilePath(const QString &progId, const QString &directory)
{
    return directory + u'/' + busNameForProgId(progId) + QStringLiteral(".service");
}

bool writeServiceFile(const QString &progId, const QStringList &command, const QString &directory)
{
    if (command.isEmpty() || std::any_of(command.begin(), command.end(), hasControlCharacter))
        return false;
    QStringList exec;
    for (const QString &part : command)
        exec.append(shellQuoted(part));
    const QString text = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n")
                             .arg(busNameForProgId(progId), keyFileEscaped(exec.join(u' ')));

    if (!QDir().mkpath(directory))
        return false;
    QSaveFile file(serviceFilePath(progId, directory));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

bool removeServiceFile(const QString &progId, const QString &directory)
{
    const QString path = serviceFilePath(progId, directory);
    return QFile::remove(path) || !QFile::exists(path);
}

} // namespace platform::automation
