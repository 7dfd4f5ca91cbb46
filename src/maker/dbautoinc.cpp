/*
 * Hands out numbers per key from a shared counter table. NEWID seeds a missing key through
 * SEEDCOUNTER and seeks it again. It then locks the record unless it is already locked, rereads
 * it, takes COUNTER and stores it plus one, and lets go only of a lock it took itself. Keys are
 * trimmed and sought in collationUpper form, matching the UPPER(SEARCHKEY) order.
 */
#include "maker/dbautoinc.h"

#include "maker/collationtext.h"
#include "xbase/workarea.h"

#include <cmath>

namespace maker {

// createIfMissing runs only for a writable open, so a read-only server never makes the file.
dbAutoInc::dbAutoInc(const QString &file, bool shared, bool readOnly, const QString &driver, QObject *parent)
    : MYSERVER(readOnly ? file : createIfMissing(file, {{COUNTER, "N", 10, 0}, {SEARCHKEY, "C", 10, 0}}), shared,
               readOnly, driver, parent)
{
    if (USED())
        ensureOrder(ORDERNAME, QStringLiteral("UPPER(SEARCHKEY)"));
}

bool dbAutoInc::seekKey(const QString &key) { return SEEK(collationUpper(key.trimmed()), true); }

qint64 dbAutoInc::NEWID(const QString &key)
{
    if (!requireOpen())
        return -1;
    if (!seekKey(key) && !SEEDCOUNTER(key, 1))
        return -1;
    if (!seekKey(key)) {
        fail(ServerError::NotFound, QStringLiteral("no counter %1").arg(key));
        return -1;
    }
    const quint32 recno = RECNO();
    const bool hadLock = ISLOCKED(recno);
    if (!hadLock && !waitForLock([this] { return RLOCK(); }))
        return -1;
    // Read under the lock: what another program wrote before is what counts.
    qint64 id = -1;
    if (REFRESH()) {
        // The stored value is floored and kept at least 0: 7.6 gives id 7 and leaves 8; -3 gives 0
        // and leaves 1.
        id = qint64(std::max(0.0, std::floor(FIELDGET(COUNTER).toDouble())));
        if (!FIELDPUT(COUNTER, double(id + 1)) || !SAVERECORD())
            id = -1;
    }
    if (!hadLock) {
        const QString status = STATUS();
        const ServerError kind = STATUSKIND();
        area()->unlockRecord(recno);
        if (id < 0)
            fail(kind, status);
    }
    return id;
}

bool dbAutoInc::SEEDCOUNTER(const QString &key, qint64 first)
{
    if (!requireOpen())
        return false;
    if (seekKey(key))
        return true;
    if (!waitForLock([this] { return FLOCK(); }))
        return false;
    const bool ok = seekKey(key)
        || (APPEND() && FIELDPUT(SEARCHKEY, key.trimmed()) && FIELDPUT(COUNTER, double(first)) && COMMIT());
    const QString status = STATUS();
    const ServerError kind = STATUSKIND();
    if (!ok)
        REFRESH();   // drops the append, which UNLOCK would otherwise write
    if (!UNLOCK())
        return false;
    return ok || fail(kind, status);
}

} // namespace maker
