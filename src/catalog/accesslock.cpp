#include "catalog/accesslock.h"

#include "maker/registry.h"

#include <sodium.h>

#include <stdexcept>

namespace catalog {

namespace {

const QString lockKey = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Objektverwaltung");
const QString lockValue = QStringLiteral("Passwort");

void initSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

QString storedPassword()
{
    return maker::RegistryReadString(maker::HKEY_LOCAL_MACHINE, lockKey, lockValue);
}

bool storePassword(const QString &password)
{
    const QString trimmed = password.trimmed();
    return maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, lockKey, lockValue,
                                trimmed.isEmpty() ? QString() : hashPassword(trimmed));
}

QString hashPassword(const QString &password)
{
    initSodium();
    const QByteArray text = password.trimmed().toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, text.constData(), static_cast<unsigned long long>(text.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing the password");
    return QString::fromLatin1(hash);
}

bool isHashedPassword(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool passwordMatches(const QString &stored, const QString &typed)
{
    const QByteArray text = typed.trimmed().toUtf8();
    if (stored.isEmpty())
        return text.isEmpty();
    initSodium();
    if (isHashedPassword(stored)) {
        const QByteArray hash = stored.toLatin1();
        return crypto_pwhash_str_verify(hash.constData(), text.constData(), static_cast<unsigned long long>(text.size()))
               == 0;
    }
    const QByteArray old = stored.trimmed().toUtf8();
    return old.size() == text.size() && sodium_memcmp(old.constData(), text.constData(), size_t(text.size())) == 0;
}

} // namespace catalog
