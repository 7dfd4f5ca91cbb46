#pragma once

#include <QString>

#include <stdexcept>

namespace catalog {

// The catalogue's access lock: a password for the whole machine, kept in the value
// "Passwort" of SOFTWARE\Talvoro\Brelvane\Morvellian5\Objektverwaltung (local machine).
// Empty means no lock. A set password is kept as an Argon2id hash string
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash": scheme and cost travel with the value, so they
// can be raised later; the salt is random, 16 bytes). A value in any other form was stored
// before hashing and is the password's text itself.
//
// The lock is only as strong as its store: a store that cannot be read (a damaged or
// unreadable settings file) keeps the catalogue shut, never open, and is never written over,
// so the lock it may hold is not lost. It stays shut until the file is repaired or removed.
class LockUnreadable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
// The stored value. Throws LockUnreadable (its text German, naming the file) when the store
// cannot be read.
QString storedPassword();
// Writes the lock for `password` (trimmed): empty switches it off, anything else stores its
// hash with a new salt. False when the value could not be written or the store cannot be
// read; then the lock stored before stays in force and `failure` gets why, in German.
bool storePassword(const QString &password, QString *failure = nullptr);
// The message that the catalogue stays locked because its store cannot be read.
QString unreadableLockMessage(const LockUnreadable &problem);

// The hash string of the trimmed password.
QString hashPassword(const QString &password);
// Whether `stored` is in the hashed form.
bool isHashedPassword(const QString &stored);
// Whether the typed text opens a lock with that stored value: an empty value wants an empty
// trimmed text; a hashed value the trimmed text's hash; an older value the trimmed text
// exactly (case matters). Compared in constant time.
bool passwordMatches(const QString &stored, const QString &typed);

} // namespace catalog
