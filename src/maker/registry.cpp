/*
 * Registry values are read and written through platform::SettingsHive, with a new store opened for
 * each call. A value arrives as either text or an integer, and each reader converts between the
 * two forms as it needs. Class_Registry only fixes the hive and forwards to the free functions.
 */
#include "maker/registry.h"

namespace maker {

namespace {

std::optional<platform::SettingValue> readValue(platform::Hive hive, const QString &key, const QString &valueName)
{
    return platform::SettingsHive(hive).value(key, valueName);
}

bool writeValue(platform::Hive hive, const QString &key, const QString &valueName,
                const platform::SettingValue &value)
{
    platform::SettingsHive store(hive);
    return store.setValue(key, valueName, value);
}

// A missing value becomes the empty text, and text comes back unchanged. Anything else is read as
// qint32 and written as its decimal digits, so 42 gives "42".
QString textOf(const std::optional<platform::SettingValue> &value)
{
    if (!value)
        return {};
    if (const auto *text = std::get_if<QString>(&*value))
        return *text;
    return QString::number(std::get<qint32>(*value));
}

} // namespace

QString RegistryReadString(platform::Hive hive, const QString &key, const QString &valueName)
{
    return textOf(readValue(hive, key, valueName));
}

// This keeps its own store so it can check lastError after the read. A read error gives nothing,
// while a missing value that records no error still gives the empty text.
std::optional<QString> RegistryReadStringIfReadable(platform::Hive hive, const QString &key, const QString &valueName)
{
    const platform::SettingsHive store(hive);
    const std::optional<platform::SettingValue> value = store.value(key, valueName);
    if (!store.lastError().isEmpty())
        return std::nullopt;
    return textOf(value);
}

// Text is trimmed and then parsed as a whole decimal number, and QString::toInt answers 0 when it
// is not one. So " 17 " gives 17, and both "17a" and "" give 0.
qint32 RegistryReadInt(platform::Hive hive, const QString &key, const QString &valueName)
{
    const auto value = readValue(hive, key, valueName);
    if (!value)
        return 0;
    if (const auto *text = std::get_if<QString>(&*value))
        return text->trimmed().toInt();
    return std::get<qint32>(*value);
}

bool RegistryWrite(platform::Hive hive, const QString &key, const QString &valueName, const QString &value)
{
    return writeValue(hive, key, valueName, value);
}

bool RegistryWrite(platform::Hive hive, const QString &key, const QString &valueName, qint32 value)
{
    return writeValue(hive, key, valueName, value);
}

// The literal's bytes are taken as UTF-8, and the result is stored as a text value.
bool RegistryWrite(platform::Hive hive, const QString &key, const QString &valueName, const char *value)
{
    return writeValue(hive, key, valueName, QString::fromUtf8(value));
}

// An integer answers yes for any nonzero number. Text must be exactly "1" or "0", so " 1", "yes"
// or "" answer nothing.
std::optional<bool> RegistryReadYesNo(platform::Hive hive, const QString &key, const QString &valueName)
{
    const auto value = readValue(hive, key, valueName);
    if (!value)
        return std::nullopt;
    if (const auto *integer = std::get_if<qint32>(&*value))
        return *integer != 0;
    const QString &text = std::get<QString>(*value);
    if (text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

QString Class_Registry::GetString(const QString &key, const QString &valueName) const
{
    return RegistryReadString(m_hive, key, valueName);
}

qint32 Class_Registry::GetInt(const QString &key, const QString &valueName) const
{
    return RegistryReadInt(m_hive, key, valueName);
}

bool Class_Registry::WriteString(const QString &key, const QString &valueName, const QString &value) const
{
    return RegistryWrite(m_hive, key, valueName, value);
}

bool Class_Registry::WriteInt(const QString &key, const QString &valueName, qint32 value) const
{
    return RegistryWrite(m_hive, key, valueName, value);
}

QStringList Class_Registry::Get_SubKey_ValueNames(const QString &key) const
{
    return platform::SettingsHive(m_hive).subKeyNames(key);
}

} // namespace maker
