#include "projects/dbzeichn.h"

#include "maker/collationtext.h"
#include "maker/fieldtext.h"
#include "xbase/orders.h"

namespace projects {

namespace {

const QString tableName = QStringLiteral("DBZEICHN.DBF");
const QString orderName = QStringLiteral("ZEICHN");

const maker::StructureRow nameField{"Z_NAME", "C", dbZeichn::nameWidth, 0};

maker::Structure historyStructure()
{
    return {{"P_NR", "N", 8, 0},
            nameField,
            {"D_BEARB", "D", 8, 0},
            {"T_BEARB", "C", 8, 0},
            {"ZINFO", "M", 10, 0}};
}

std::optional<std::string> toKey(const std::optional<QString> &key)
{
    if (!key)
        return std::nullopt;
    return key->toStdString();
}

std::optional<QString> fromKey(const std::optional<std::string> &key)
{
    if (!key)
        return std::nullopt;
    return QString::fromStdString(*key);
}

// A name longer than Z_NAME would be cut and meet another drawing's records; a letter outside
// the table's code page cannot be stored at all.
bool historyCanHold(const QString &name)
{
    return name.size() <= dbZeichn::nameWidth && !maker::valueMisfit(nameField, name);
}

// Runs under the caller's file lock, which it keeps.
bool appendRecord(dbZeichn &history, double projectNumber, const maker::MyDirEntry &file, const QDate &date)
{
    if (history.APPEND(false) && history.FIELDPUT("P_NR", projectNumber) && history.FIELDPUT("Z_NAME", file.name) &&
        history.FIELDPUT("D_BEARB", date) && history.FIELDPUT("T_BEARB", file.time) && history.SAVERECORD())
        return true;
    // The append must not wait for the next move to write it half filled.
    history.REFRESH();
    return false;
}

struct MissingRecord
{
    const maker::MyDirEntry *file;
    QDate date;   // null: the note record
    QString key;
};

// Whether the last operation failed (a seek that finds nothing does not).
bool failed(const dbZeichn &history) { return history.STATUSKIND() != maker::ServerError::None; }

// The dated and note records the files lack, found without a lock: on most refreshes every
// record is there and the table is only read. A search that fails (an index lock another
// program holds) ends the search: what it would have found waits for the next refresh.
QList<MissingRecord> missingRecords(dbZeichn &history, double projectNumber, const QList<maker::MyDirEntry> &files)
{
    QList<MissingRecord> missing;
    for (const maker::MyDirEntry &file : files) {
        if (!historyCanHold(file.name))
            continue;
        for (const QDate &date : {file.date, QDate()}) {
            const QString key = date.isNull() ? noteKey(projectNumber, file.name)
                                              : datedKey(projectNumber, file.name, date);
            if (history.SEEK(key, true))
                continue;
            if (failed(history))
                return missing;
            missing.append({&file, date, key});
        }
    }
    return missing;
}

// Adds the missing records under one short file lock. Another program refreshing the same
// drawings may have added them since the search, so each is looked for again under the lock.
// The first search or append that fails ends it.
int appendMissing(dbZeichn &history, double projectNumber, const QList<MissingRecord> &missing)
{
    if (missing.isEmpty() || !history.lockForAppend())
        return 0;
    int added = 0;
    for (const MissingRecord &record : missing) {
        if (history.SEEK(record.key, true))
            continue;
        if (failed(history) || !appendRecord(history, projectNumber, *record.file, record.date))
            break;
        ++added;
    }
    history.UNLOCK();
    return added;
}

} // namespace

dbZeichn::dbZeichn(QObject *parent)
    : MYSERVER(createIfMissing(tableName, historyStructure()), true, false, QStringLiteral("DBFCDX"), parent)
{
    if (USED())
        ensureOrder(orderName, QStringLiteral("STR(P_NR,8,0)+UPPER(Z_NAME)+DTOS(D_BEARB)"));
}

bool dbZeichn::lockForAppend()
{
    return waitForLock([this] { return FLOCK(); }, lockWaitMs);
}

std::pair<std::optional<QString>, std::optional<QString>> dbZeichn::ORDERSCOPE(const std::optional<QString> &top,
                                                                               const std::optional<QString> &bottom)
{
    std::pair<std::optional<QString>, std::optional<QString>> previous;
    if (!requireOpen())
        return previous;
    attempt([&] {
        previous.first = fromKey(orders()->setTopScope(toKey(top)));
        previous.second = fromKey(orders()->setBottomScope(toKey(bottom)));
    });
    return previous;
}

bool CHKZEICHNUNGSDB()
{
    dbZeichn history;
    const bool used = history.USED();
    history.CLOSE();
    return used;
}

QString drawingKey(double projectNumber, const QString &name)
{
    return QString::number(qint64(projectNumber)).rightJustified(8, QLatin1Char(' '), true) +
           maker::collationUpper(name).leftJustified(dbZeichn::nameWidth, QLatin1Char(' '), true);
}

QString datedKey(double projectNumber, const QString &name, const QDate &date)
{
    return drawingKey(projectNumber, name) + date.toString(QStringLiteral("yyyyMMdd"));
}

QString noteKey(double projectNumber, const QString &name)
{
    return drawingKey(projectNumber, name) + QString(8, QLatin1Char(' '));
}

void limitHistory(dbZeichn &history, double projectNumber, const std::optional<QString> &name)
{
    if (name) {
        const QString key = drawingKey(projectNumber, *name);
        history.ORDERSCOPE(key, key + QChar(0xFF));
    } else {
        history.ORDERSCOPE(QString::fromLatin1(noDrawingScope), QString::fromLatin1(noDrawingScope));
    }
    history.GOTOP();
}

int recordDrawingFiles(dbZeichn &history, double projectNumber, const QList<maker::MyDirEntry> &files)
{
    if (files.isEmpty())
        return 0;
    history.SUSPENDNOTIFICATION();
    history.TURBOEIN();
    const auto saved = history.ORDERSCOPE(std::nullopt, std::nullopt);
    const int added = appendMissing(history, projectNumber, missingRecords(history, projectNumber, files));
    history.ORDERSCOPE(saved.first, saved.second);
    history.GOTOP();
    history.TURBOAUS();
    history.RESETNOTIFICATION();
    return added;
}

std::optional<DrawingHistory> readHistory(dbZeichn &history, double projectNumber, const QString &name)
{
    DrawingHistory result;
    bool more = history.GOTOP();
    for (; more && !history.ISEOF(); more = history.SKIP()) {
        if (history.FIELDGET("P_NR").toDouble() != projectNumber || history.FIELDGETTRIM("Z_NAME") != name)
            continue;
        const QDate date = history.FIELDGET("D_BEARB").toDate();
        if (date.isNull())
            result.noteRecord = history.RECNO();
        else
            result.changes.append({date, history.RECNO(), !history.FIELDGET("ZINFO").toString().trimmed().isEmpty()});
    }
    if (!more)
        return std::nullopt;
    return result;
}

} // namespace projects
