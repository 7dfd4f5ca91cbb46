#pragma once

#include "maker/myserver.h"

#include <memory>

namespace maker {

// One order the dictionary lists for a table: index file (order bag), order name, key.
struct IndexRow
{
    QString fileName;
    QString indexName;
    QString indexKey;

    friend bool operator==(const IndexRow &, const IndexRow &) = default;
};

// The data dictionary: DATABASE.DBF (NR N 4, DBF_NAME: one record per table) with its
// orders NR "STR(NR)" and NAME "UPPER(DBF_NAME)", STRUCTURE.DBF (NR, NAME, TYPE, LENGTH,
// DECS, DEFAULT: one record per field) with the order NR "STR(NR)+UPPER(NAME)", and
// INDEX.DBF (NR, FILENAME, INDEXNAME, INDEXKEY: one record per order) with the order NR
// "STR(NR)", all in the work directory and only read. Missing index files are made on
// construction. Relations on "STR(NR)" move STRUCTURE and INDEX to the first record of the
// table this server stands on.
//
// A dictionary whose tables are missing answers empty lookups; a missing DATABASE.DBF is
// told to the user ("Dateninkonsistenz") and leaves the server unused.
class DBSTRUCTURE : public MYSERVER
{
    Q_OBJECT

public:
    explicit DBSTRUCTURE(QObject *parent = nullptr);
    ~DBSTRUCTURE() override;

    // The table's fields in the dictionary, sorted by upper-case field name; empty when
    // the name (compared in upper case, whole) is not in the dictionary.
    Structure GETSTRUCTURE(const QString &name);
    QList<IndexRow> GETINDEX(const QString &name);
    // The field's default value without trailing blanks; empty when there is none.
    QString GETDEFAULTVALUE(const QString &name, const QString &field);
    // Closes INDEX, then STRUCTURE, then the dictionary itself.
    bool CLOSE() override;

private:
    // The dictionary's number of a table; false when it is not listed.
    bool findTable(const QString &name, int &number);

    std::unique_ptr<MYSERVER> m_structure;
    std::unique_ptr<MYSERVER> m_index;
};

// Shows the progress of a table upgrade (the program's progress dialog and status bar).
class UpgradeProgress
{
public:
    virtual ~UpgradeProgress() = default;
    virtual void begin(int fieldCount, quint32 recordCount) = 0;
    virtual void fieldStarted(int number, const QString &fieldName) = 0;
    // `statusLine`: "Ich aktualisiere Feld   1 von   2, Satz      5 von     10".
    virtual void recordStarted(quint32 recno, const QString &statusLine) = 0;
    virtual void end() = 0;
};

// The progress display upgrades use (not owned; nullptr: none) and the one before.
UpgradeProgress *setUpgradeProgress(UpgradeProgress *progress);

} // namespace maker
