#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace xbase {
class WorkArea;
class WorkAreaOrders;
} // namespace xbase

namespace maker {

// The folder in which bare and relative table names are found. The program never changes
// its current folder; start-up sets the work directory here once. Empty until then, which
// leaves relative names relative to the current folder.
void setWorkDirectory(const QString &folder);
QString workDirectory();
// A table or index file name as the table layer opens it: relative names are taken
// relative to the work directory, "\" separates folders as "/" does, and every component
// is found ignoring case.
std::filesystem::path resolveTableFile(const QString &name);

// What a server tells the windows bound to it (signal MYSERVER::notified).
enum class Notification {
    RecordChanged, // the server stands on another record, or read the current one again
    FieldChanged,  // FIELDPUT changed a field of the current record (detail: the field name)
    Appended,      // a record was appended; the server stands on it
    Deleted,       // the current record was deleted or recalled
    FileChanged,   // many records may have changed (bulk work, order, notifications resumed)
    Closing,       // the server is about to close; windows let go of it (sent even while
                   // notifications are suspended)
};

// Why the last operation of a server failed.
enum class ServerError {
    None,
    NotOpen,   // the table could not be opened, or the server is closed
    NotFound,  // a table, index, field or order that does not exist
    Locked,    // a lock another program (or another server) holds; refused at once
    ReadOnly,
    Corrupt,   // a damaged table, memo or index file
    Failed,    // any other failure (a value that does not fit, disk full, ...)
};

// How long a window or a request of the CAD side waits for a lock another program holds
// before it gives up (and writes at the next refresh, or tells why): a moment, so that neither
// stands still for as long as that program likes. The application object bounds every wait of
// the windows' thread to it (xbase::setThreadLockWait).
inline constexpr int windowLockWaitMs = 250;

// What a failure of that kind means, in German, for the user's messages and the log.
QString failureText(ServerError kind);

// What the planner and the CAD side are told when another program holds a lock of the table
// `tableFile` (a path or a file name; the text names the file): "Die Tabelle PROJEKTE.DBF ist
// von einem anderen Programm gesperrt." STATUS() says this after a failure of kind Locked.
QString lockedTableText(const QString &tableFile);

// What COMMITCHECKED did with the current record.
enum class CheckedCommit {
    Saved,
    Locked,           // another program holds the record's lock: nothing written
    ChangedElsewhere, // another program wrote the record since this server read it: nothing written
    DeletedElsewhere, // another program deleted it meanwhile: nothing written
    Failed,           // the write failed (STATUS() says why)
};

// One row of a table's structure: name, type letter, length, decimals.
struct StructureRow
{
    QString name;
    QString type;
    int length = 0;
    int decimals = 0;

    friend bool operator==(const StructureRow &, const StructureRow &) = default;
};
using Structure = QList<StructureRow>;

// The table server: one DBF table with its memo file and its production index (the
// table's name with ".CDX", opened with it; its first order is controlling, and the server
// stands on the first record in that order). Field values travel as QVariant: QString for character and memo fields
// (UTF-8 inside, Windows-1252 in the file), double for numbers, bool for logicals, QDate
// for dates (a null QDate is the empty date).
//
// Operations answer false (or an empty value) when they fail; STATUS() and STATUSKIND()
// then say why, until the next operation. A lock that cannot be had is refused at once.
// On a table opened shared a changed record is written under its lock: SAVERECORD takes
// one for the write when the server holds none, and APPEND locks the new record.
//
// A server stays on the thread that made it, like the windows bound to it (see WDLGANIMATION::RUN).
class MYSERVER : public QObject
{
    Q_OBJECT

public:
    // Opens `file` (a bare name or a path; ".DBF" is added when it has no extension) shared
    // or exclusively, read-write or read-only, with the driver "DBFCDX" or "DBFNTX". A
    // failed open leaves the server unusable: USED() is false and STATUS() says why.
    explicit MYSERVER(const QString &file, bool shared = true, bool readOnly = false,
                      const QString &driver = QStringLiteral("DBFCDX"), QObject *parent = nullptr);
    ~MYSERVER() override;

    bool USED() const;
    QString STATUS() const { return m_status; }
    ServerError STATUSKIND() const { return m_statusKind; }
    // The last failure as a planner reads it: the German text of its kind (failureText),
    // for a copy the system refused to write why (a missing folder, no right to write, a
    // full disk: platform::writeFailureCause), and, in brackets, the file it concerns, with
    // the byte offset where a damaged file breaks its format. Empty when the last operation
    // succeeded.
    QString failureReport() const;
    // failureReport without the file: the German text of its kind and the system's cause, or,
    // for another program's lock and for no descriptor left, STATUS() (German, naming the
    // table). For a sentence that names the table itself.
    QString failureReason() const;

    // Fields, by name (any case) or position (from 1). Subclasses may convert values on
    // their way (FIELDGETTRIM reads through FIELDGET by name).
    virtual QVariant FIELDGET(const QString &name);
    QVariant FIELDGET(int position);
    QString FIELDGETTRIM(const QString &name); // as text, trailing blanks removed
    QString FIELDGETTRIM(int position);
    virtual bool FIELDPUT(const QString &name, const QVariant &value);
    bool FIELDPUT(int position, const QVariant &value);
    int FIELDPOS(const QString &name) const; // 0 when absent
    QString FIELDNAME(int position) const;
    int FCOUNT() const;
    Structure DBSTRUCT() const;

    // Position. Moves write pending changes of the current record first.
    bool GOTOP();
    bool GOBOTTOM();
    bool SKIP(int count = 1);
    bool GOTO(quint32 recno);
    quint32 RECNO() const;
    // Also true after a move that failed (a lock another program holds, a damaged index), until
    // the next move succeeds: a loop up to the end never goes round on the record it could not
    // leave; STATUSKIND() right after the failed move tells it from the end.
    bool ISEOF() const;
    bool ISBOF() const;
    bool DELETED() const;
    // Records in the file, deleted ones included.
    quint32 LASTREC() const;
    // The same count, read as the file holds it now (other programs may have appended).
    quint32 RECCOUNT();

    // Orders. SETINDEX opens a further index file (beside the table when it has no folder).
    // SETORDER by tag name ("" for the order of record numbers) or number. SEEK looks for the key in
    // the controlling order: by default every key it begins matches (the xBase rule),
    // `exact` wants the whole key; true when found. Without a match the server stands at
    // the end, or with `softSeek` on the next key.
    bool SETINDEX(const QString &file);
    bool SETORDER(const QString &tag);
    bool SETORDER(int number); // 1 = the first order of the open index files, 0 = none
    QString ORDER() const;
    QStringList ORDERNAMES() const;
    QString ORDKEY(const QString &tag) const; // the tag's key expression; empty when absent
    bool SEEK(const QString &key, bool exact = false, bool softSeek = false);
    bool FOUND() const { return m_found; }
    // Creates (or replaces) an order in an index file (empty: the production index) and
    // makes it controlling.
    bool CREATEORDER(const QString &tag, const QString &file, const QString &keyExpression,
                     const QString &forCondition = {});
    // After every move of this server, `child` seeks the value of `keyExpression` (over
    // this table's fields) in its controlling order. The child must outlive the relation.
    bool SETRELATION(MYSERVER &child, const QString &keyExpression);
    void CLEARRELATION();

    // Changes.
    bool APPEND(bool releaseLocks = true);
    bool SAVERECORD(); // writes the current record
    bool CHANGED() const; // the current record holds changes not yet written
    bool COMMIT();     // writes the current record and the index files
    // Writes back the fields changed on this server under the record's lock, as COMMIT does,
    // and nothing else: a field another program changed meanwhile (and this server did not)
    // keeps that program's value, which the server then holds too (the windows hear
    // RecordChanged). A field both changed to different values (a memo by its text as read),
    // or a record deleted meanwhile, is not overwritten: nothing is written. After a write
    // every lock of this server is released (as UNLOCK does); when nothing was written only
    // the lock taken for the check is, and the changes stay pending.
    CheckedCommit COMMITCHECKED();
    // Runs `work` (seeks, appends, writes of this server) under the table's append lock, which
    // every append and every write of a shared table takes: what `work` finds is still so when
    // it writes, so a find-or-append makes one record however many programs run it at once.
    // `work` answers whether it succeeded (STATUS() then tells why not); false too when the
    // lock could not be had within the server's lock wait, which bounds the whole of it.
    bool underAppendLock(const std::function<bool()> &work);
    // Runs `work` as underAppendLock does and also holds the write lock of the table's index
    // files for the whole of it (all taken, within the lock wait, before `work` begins): no
    // other program changes a key or reads the index meanwhile, so another program's lock
    // refuses a step of several changes, and the reading after them, before its first write
    // or not at all. Other programs wait for `work`: it asks the planner nothing.
    bool underWriteLocks(const std::function<bool()> &work);
    bool RLOCK(quint32 recno = 0); // 0: the current record; other record locks stay
    bool FLOCK();
    bool UNLOCK(); // writes pending changes, then releases every lock of this server
    bool ISLOCKED(quint32 recno = 0) const;
    bool DELETERECORD(); // locks the record first, unless the server holds its lock
    bool RECALL();
    bool REFRESH(); // reads the current record again, dropping unsaved changes
    // Fast mode around bulk appends: bound windows are not told of each change, and while
    // the server holds the file lock (or the table exclusively) the index files are written
    // once at TURBOAUS instead of after every change.
    void TURBOEIN();
    void TURBOAUS();
    void SUSPENDNOTIFICATION();
    // Ends one SUSPENDNOTIFICATION; when none is left, the windows hear FileChanged.
    void RESETNOTIFICATION();

    // Whole tables. COPYTO creates a table of the same structure (all records that are not
    // hidden, or only the current one). APPENDFROM appends every record of another table,
    // fields matched by name (deleted ones too when asked).
    bool COPYTO(const QString &target, bool currentOnly = false);
    bool APPENDFROM(const QString &source, bool includeDeleted = false);
    bool APPENDFROM(MYSERVER &source, bool includeDeleted = false);
    QString FILESPEC() const; // the table file's full path
    QString NAME() const;     // the table's bare name: no folder, no extension
    // Writes what is pending and closes; the windows hear Closing first.
    virtual bool CLOSE();

    // Lines of the table layer (an index rebuilt because it was damaged, an index file in
    // another key order) go to `log`, one line each; an empty function drops them.
    static void setTableLog(std::function<void(const QString &line)> log);

    // Creates a table with this structure (`DBFCDX` makes its FPT memo file when needed).
    // `error` gets why it failed, in German with the system's cause where it refused.
    static bool CREATE(const QString &file, const Structure &structure,
                       const QString &driver = QStringLiteral("DBFCDX"), QString *error = nullptr);

    // The data dictionary (DATABASE.DBF, STRUCTURE.DBF and INDEX.DBF in the work directory,
    // read through DBSTRUCTURE). These work on the files named, not on this server's table,
    // except CHKINDEXFROMDIC.
    //
    // Brings the table `file` to its dictionary layout (`dictionaryName`, by default the
    // file name less ".DBF") when it has fewer or more fields: a new table <name>_New is
    // made from the dictionary, every record carried over (deleted ones too), new fields
    // filled with their default values; then the table's files are replaced, after backups
    // <name>.BAK (and .BA1 for the memo file), and its index file is erased. The table must
    // not be open elsewhere (then the answer is false and nothing changes). Whatever fails,
    // and wherever the program is killed, the next open finds the original table with its
    // memo file or the new one with its own: once both new files are whole and on disk, the
    // switch is marked and only ever finished (by the next open when a rename failed, which
    // answers false). `fieldsAdded` tells whether the
    // dictionary listed fields the table lacked and the records were carried over.
    bool CHKSTRUCFROMDIC(const QString &file, const QString &driver = QStringLiteral("DBFCDX"),
                         const QString &dictionaryName = {}, bool *fieldsAdded = nullptr);
    // Creates a table from its dictionary entry (by default the file name less a trailing
    // "_NEW"); a name without folder lies in the work directory.
    bool CREATEFROMDIC(const QString &file, const QString &driver = QStringLiteral("DBFCDX"),
                       const QString &dictionaryName = {});
    // Creates every order the dictionary lists for the table on this server's table; false
    // at the first that fails, or when none is listed.
    bool CHKINDEXFROMDIC(const QString &dictionaryName);
    // The rows of `dictionary` whose field name (trimmed, any case) `table` lacks, in order.
    static Structure GETNEWFIELDS(const Structure &dictionary, const Structure &table);

signals:
    void notified(maker::Notification kind, const QString &detail);

protected:
    // An order a table is made with: its tag in the production index and its key.
    struct MadeOrder
    {
        QString tag;
        QString keyExpression;
    };

    // Opens `file` shared and read-write ("DBFCDX"), made first when it is missing (makeTable)
    // with `structure` and `orders`. A table that could not be made, or whose presence cannot
    // be told, leaves the server unusable and nothing of it behind: STATUS() says why ("Es sind
    // zu viele Dateien geöffnet." when no file descriptor was left).
    MYSERVER(const QString &file, const Structure &structure, const QList<MadeOrder> &orders, QObject *parent);

    // Creates the table when it is missing (makeTable without orders); a failure shows when
    // the server opens it. Answers `file`, for a constructor's open.
    static QString createIfMissing(const QString &file, const Structure &structure);
    // Makes `tag` (key `keyExpression`) in the production index when neither this server
    // nor another program has made it yet (under the file lock, waited for), and makes it
    // controlling.
    bool ensureOrder(const QString &tag, const QString &keyExpression);
    // Repeats a lock that another program holds for up to `waitMs` milliseconds, or the
    // thread's lock wait (xbase::setThreadLockWait) when that is shorter.
    static constexpr int defaultLockWaitMs = 10000;
    bool waitForLock(const std::function<bool()> &lock, int waitMs = defaultLockWaitMs);

    void notify(Notification kind, const QString &detail = {});
    // Runs `operation`, turning table-layer failures into STATUS(); false when it failed.
    bool attempt(const std::function<void()> &operation);
    bool fail(ServerError kind, const QString &text);
    bool requireOpen();

    xbase::WorkArea *area() const { return m_area.get(); }
    xbase::WorkAreaOrders *orders() const { return m_orders.get(); }

private:
    void openTable(const QString &file, bool shared, bool readOnly, const QString &driver);
    // Makes the missing table `path` with its memo file and its production index holding
    // `orders`, under temporary names, and links them into place, the table last: a table in
    // place always has its other files. Another program that was quicker keeps its table and
    // nothing of this one stays beside it. Throws what the table layer or the file system
    // reported; nothing made is left then.
    static void makeTable(const std::filesystem::path &path, const Structure &structure, const QList<MadeOrder> &orders);
    QVariant toVariant(int position);
    bool putValue(int position, const QVariant &value);
    void recordMoved();
    bool reposition(const std::function<void()> &step);
    // False with the reason in `failure` when the backups or the switch could not be made.
    static bool replaceFiles(const QString &folder, const QString &table, const QString &newTable, bool oldHasMemo, bool newHasMemo,
                             const QString &memoExtension, const QString &indexExtension, QString &failure);
    // Finishes a switch of the table's files that an upgrade began and did not end (killed, or
    // a rename failed), before the table is read; waits for one running now as for a lock.
    // The old table is held and emptied as the upgrade does it, and while another program has
    // it open the switch waits for the next open (OperationalError, Locked).
    static void finishUpgradeSwitch(const std::filesystem::path &table);

    std::unique_ptr<xbase::WorkArea> m_area;
    std::unique_ptr<xbase::WorkAreaOrders> m_orders;
    QString m_file;   // the table file as it was asked for
    QString m_status;
    ServerError m_statusKind = ServerError::None;
    QString m_statusFile;                   // the file the last failure concerns
    std::optional<quint64> m_statusOffset;  // where a damaged file breaks its format
    QString m_statusCause;                  // why the system refused a write, in German
    int m_suspended = 0;
    bool m_turbo = false;
    bool m_found = false;
    bool m_moveFailed = false;
};

} // namespace maker
