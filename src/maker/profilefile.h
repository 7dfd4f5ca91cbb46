#pragma once

#include "platform/inifile.h"

#include <QString>

namespace maker {

// The INI file object of the program (Windows profile rules, see platform::IniFile).
// A relative name, such as the bare "Brelvane.INI", is taken relative to baseFolder: the
// program never depends on its current folder. Found ignoring case.
class IniFileSpec
{
public:
    IniFileSpec(const QString &fileOrPath, const QString &baseFolder,
                platform::IniFile::Links links = platform::IniFile::Links::Follow);

    // The value, or the default when the file, section or key is missing.
    QString GetString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // The value as an integer read like the Windows profile functions do (platform::parseProfileInt).
    qint32 GetInt(const QString &section, const QString &key, qint32 defaultValue = 0) const;
    // False when the file could not be written (lastError() says why).
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInt(const QString &section, const QString &key, qint32 value);
    // Several keys in one replacement of the file: all of them are written, or none.
    bool WriteStrings(const QList<platform::IniFile::Entry> &entries);

    const QString &lastError() const { return m_file.lastError(); }

private:
    platform::IniFile m_file;
};

} // namespace maker
