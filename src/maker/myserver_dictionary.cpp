// The table server's data-dictionary operations: tables created and upgraded from
// DATABASE.DBF, STRUCTURE.DBF and INDEX.DBF.
//
// Design notes
// 1. An upgrade never writes into the table's own files: the new table is built beside it,
//    and its files replace the table's only by rename, after the backups are complete. A
//    failure before the renames leaves the original as it was; a failure between the memo
//    file's rename and the table's puts the old memo file back from its backup.
// 2. The table is held exclusively from the moment an upgrade is known to be needed until
//    its files are replaced, so no other program writes into files about to be replaced.
// 3. Every file of an upgrade (the new table, backups, the index) lies beside the table, so
//    the files replaced are always the table's own.
#include "maker/dbstructure.h"
#include "maker/myserver.h"

#include "platform/messageservice.h"
#include "xbase/value.h"
#include "xbase/workarea.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace maker {
namespace {

UpgradeProgress *g_progress = nullptr;

// A file in the folder of the table being upgraded, found ignoring case.
QString beside(const QString &folder, const QString &name)
{
    return QString::fromStdString(resolveTableFile(folder + QLatin1Char('/') + name).string());
}

// Copies `from` to `to` through a temporary file beside `to`, written to disk before it
// takes the name; `to` is either the old file or the whole copy.
bool copyReplacing(const QString &from, const QString &to)
{
    const QString temporary = to + QStringLiteral(".TMP");
    QFile::remove(temporary);
    if (!QFile::copy(from, temporary))
        return false;
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_RDWR | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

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
            if (filled && oldCount == newCount)
                answer = replaceFiles(folder, f, newName, oldHasMemo, newHasMemo, memoExtension);
        }
    }
    old->CLOSE();

    const QString index = beside(folder, f + (cdx ? QStringLiteral(".CDX") : QStringLiteral(".NTX")));
    if (cdx || driver.toUpper().contains(QLatin1String("NTX")))
        QFile::remove(index);
    return answer;
}

bool MYSERVER::replaceFiles(const QString &folder, const QString &f, const QString &newName, bool oldHasMemo, bool newHasMemo,
                            const QString &memoExtension)
{
    const QString table = beside(folder, f + QStringLiteral(".DBF"));
    const QString memo = beside(folder, f + memoExtension);
    const QString backupMemo = beside(folder, f + QStringLiteral(".BA1"));
    if (!copyReplacing(table, beside(folder, f + QStringLiteral(".BAK"))))
        return false;
    if (oldHasMemo && !copyReplacing(memo, backupMemo))
        return false;

    const auto refused = [&] {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Datenprüfung");
        box.text = QStringLiteral("Ich konnte die Datei ") + f + QStringLiteral(" nicht aktualisieren!");
        box.icon = platform::MessageIcon::Warning;
        platform::messageService().showMessage(box);
        return false;
    };
    if (newHasMemo && !copyReplacing(beside(folder, newName + memoExtension), memo))
        return refused();
    if (!copyReplacing(beside(folder, newName + QStringLiteral(".DBF")), table)) {
        if (newHasMemo) { // the old table must not meet the new memo file
            if (oldHasMemo)
                copyReplacing(backupMemo, memo);
            else
                QFile::remove(memo);
        }
        return refused();
    }
    return true;
}

} // namespace maker
