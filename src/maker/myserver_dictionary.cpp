// The table server's data-dictionary operations: tables created and upgraded from
// DATABASE.DBF, STRUCTURE.DBF and INDEX.DBF.
//
// Design notes
// 1. An upgrade never writes into the table's own files: the new table is built beside it,
//    and its files replace the table's only by rename, after the backups are complete. A
//    failure before the renames leaves the original as it was. The renames of the memo file
//    and the table are one switch, marked on disk before the first: a program killed between
//    them, or a rename that fails, leaves the mark, and the next open of the table finishes
//    the switch before it reads a record, so the old table never reads the new memo file.
// 2. The table is held exclusively from the moment an upgrade is known to be needed until
//    its files are replaced, so no other program writes into files about to be replaced,
//    and it is emptied as it is let go (DbfFile::close), so that a program of the family
//    that opened it by its name before the rename finds nothing to write into. An open that
//    finishes the switch of a killed upgrade holds the old files so too.
// 3. Every file of an upgrade (the new table, backups, the index) lies beside the table, so
//    the files replaced are always the table's own.
#include "maker/dbstructure.h"
#include "maker/myserver.h"

#include "platform/messageservice.h"
#include "xbase/errors.h"
#include "xbase/file.h"
#include "xbase/log.h"
#include "xbase/value.h"
#include "xbase/workarea.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cctype>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace maker {
namespace {

UpgradeProgress *g_progress = nullptr;

// A file in the folder of the table being upgraded, found ignoring case.
QString beside(const QString &folder, const QString &name)
{
    return QString::fromStdString(resolveTableFile(folder + QLatin1Char('/') + name).string());
}

// Waits until the entries of `folder` (names made, renamed, removed) are on disk, so that a
// power loss cannot keep a later step of a switch and lose an earlier one.
void syncFolder(const std::filesystem::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw xbase::OperationalError(xbase::OperationalError::Kind::Io, "cannot sync " + folder.string());
}

// A whole copy of `from` in a new file beside `to` (File::createBeside, `to` in the role
// given), on disk when it is answered; it takes `to`'s name by File::replace. A failure leaves
// no copy behind.
xbase::File copiedBeside(const std::filesystem::path &from, const std::filesystem::path &to,
                         xbase::FileRole role = xbase::FileRole::Table)
{
    const xbase::File source = xbase::File::open(from, xbase::Access::ReadOnly, xbase::Sharing::Shared);
    xbase::File copy = xbase::File::createBeside(to, role);
    try {
        std::vector<char> buffer(std::size_t(1) << 20);
        std::uint64_t at = 0;
        for (std::size_t n = 0; (n = source.readAt(at, buffer.data(), buffer.size())) > 0; at += n)
            copy.writeAt(at, buffer.data(), n);
        copy.syncData();
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(copy.path(), ignored);
        throw;
    }
    return copy;
}

// Whether two files hold the same bytes; a file that cannot be read holds none.
bool sameBytes(const std::filesystem::path &one, const std::filesystem::path &other)
{
    QFile a(QString::fromStdString(one.string()));
    QFile b(QString::fromStdString(other.string()));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 chunk = qint64(1) << 20;
    while (!a.atEnd()) {
        if (a.read(chunk) != b.read(chunk))
            return false;
    }
    return true;
}

// The switch of an upgrade: the new table and memo file, complete and on disk beside the
// table's, are to take the names of the table and its memo file, and the old index is to go.
// Its mark beside the table lists them by name (one a line, relative to the table's folder;
// an empty memo line when the new table has none, an empty index line when no index goes).
struct TableSwitch
{
    std::string freshTable, freshMemo, memo, index;

    static std::filesystem::path markOf(const std::filesystem::path &table)
    {
        // Spelled in the case of the table's extension, so that an open looks for one exact
        // name and never lists the folder.
        const std::string extension = table.extension().string();
        const bool lower = !extension.empty() && std::islower(static_cast<unsigned char>(extension.back()));
        return std::filesystem::path(table).replace_extension(lower ? ".upg" : ".UPG");
    }

    std::string text() const { return freshTable + '\n' + freshMemo + '\n' + memo + '\n' + index + '\n'; }

    static TableSwitch read(const xbase::File &mark)
    {
        std::string bytes(static_cast<std::size_t>(mark.size()), '\0');
        bytes.resize(mark.readAt(0, bytes.data(), bytes.size()));
        std::vector<std::string> lines;
        for (std::size_t from = 0, end = 0; (end = bytes.find('\n', from)) != std::string::npos; from = end + 1)
            lines.push_back(bytes.substr(from, end - from));
        if (lines.size() != 4 || lines[0].empty())
            throw xbase::OperationalError(xbase::OperationalError::Kind::Io,
                                          mark.path().string() + " is no mark of a table upgrade");
        return {lines[0], lines[1], lines[2], lines[3]};
    }

    // Where the renames are not done: the table (and the memo file, where its rename is not
    // done either) that they replace, held from before them, the table exclusively, so that
    // no program has it open when its name goes and each can be emptied once replaced
    // (File::emptyIfReplaced): a program of the family that opened it by its name before
    // the rename must find nothing to write into. OperationalError (Locked) while another
    // program has the table open. Not for the upgrade's own run, which holds the table.
    std::pair<xbase::File, xbase::File> holdReplaced(const std::filesystem::path &table) const
    {
        const std::filesystem::path folder = table.parent_path();
        std::pair<xbase::File, xbase::File> held;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder / freshTable, ec))
            || !std::filesystem::exists(table, ec))
            return held;
        held.first = xbase::File::openToReplace(table);
        if (!held.first.tryOpenLock(xbase::LockType::Write))
            throw xbase::OperationalError(xbase::OperationalError::Kind::Locked, table.string() + " is in use");
        if (!freshMemo.empty() && std::filesystem::exists(std::filesystem::symlink_status(folder / freshMemo, ec))
            && std::filesystem::is_regular_file(folder / memo, ec)) {
            try {
                held.second = xbase::File::openToReplace(folder / memo);
            } catch (const xbase::OperationalError &) {
                // gone meanwhile, or unreadable: nothing of it to empty
            }
        }
        return held;
    }

    // Whether another program wrote the table or its memo file after a run that stopped before
    // either rename (the memo file's comes first): they then differ from the backups the
    // upgrade made of them just before the mark. Finishing would put the new table, copied
    // before those writes, in their place. Without a backup nothing can be told: false.
    bool writtenSinceMarked(const std::filesystem::path &table) const
    {
        const std::filesystem::path folder = table.parent_path();
        std::error_code ec;
        const auto beside = [&](const std::string &name) {
            return std::filesystem::exists(std::filesystem::symlink_status(folder / name, ec));
        };
        if (!beside(freshTable) || (!freshMemo.empty() && !beside(freshMemo)))
            return false;
        const auto backupOf = [&](const char *extension) {
            return resolveTableFile(QString::fromStdString((folder / table.stem()).string()) + QLatin1String(extension));
        };
        const std::filesystem::path backup = backupOf(".BAK");
        if (!std::filesystem::is_regular_file(backup, ec))
            return false;
        const std::filesystem::path backupMemo = backupOf(".BA1");
        return !sameBytes(table, backup)
            || (std::filesystem::is_regular_file(backupMemo, ec) && !sameBytes(folder / memo, backupMemo));
    }

    // Gives the switch up where writtenSinceMarked: the new files and the mark go, the table
    // stays as the other program left it, for the next check to upgrade anew. Throws
    // OperationalError when a step fails; the mark stays.
    void giveUp(const std::filesystem::path &table, const std::filesystem::path &mark) const
    {
        const std::filesystem::path folder = table.parent_path();
        std::error_code ec;
        for (const std::string &name : {freshTable, freshMemo}) {
            if (!name.empty() && !xbase::removeFile(folder / name, ec) && ec)
                throw xbase::OperationalError(xbase::OperationalError::Kind::Io,
                                              "cannot remove " + (folder / name).string() + ": " + ec.message());
        }
        syncFolder(folder);
        if (!xbase::removeFile(mark, ec, xbase::FileRole::Bookkeeping))
            throw xbase::OperationalError(xbase::OperationalError::Kind::Io,
                                          "cannot remove " + mark.string() + ": " + ec.message());
    }

    // Goes on from wherever an earlier run stopped: the old index goes, the memo file takes
    // its name before the table does, so a new table still lying beside the old one means
    // the renames are not done, and a new memo file still there that its rename is not
    // either. The mark goes last. Throws OperationalError when a step fails; the mark stays.
    void finish(const std::filesystem::path &table, const std::filesystem::path &mark) const
    {
        const std::filesystem::path folder = table.parent_path();
        std::error_code ec;
        if (!index.empty() && !xbase::removeFile(folder / index, ec) && ec)
            throw xbase::OperationalError(xbase::OperationalError::Kind::Io,
                                          "cannot remove " + (folder / index).string() + ": " + ec.message());
        const auto fresh = [&](const std::string &name) {
            return xbase::File::open(folder / name, xbase::Access::ReadOnly, xbase::Sharing::Shared,
                                     xbase::FileRole::Bookkeeping);
        };
        if (std::filesystem::exists(std::filesystem::symlink_status(folder / freshTable, ec))) {
            if (!freshMemo.empty() && std::filesystem::exists(std::filesystem::symlink_status(folder / freshMemo, ec)))
                fresh(freshMemo).replace(folder / memo);
            fresh(freshTable).replace(table);
        }
        syncFolder(folder);
        if (!xbase::removeFile(mark, ec, xbase::FileRole::Bookkeeping))
            throw xbase::OperationalError(xbase::OperationalError::Kind::Io,
                                          "cannot remove " + mark.string() + ": " + ec.message());
    }
};

// The default value of a dictionary field as the field takes it.
QVariant defaultFor(const StructureRow &field, const QString &text)
{
    if (field.type == QLatin1String("N") || field.type == QLatin1String("F")) {
        // VAL(): the number the text begins with, 0 when it begins with none.
        static const QRegularExpression leadingNumber(QStringLiteral("^[+-]?\\d*\\.?\\d*"));
        return leadingNumber.match(text.trimmed()).captured().toDouble();
    }
    if (field.type == QLatin1String("D")) {
        try {
            const xbase::Date date = xbase::Date::fromGerman(text.trimmed().toStdString());
            return date.isEmpty() ? QDate() : QDate(date.year, date.month, date.day);
        } catch (const std::exception &) {
            return QDate();
        }
    }
    if (field.type == QLatin1String("L")) {
        const QString t = text.trimmed().toUpper();
        return t == QLatin1String("T") || t == QLatin1String(".T.") || t == QLatin1String("Y") || t == QLatin1String("1")
            || t == QLatin1String("J");
    }
    return text;
}

QString rightAligned(qint64 value, int width) { return QStringLiteral("%1").arg(value, width); }

class DeletedShown
{
public:
    DeletedShown() : m_previous(xbase::deletedHidden()) { xbase::setDeletedHidden(false); }
    ~DeletedShown() { xbase::setDeletedHidden(m_previous); }
    DeletedShown(const DeletedShown &) = delete;
    DeletedShown &operator=(const DeletedShown &) = delete;

private:
    bool m_previous;
};

} // namespace

UpgradeProgress *setUpgradeProgress(UpgradeProgress *progress) { return std::exchange(g_progress, progress); }

Structure MYSERVER::GETNEWFIELDS(const Structure &dictionary, const Structure &table)
{
    QStringList present;
    for (const StructureRow &row : table)
        present.append(row.name.trimmed().toUpper());
    Structure missing;
    for (const StructureRow &row : dictionary)
        if (!present.contains(row.name.trimmed().toUpper()))
            missing.append(row);
    return missing;
}

bool MYSERVER::CREATEFROMDIC(const QString &file, const QString &driver, const QString &dictionaryName)
{
    DBSTRUCTURE dictionary;
    QString name = dictionaryName;
    if (name.isEmpty())
        name = file.right(4).toUpper() == QLatin1String("_NEW") ? file.left(file.size() - 4) : file;
    const Structure structure = dictionary.GETSTRUCTURE(name);
    dictionary.CLOSE();
    if (structure.isEmpty())
        return false;
    return CREATE(file, structure, driver);
}

bool MYSERVER::CHKINDEXFROMDIC(const QString &dictionaryName)
{
    DBSTRUCTURE dictionary;
    const QList<IndexRow> orders = dictionary.GETINDEX(dictionaryName);
    dictionary.CLOSE();
    bool created = false;
    for (const IndexRow &order : orders)
        if (!(created = CREATEORDER(order.indexName, order.fileName, order.indexKey)))
            break;
    return created;
}

bool MYSERVER::CHKSTRUCFROMDIC(const QString &file, const QString &driver, const QString &dictionaryName,
                               bool *fieldsAdded)
{
    bool addedFlag = false;
    bool &added = fieldsAdded ? *fieldsAdded : addedFlag;
    added = false;
    QString f = file.endsWith(QLatin1String(".DBF")) ? file.left(file.size() - 4) : file;
    const QString name = dictionaryName.isEmpty() ? f : dictionaryName;
    const bool cdx = driver.toUpper().contains(QLatin1String("CDX"));
    const QString memoExtension = cdx ? QStringLiteral(".FPT") : QStringLiteral(".DBT");
    const QString indexExtension = cdx ? QStringLiteral(".CDX")
                                   : driver.toUpper().contains(QLatin1String("NTX")) ? QStringLiteral(".NTX")
                                                                                     : QString();

    DBSTRUCTURE dictionary;
    auto old = std::make_unique<MYSERVER>(f, true, false, driver);
    if (!old->USED())
        return fail(old->STATUSKIND(), old->STATUS());
    f = old->NAME();
    const QString tableFile = old->FILESPEC();
    const QString folder = QFileInfo(tableFile).absolutePath();
    const Structure oldStructure = old->DBSTRUCT();
    const Structure newStructure = dictionary.GETSTRUCTURE(name);
    if (oldStructure.size() == newStructure.size())
        return true;

    // From here on no other program may have the table open.
    old->CLOSE();
    old = std::make_unique<MYSERVER>(tableFile, false, false, driver);
    if (!old->USED())
        return fail(old->STATUSKIND(), old->STATUS());
    const quint32 oldCount = old->RECCOUNT();

    const Structure missing = GETNEWFIELDS(newStructure, oldStructure);
    const auto hasMemo = [](const Structure &s) {
        return std::any_of(s.begin(), s.end(), [](const StructureRow &r) { return r.type.toUpper() == QLatin1String("M"); });
    };
    const bool newHasMemo = hasMemo(newStructure);
    const bool oldHasMemo = hasMemo(oldStructure);

    const QString newName = f + QStringLiteral("_New");
    if (!CREATEFROMDIC(beside(folder, newName), driver, name))
        return false;

    bool answer = false;
    {
        DeletedShown deletedShown;
        MYSERVER fresh(beside(folder, newName), false, false, driver);
        fresh.SUSPENDNOTIFICATION();
        if (fresh.USED() && fresh.APPENDFROM(*old, true)) {
            const quint32 newCount = fresh.RECCOUNT();
            if (g_progress)
                g_progress->begin(int(missing.size()), newCount);
            added = !missing.isEmpty();
            bool filled = true;
            for (int i = 1; i <= missing.size() && filled; ++i) {
                const StructureRow &field = missing.at(i - 1);
                const QString text = dictionary.GETDEFAULTVALUE(name, field.name);
                if (g_progress)
                    g_progress->fieldStarted(i, field.name.trimmed());
                if (text.isEmpty())
                    continue;
                const QVariant value = defaultFor(field, text);
                for (fresh.GOTOP(); filled && !fresh.ISEOF(); fresh.SKIP()) {
                    const quint32 recno = fresh.RECNO();
                    if (g_progress)
                        g_progress->recordStarted(recno, QStringLiteral("Ich aktualisiere Feld ") + rightAligned(i, 3)
                                                             + QStringLiteral(" von ") + rightAligned(missing.size(), 3)
                                                             + QStringLiteral(", Satz ") + rightAligned(recno, 6)
                                                             + QStringLiteral(" von ") + rightAligned(newCount, 6));
                    filled = fresh.FIELDPUT(field.name.trimmed(), value) && fresh.SAVERECORD();
                }
                fresh.GOTOP();
            }
            if (g_progress)
                g_progress->end();
            fresh.RESETNOTIFICATION();
            filled = fresh.CLOSE() && filled;
            QString failure;
            if (filled && oldCount == newCount
                && !(answer = replaceFiles(folder, f, newName, oldHasMemo, newHasMemo, memoExtension, indexExtension,
                                           failure)))
                fail(ServerError::Failed, failure);
        }
    }
    old->CLOSE();

    if (!indexExtension.isEmpty())
        QFile::remove(beside(folder, f + indexExtension));
    return answer;
}

bool MYSERVER::replaceFiles(const QString &folder, const QString &f, const QString &newName, bool oldHasMemo,
                            bool newHasMemo, const QString &memoExtension, const QString &indexExtension,
                            QString &failure)
{
    const auto path = [&](const QString &name) { return resolveTableFile(folder + QLatin1Char('/') + name); };
    const std::filesystem::path table = path(f + QStringLiteral(".DBF"));
    const std::filesystem::path memo = path(f + memoExtension);
    const std::filesystem::path backup = path(f + QStringLiteral(".BAK"));
    const std::filesystem::path backupMemo = path(f + QStringLiteral(".BA1"));
    const std::filesystem::path mark = TableSwitch::markOf(table);
    for (const std::filesystem::path &file : {table, memo})
        xbase::removeLeftoversBeside(file);
    for (const std::filesystem::path &file : {backup, backupMemo, mark})
        xbase::removeLeftoversBeside(file, xbase::FileRole::Bookkeeping);
    try {
        copiedBeside(table, backup, xbase::FileRole::Bookkeeping).replace(backup, xbase::FileRole::Bookkeeping);
        if (oldHasMemo)
            copiedBeside(memo, backupMemo, xbase::FileRole::Bookkeeping)
                .replace(backupMemo, xbase::FileRole::Bookkeeping);
    } catch (const std::exception &e) {
        failure = QString::fromStdString(e.what());
        return false;
    }

    const auto refused = [&](const std::exception &e) {
        failure = QString::fromStdString(e.what());
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Datenprüfung");
        box.text = QStringLiteral("Ich konnte die Datei ") + f + QStringLiteral(" nicht aktualisieren!");
        box.icon = platform::MessageIcon::Warning;
        platform::messageService().showMessage(box);
        return false;
    };
    // The old table must never meet the new memo file, nor either name a half-written file:
    // both new files are made whole and on disk under names of their own, the mark naming
    // them is on disk before the first rename, and from then on the switch is only ever
    // finished, here or by the next open of the table (finishUpgradeSwitch).
    xbase::File freshMemo, freshTable, marked;
    try {
        if (newHasMemo)
            freshMemo = copiedBeside(path(newName + memoExtension), memo);
        freshTable = copiedBeside(path(newName + QStringLiteral(".DBF")), table);
        const std::filesystem::path tableFolder = table.parent_path();
        const std::string index = indexExtension.isEmpty() ? std::string() : path(f + indexExtension).filename().string();
        const auto named = [&](const xbase::File &made) {
            return made.isOpen() ? made.path().lexically_relative(tableFolder).string() : std::string();
        };
        const TableSwitch planned{named(freshTable), named(freshMemo), memo.filename().string(), index};
        syncFolder(freshTable.path().parent_path());
        marked = xbase::File::createBeside(mark, xbase::FileRole::Bookkeeping);
        const std::string text = planned.text();
        marked.writeAt(0, text.data(), text.size());
        marked.syncData();
        marked.replace(mark, xbase::FileRole::Bookkeeping);
        syncFolder(mark.parent_path());
    } catch (const std::exception &e) {
        std::error_code ignored;
        for (const xbase::File *made : {&freshMemo, &freshTable, &marked})
            if (made->isOpen() && made->path() != mark)
                std::filesystem::remove(made->path(), ignored);
        return refused(e);
    }
    try {
        TableSwitch::read(marked).finish(table, mark);
    } catch (const std::exception &e) {
        return refused(e);
    }
    return true;
}

void MYSERVER::finishUpgradeSwitch(const std::filesystem::path &table)
{
    const std::filesystem::path mark = TableSwitch::markOf(table);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(mark, ec))) // a link there is refused
        return;
    // The mark is held while a switch runs, by the upgrade or by another open finishing it:
    // a moment's work, waited for as long as any lock.
    const auto wait = xbase::threadLockWait().value_or(std::chrono::milliseconds(defaultLockWaitMs));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        xbase::File held;
        try {
            held = xbase::File::open(mark, xbase::Access::ReadOnly, xbase::Sharing::Exclusive,
                                     xbase::FileRole::Bookkeeping);
        } catch (const xbase::OperationalError &e) {
            if (e.kind() == xbase::OperationalError::Kind::NotFound)
                return;
            throw;
        }
        if (held.tryOpenLock(xbase::LockType::Write)) {
            const TableSwitch planned = TableSwitch::read(held);
            auto [oldTable, oldMemo] = planned.holdReplaced(table);
            if (planned.writtenSinceMarked(table)) {
                planned.giveUp(table, mark);
                xbase::logLine("Tabelle " + table.string()
                               + ": die unterbrochene Umstellung auf den neuen Aufbau wurde verworfen, weil ein anderes "
                                 "Programm die Tabelle seither geändert hat; die nächste Prüfung stellt sie neu um");
                return;
            }
            planned.finish(table, mark);
            oldTable.emptyIfReplaced();
            oldMemo.emptyIfReplaced();
            return;
        }
        if (!std::filesystem::exists(mark, ec))
            return;
        if (std::chrono::steady_clock::now() > deadline)
            throw xbase::OperationalError(xbase::OperationalError::Kind::Locked, mark.string() + " is held");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace maker
