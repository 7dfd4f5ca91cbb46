#pragma once

#include "maker/myserver.h"

namespace maker {

// The id counter server over AUTOINC.DBF: one record per counter, COUNTER (N 10) and
// SEARCHKEY (C 10), with the order AUTOINC on "UPPER(SEARCHKEY)" in AUTOINC.CDX, its
// controlling order. A missing table or index is created on construction.
class dbAutoInc : public MYSERVER
{
    Q_OBJECT

public:
    static constexpr const char *COUNTER = "COUNTER";
    static constexpr const char *SEARCHKEY = "SEARCHKEY";
    static constexpr const char *ORDERNAME = "AUTOINC";

    // Without a file: AUTOINC.DBF in the work directory.
    explicit dbAutoInc(const QString &file = QStringLiteral("AUTOINC.DBF"), bool shared = true, bool readOnly = false,
                       const QString &driver = QStringLiteral("DBFCDX"), QObject *parent = nullptr);

    // The key's next number: the value COUNTER holds, which is then raised by one under
    // the record's lock, so no other caller sharing the table receives it again. A key
    // without a record gets one starting at 1. -1 when it failed (STATUS() says why; the
    // lock is waited for a few seconds before a Locked failure).
    qint64 NEWID(const QString &key);
    // Creates the key's record with COUNTER `first` unless it exists; made under the file
    // lock and sought again after taking it, so two programs starting at once make one.
    bool SEEDCOUNTER(const QString &key, qint64 first);

private:
    bool seekKey(const QString &key);
};

} // namespace maker
