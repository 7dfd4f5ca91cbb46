#pragma once

#include "platform/settingsstore.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace maker {

// Registry access for the program, over the settings store (platform::SettingsHive).
// Key paths use '\\' as in the registry ("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras");
// the empty value name is the key's default value.
//
// A value is read in either form it may be stored in: a text value read as an integer is
// its whole decimal number (0 when it is none), an integer read as text is its decimal
// digits. A write that fails answers false and leaves a warning on the program's log output.

constexpr platform::Hive HKEY_CURRENT_USER = platform::Hive::CurrentUser;
constexpr platform::Hive HKEY_LOCAL_MACHINE = platform::Hive::LocalMachine;

// The text of the value; the empty text when it or its key is missing.
QString RegistryReadString(platform::Hive hive, const QString &key, const QString &valueName);
// As RegistryReadString, but nothing when the hive's file cannot be read or is damaged (where
// RegistryReadString answers the empty text, as for a missing value).
std::optional<QString> RegistryReadStringIfReadable(platform::Hive hive, const QString &key, const QString &valueName);
// The integer of the value; 0 when it or its key is missing.
qint32 RegistryReadInt(platform::Hive hive, const QString &key, const QString &valueName);
// Writes a text or an integer value, creating the key.
bool RegistryWrite(platform::Hive hive, const QString &key, const QString &valueName, const QString &value);
bool RegistryWrite(platform::Hive hive, const QString &key, const QString &valueName, qint32 value);
// Without this overload a string literal would pick the integer one through bool.
bool RegistryWrite(platform::Hive hive, const QString &key, const QString &valueName, const char *value);

// A yes/no setting, stored either as the text "1" / "0" or as the integer 1 / 0 (any
// integer other than 0 is yes). Missing, or a text other than "1" and "0": no answer, so
// each caller applies its own default.
std::optional<bool> RegistryReadYesNo(platform::Hive hive, const QString &key, const QString &valueName);

// The registry classes: one hive each. (The maker's name for the base class begins with an
// underscore and a capital, a name C++ reserves, so it is Class_Registry here.)
class Class_Registry
{
public:
    explicit Class_Registry(platform::Hive hive) : m_hive(hive) {}

    QString GetString(const QString &key, const QString &valueName) const;
    qint32 GetInt(const QString &key, const QString &valueName) const;
    // An empty value name writes the key's default value.
    bool WriteString(const QString &key, const QString &valueName, const QString &value) const;
    bool WriteInt(const QString &key, const QString &valueName, qint32 value) const;
    // The names of the key's subkeys, in name order ignoring case.
    QStringList Get_SubKey_ValueNames(const QString &key) const;

private:
    platform::Hive m_hive;
};

class Class_HKCU : public Class_Registry
{
public:
    Class_HKCU() : Class_Registry(HKEY_CURRENT_USER) {}
};

class Class_HKLM : public Class_Registry
{
public:
    Class_HKLM() : Class_Registry(HKEY_LOCAL_MACHINE) {}
};

} // namespace maker
