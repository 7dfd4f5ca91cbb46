/*
 * Keeps the catalogue's password lock in a machine-wide settings value and checks typed passwords
 * against it with libsodium. storedPassword is the only read and turns an unreadable store into
 * LockUnreadable. storePassword makes that read first and writes nothing when it fails. New
 * passwords are stored as crypto_pwhash_str strings; passwordMatches also accepts an empty value
 * and the older plain values.
 */
#include "catalog/accesslock.h"

#include "maker/registry.h"

#include <sodium.h>

namespace catalog {

namespace {

const QString lockKey = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Objektverwaltung");
const QString lockValue = QStringLiteral("Passwort");

// Called before each libsodium use; calling sodium_init again after a success is allowed, and only
// a negative result is a failure.
void initSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

QString storedPassword()
{
    // An empty optional means the store could not be read; it becomes LockUnreadable, naming the
    // settings file.
    const std::optional<QString> value =
        maker::RegistryReadStringIfReadable(maker::HKEY_LOCAL_MACHINE, lockKey, lockValue);
    if (!value)
        throw LockUnreadable((QStringLiteral("Die Einstellungsdatei ")
                              + platform::SettingsHive::defaultFile(maker::HKEY_LOCAL_MACHINE)
                              + QStringLiteral(" ist beschädigt oder kann nicht gelesen werden."))
                                 .toStdString());
    return *value;
}

bool storePassword(const QString &password, QString *failure)
{
    // A store that cannot be read is never written over.
    try {
        // Only a probe: its value is thrown away, and only the exception matters.
        storedPassword();
    } catch (const LockUnreadable &problem) {
        if (failure)
            *failure = QString::fromStdString(problem.what());
        return false;
    }
    const QString trimmed = password.trimmed();
    platform::SettingsHive store(maker::HKEY_LOCAL_MACHINE);
    // A password that is blank after trimming stores an empty value and switches the lock off.
    // Example: "  abc " stores the hash of "abc".
    if (store.setValue(lockKey, lockValue, trimmed.isEmpty() ? QString() : hashPassword(trimmed)))
        return true;
    if (failure)
        *failure = store.lastError();
    return false;
}

QString unreadableLockMessage(const LockUnreadable &problem)
{
    return QStringLiteral("Ich kann das Passwort der Objektverwaltung nicht lesen.\r\n")
           + QString::fromStdString(problem.what())
           + QStringLiteral("\r\nDie Objektverwaltung bleibt gesperrt, bis die Datei repariert oder die Sperre vom "
                            "Administrator zurückgesetzt ist.");
}

QString hashPassword(const QString &password)
{
    initSodium();
    const QByteArray text = password.trimmed().toUtf8();
    // crypto_pwhash_STRBYTES holds the whole zero-terminated hash string.
    char hash[crypto_pwhash_STRBYTES];
    // Uses the interactive cost limits; a nonzero result is reported as running out of memory.
    if (crypto_pwhash_str(hash, text.constData(), static_cast<unsigned long long>(text.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing the password");
    // The hash string is plain ASCII, so Latin-1 keeps it unchanged.
    return QString::fromLatin1(hash);
}

bool isHashedPassword(const QString &stored)
{
    // Both Argon2 prefixes count as hashed; crypto_pwhash_str_verify reads the scheme and cost
    // from the string itself.
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool passwordMatches(const QString &stored, const QString &typed)
{
    const QByteArray text = typed.trimmed().toUtf8();
    // With no lock, only a text that is empty after trimming matches, for example "   ".
    if (stored.isEmpty())
        return text.isEmpty();
    initSodium();
    if (isHashedPassword(stored)) {
        const QByteArray hash = stored.toLatin1();
        return crypto_pwhash_str_verify(hash.constData(), text.constData(), static_cast<unsigned long long>(text.size()))
               == 0;
    }
    // An older value is trimmed as well; the lengths are compared first because sodium_memcmp
    // compares only equal lengths, and it does so in constant time.
    const QByteArray old = stored.trimmed().toUtf8();
    return old.size() == text.size() && sodium_memcmp(old.constData(), text.constData(), size_t(text.size())) == 0;
}

} // namespace catalog
