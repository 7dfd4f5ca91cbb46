/*
 * Each read and write of the program's INI file goes to one platform::IniFile, which is built once
 * from a name joined onto a base folder. These methods add no checks of their own, so the rules
 * for missing keys, integers and failed writes belong to IniFile.
 */
#include "maker/profilefile.h"

#include <QDir>

namespace maker {

// Backslashes become '/' before the join, so a name such as "sub\\X.INI" still names a subfolder.
// QDir::filePath keeps an absolute name as it is and joins a relative one onto baseFolder.
IniFileSpec::IniFileSpec(const QString &fileOrPath, const QString &baseFolder, platform::IniFile::Links links)
    : m_file(QDir(baseFolder).filePath(QString(fileOrPath).replace(QLatin1Char('\\'), QLatin1Char('/'))), links)
{
}

QString IniFileSpec::GetString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return m_file.readString(section, key, defaultValue);
}

qint32 IniFileSpec::GetInt(const QString &section, const QString &key, qint32 defaultValue) const
{
    return m_file.readInt(section, key, defaultValue);
}

bool IniFileSpec::WriteString(const QString &section, const QString &key, const QString &value)
{
    return m_file.writeString(section, key, value);
}

bool IniFileSpec::WriteInt(const QString &section, const QString &key, qint32 value)
{
    return m_file.writeInt(section, key, value);
}

bool IniFileSpec::WriteStrings(const QList<platform::IniFile::Entry> &entries)
{
    return m_file.writeStrings(entries);
}

} // namespace maker
