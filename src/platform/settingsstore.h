#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

namespace platform {

// The settings store stands in for the Windows registry: two hives, each a tree of keys,
// each key holding named values that are either text or a 32-bit integer. The value with
// the empty name is the key's default value. Key and value names are matched ignoring
// case and keep the spelling they were created with; subkeys are listed in name order
// ignoring case, values in the order they were created.
//
// Each hive is one file. Its location is the environment variable BRELVANE_HKCU_FILE or
// BRELVANE_HKLM_FILE when set, otherwise HKEY_CURRENT_USER.hive or HKEY_LOCAL_MACHINE.hive
// in the folder "brelvane-morvellian5" of the user's configuration folder.
//
// File format (UTF-8 JSON):
//   { "format": "Brelvane settings hive", "version": 1,
//     "values":  [ { "name": "", "text": "..." }, { "name": "Breite", "integer": 640 } ],
//     "subkeys": [ { "name": "SOFTWARE", "values": [...], "subkeys": [...] } ] }
// The top object is the hive's root key; every key object has "values" and "subkeys"
// (both optional), every subkey object a "name". A value has exactly one of "text" (a
// string) or "integer" (a whole number that fits 32 bits).
//
// Every call reads the file afresh, so two program instances see each other's writes; a
// write re-reads, changes and replaces the file under a lock file (<file>.lock) and
// through a temporary file, so a crash never leaves half a hive behind.
//
// Failures: a missing file is an empty hive. A file that cannot be read or is malformed
// reads as empty (every value missing, i.e. its default) and lastError() says why; it is
// never a crash. A write that fails returns false with the reason in lastError() and a
// warning on the program's log output. Before the first write over a malformed file, that
// file is kept as <file>.damaged. Every such read or write problem also goes to the
// observer set with setSettingsProblemObserver (the program tells the user).

enum class Hive { CurrentUser, LocalMachine };

using SettingValue = std::variant<QString, qint32>;

// Hears every failed read or write of a settings file, with the reason as lastError() gives
// it; none (the default): the warning on the log output is all.
void setSettingsProblemObserver(std::function<void(const QString &problem)> observer);

class SettingsHive
{
public:
    explicit SettingsHive(Hive hive);
    explicit SettingsHive(QString file);

    static QString defaultFile(Hive hive);
    const QString &file() const { return m_file; }

    // Key paths separate their keys with '\\'; a leading or doubled '\\' is ignored.
    std::optional<SettingValue> value(const QString &keyPath, const QString &valueName) const;
    bool keyExists(const QString &keyPath) const;
    QStringList subKeyNames(const QString &keyPath) const;
    QStringList valueNames(const QString &keyPath) const;

    // Writes the value, creating the key and its parents.
    [[nodiscard]] bool setValue(const QString &keyPath, const QString &valueName,
                                const SettingValue &value);

    // The reason of the last failed read or write; empty after one that succeeded.
    const QString &lastError() const { return m_lastError; }

private:
    void noteReadResult(const QString &error) const;

    QString m_file;
    mutable QString m_lastError;
};

} // namespace platform
