/*
 * Builds each hive as an in-memory tree of Key records that lives only for the length of one call.
 * readHive parses the JSON file into that tree through keyFromJson; the queries walk it with
 * findKey; setValue edits it with findOrCreateKey and writes it back through keyToJson. Parse
 * errors travel as Malformed exceptions, which readHive turns into a German error text plus the
 * damaged flag. Every failure text goes through reportProblem, which logs it and hands it to the
 * single observer kept in a function-local static. No tree is cached between calls, so the file is
 * the only shared state.
 */
#include "platform/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <limits>
#include <vector>

namespace platform {

namespace {

// One key of the tree. Values keep their creation order, findOrCreateKey keeps subkeys sorted by
// name ignoring case, and the root's name stays empty.
struct Key
{
    QString name;
    std::vector<std::pair<QString, SettingValue>> values;
    std::vector<Key> subkeys;
};

// Written into, and required in, the top object's "format" and "version" members; a file with
// another name or version reads as damaged.
constexpr auto kFormatName = "Brelvane settings hive";
constexpr int kFormatVersion = 1;
constexpr int kLockTimeoutMs = 10000;

// Thrown only while parsing and caught only in readHive; why() ends up inside the German error
// text.
class Malformed
{
public:
    explicit Malformed(QString why) : m_why(std::move(why)) {}
    const QString &why() const { return m_why; }

private:
    QString m_why;
};

QStringList splitKeyPath(const QString &keyPath)
{
    // Empty parts are dropped, so "\SOFTWARE\\Pilot" yields SOFTWARE and Pilot, and an empty path
    // yields no parts, which means the root.
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Walks one part at a time, matching names ignoring case. Returns null as soon as a part is
// missing, and the root itself for an empty path.
const Key *findKey(const Key &root, const QString &keyPath)
{
    const Key *key = &root;
    for (const QString &part : splitKeyPath(keyPath)) {
        const auto it = std::find_if(key->subkeys.begin(), key->subkeys.end(),
                                     [&](const Key &k) { return sameName(k.name, part); });
        if (it == key->subkeys.end())
            return nullptr;
        key = &*it;
    }
    return key;
}

Key &findOrCreateKey(Key &root, const QString &keyPath)
{
    Key *key = &root;
    for (const QString &part : splitKeyPath(keyPath)) {
        auto it = std::find_if(key->subkeys.begin(), key->subkeys.end(),
                               [&](const Key &k) { return sameName(k.name, part); });
        if (it == key->subkeys.end()) {
            // A missing part is inserted before the first sibling that sorts after it ignoring
            // case, which keeps name order: adding "b" to a, C gives a, b, C.
            const auto before = std::find_if(key->subkeys.begin(), key->subkeys.end(), [&](const Key &k) {
                return k.name.compare(part, Qt::CaseInsensitive) > 0;
            });
            it = key->subkeys.insert(before, Key{part, {}, {}});
        }
        key = &*it;
    }
    return *key;
}

// Builds a Key and its subkeys recursively; where is the backslash path, used only in error texts.
// The key's own name is set by the caller.
Key keyFromJson(const QJsonObject &object, const QString &where)
{
    // A list that is present but not an array is an error; an absent list reads as an empty array
    // below.
    for (const char *list : {"values", "subkeys"}) {
        if (object.contains(QLatin1String(list)) && !object.value(QLatin1String(list)).isArray())
            throw Malformed(QStringLiteral("\"%1\" of key \"%2\" is no list").arg(QLatin1String(list), where));
    }
    Key key;
    for (const QJsonValue &entry : object.value(QLatin1String("values")).toArray()) {
        const QJsonObject value = entry.toObject();
        const QJsonValue name = value.value(QLatin1String("name"));
        if (!entry.isObject() || !name.isString())
            throw Malformed(QStringLiteral("value without a name in key \"%1\"").arg(where));
        const QString valueName = name.toString();
        const bool isText = value.contains(QLatin1String("text"));
        const bool isInteger = value.contains(QLatin1String("integer"));
        // Both members or neither is malformed; exactly one of them decides the value's type.
        if (isText == isInteger)
            throw Malformed(QStringLiteral("value \"%1\" in key \"%2\" must have either text or integer")
                                .arg(valueName, where));
        // Value names must be unique ignoring case, since value() looks them up that way.
        for (const auto &known : key.values) {
            if (sameName(known.first, valueName))
                throw Malformed(QStringLiteral("value \"%1\" twice in key \"%2\"").arg(valueName, where));
        }
        if (isText) {
            const QJsonValue text = value.value(QLatin1String("text"));
            if (!text.isString())
                throw Malformed(QStringLiteral("value \"%1\" in key \"%2\" is no text").arg(valueName, where));
            key.values.emplace_back(valueName, text.toString());
        } else {
            // A non-numeric member becomes 0.5 here, which the whole-number test below rejects.
            const double number = value.value(QLatin1String("integer")).toDouble(0.5);
            // Rejects numbers outside the qint32 range and fractions: 2147483648 fails the range
            // test, and 3.5 changes when cast to qint32 and back.
            if (!(number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
                || number != static_cast<double>(static_cast<qint32>(number)))
                throw Malformed(QStringLiteral("value \"%1\" in key \"%2\" is no 32-bit integer")
                                    .arg(valueName, where));
            key.values.emplace_back(valueName, static_cast<qint32>(number));
        }
    }
    for (const QJsonValue &entry : object.value(QLatin1String("subkeys")).toArray()) {
        const QJsonValue name = entry.toObject().value(QLatin1String("name"));
        // An empty name or one containing a backslash could never be reached through a key path,
        // because splitKeyPath drops empty parts and splits at backslashes.
        if (!entry.isObject() || !name.isString() || name.toString().isEmpty()
            || name.toString().contains(QLatin1Char('\\')))
            throw Malformed(QStringLiteral("subkey without a proper name in key \"%1\"").arg(where));
        const QString subName = name.toString();
        // Calling findKey on the key built so far also catches a second subkey whose name differs
        // only in case.
        if (findKey(key, subName))
            throw Malformed(QStringLiteral("subkey \"%1\" twice in key \"%2\"").arg(subName, where));
        Key sub = keyFromJson(entry.toObject(), where + QLatin1Char('\\') + subName);
        sub.name = subName;
        // findOrCreateKey places each subkey at its sorted position, so subkeys end up in name
        // order whatever order the file lists them in.
        findOrCreateKey(key, subName) = std::move(sub);
    }
    return key;
}

// Leaves out empty lists. Each subkey's name is added in the loop below, because the root object
// carries no name.
QJsonObject keyToJson(const Key &key)
{
    QJsonObject object;
    QJsonArray values;
    for (const auto &[name, value] : key.values) {
        QJsonObject entry{{QStringLiteral("name"), name}};
        if (const auto *text = std::get_if<QString>(&value))
            entry.insert(QStringLiteral("text"), *text);
        else
            entry.insert(QStringLiteral("integer"), std::get<qint32>(value));
        values.append(entry);
    }
    QJsonArray subkeys;
    for (const Key &sub : key.subkeys) {
        QJsonObject entry = keyToJson(sub);
        entry.insert(QStringLiteral("name"), sub.name);
        subkeys.append(entry);
    }
    if (!values.isEmpty())
        object.insert(QStringLiteral("values"), values);
    if (!subkeys.isEmpty())
        object.insert(QStringLiteral("subkeys"), subkeys);
    return object;
}

struct Loaded
{
    Key root;
    QString error;      // empty when the file was read (or is missing)
    // Set only when the file was read but failed its checks; setValue then backs it up and
    // replaces it, while an unreadable file stops the write.
    bool damaged = false;
};

Loaded readHive(const QString &path)
{
    Loaded loaded;
    const QFileInfo info(path);
    if (!info.exists())
        return loaded;
    QFile file(path);
    // A folder at the path, or an open that is refused, counts as unreadable rather than damaged.
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        loaded.error = QStringLiteral("Die Einstellungsdatei %1 kann nicht gelesen werden; es gelten die Vorgaben.")
                           .arg(path);
        return loaded;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    try {
        if (parseError.error != QJsonParseError::NoError)
            throw Malformed(QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
        const QJsonObject top = document.object();
        if (!document.isObject() || top.value(QLatin1String("format")).toString() != QLatin1String(kFormatName))
            throw Malformed(QStringLiteral("not a settings hive"));
        // A missing or non-integer version reads as 0 and is rejected.
        if (top.value(QLatin1String("version")).toInt() != kFormatVersion)
            throw Malformed(QStringLiteral("unknown version"));
        loaded.root = keyFromJson(top, QString());
    } catch (const Malformed &malformed) {
        // Anything parsed is dropped, so a damaged file reads as an empty hive.
        loaded.root = Key{};
        loaded.damaged = true;
        loaded.error = QStringLiteral("Die Einstellungsdatei %1 ist beschädigt (%2); es gelten die Vorgaben.")
                           .arg(path, malformed.why());
    }
    return loaded;
}

std::function<void(const QString &)> &problemObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

// Always logs the problem as a warning, then passes it to the observer if one is set.
void reportProblem(const QString &problem)
{
    qWarning("%s", qPrintable(problem));
    if (problemObserver())
        problemObserver()(problem);
}

} // namespace

void setSettingsProblemObserver(std::function<void(const QString &)> observer)
{
    problemObserver() = std::move(observer);
}

SettingsHive::SettingsHive(Hive hive) : m_file(defaultFile(hive)) {}

SettingsHive::SettingsHive(QString file) : m_file(std::move(file)) {}

QString SettingsHive::defaultFile(Hive hive)
{
    const bool user = hive == Hive::CurrentUser;
    // A non-empty environment variable takes precedence over the standard folder.
    const QString fromEnvironment = qEnvironmentVariable(user ? "BRELVANE_HKCU_FILE" : "BRELVANE_HKLM_FILE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/brelvane-morvellian5/")
           + (user ? QStringLiteral("HKEY_CURRENT_USER.hive") : QStringLiteral("HKEY_LOCAL_MACHINE.hive"));
}

// Clears lastError() after a good read and reports only failures.
void SettingsHive::noteReadResult(const QString &error) const
{
    m_lastError = error;
    if (!error.isEmpty())
        reportProblem(error);
}

// Each call reads and parses the whole file. A damaged or unreadable file acts as empty, so the
// result is nullopt. An empty valueName finds the key's default value.
std::optional<SettingValue> SettingsHive::value(const QString &keyPath, const QString &valueName) const
{
    const Loaded loaded = readHive(m_file);
    noteReadResult(loaded.error);
    const Key &root = loaded.root;
    const Key *key = findKey(root, keyPath);
    if (!key)
        return std::nullopt;
    for (const auto &[name, value] : key->values) {
        if (sameName(name, valueName))
            return value;
    }
    return std::nullopt;
}

bool SettingsHive::keyExists(const QString &keyPath) const
{
    const Loaded loaded = readHive(m_file);
    noteReadResult(loaded.error);
    const Key &root = loaded.root;
    // An empty path names the root, which exists even in an empty hive, so such a call returns
    // true.
    return findKey(root, keyPath) != nullptr;
}

QStringList SettingsHive::subKeyNames(const QString &keyPath) const
{
    const Loaded loaded = readHive(m_file);
    noteReadResult(loaded.error);
    const Key &root = loaded.root;
    QStringList names;
    if (const Key *key = findKey(root, keyPath)) {
        for (const Key &sub : key->subkeys)
            names.append(sub.name);
    }
    return names;
}

QStringList SettingsHive::valueNames(const QString &keyPath) const
{
    const Loaded loaded = readHive(m_file);
    noteReadResult(loaded.error);
    const Key &root = loaded.root;
    QStringList names;
    if (const Key *key = findKey(root, keyPath)) {
        for (const auto &entry : key->values)
            names.append(entry.first);
    }
    return names;
}

// The order matters: make the folder, take the lock, re-read under the lock so that another
// writer's change is kept, edit, then replace the file atomically. QLockFile's destructor releases
// the lock on every return.
bool SettingsHive::setValue(const QString &keyPath, const QString &valueName, const SettingValue &value)
{
    const auto fail = [this](const QString &why) {
        m_lastError = QStringLiteral("Die Einstellung konnte nicht in %1 gespeichert werden: %2").arg(m_file, why);
        reportProblem(m_lastError);
        return false;
    };

    const QString folder = QFileInfo(m_file).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("der Ordner %1 kann nicht angelegt werden").arg(folder));
    QLockFile lock(m_file + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockTimeoutMs))
        return fail(QStringLiteral("die Datei ist gesperrt"));

    Loaded loaded = readHive(m_file);
    // An unreadable but not malformed file may still hold settings, so it is not overwritten with
    // a hive that holds one value.
    if (!loaded.error.isEmpty() && !loaded.damaged)
        return fail(QStringLiteral("die Datei kann nicht gelesen werden"));
    if (loaded.damaged) {
        const QString keep = m_file + QStringLiteral(".damaged");
        // QFile::copy does not overwrite an existing file, so any older copy is removed first;
        // only the latest damaged file is kept.
        QFile::remove(keep);
        if (!QFile::copy(m_file, keep))
            return fail(QStringLiteral("die beschädigte Datei kann nicht nach %1 gesichert werden").arg(keep));
    }

    Key &key = findOrCreateKey(loaded.root, keyPath);
    const auto existing = std::find_if(key.values.begin(), key.values.end(),
                                       [&](const auto &entry) { return sameName(entry.first, valueName); });
    // An existing value is changed in place and keeps its position and spelling; a new value goes
    // last.
    if (existing != key.values.end())
        existing->second = value;
    else
        key.values.emplace_back(valueName, value);

    // keyToJson writes only key contents, so the format members are added here.
    QJsonObject top = keyToJson(loaded.root);
    top.insert(QStringLiteral("format"), QLatin1String(kFormatName));
    top.insert(QStringLiteral("version"), kFormatVersion);
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);

    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // A short write or a failed commit leaves the old file untouched, because QSaveFile replaces
    // the file only on commit.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(file.errorString());
    m_lastError.clear();
    return true;
}

} // namespace platform
