/*
 * Carries out the data reorganisation. After a confirmation, table windows are closed and the NTX
 * and CDX index files of the work directory are erased, except those whose file or table is held
 * elsewhere. The project table is then checked, and REORG.TXT is written before the program ends.
 * ReorganisationHost supplies the window, status, beep and exit actions, which run in that fixed
 * order. Each index is removed while the lock on its table, taken by lockTableOf, is still held.
 */
#include "app/commands/reorganisation.h"

#include "app/commands/folders.h"
#include "maker/mydir.h"
#include "platform/inifile.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"
#include "xbase/errors.h"
#include "xbase/file.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace app::commands {

namespace {

const QString kCaption = QStringLiteral("Datenreorganisation");

// Takes the open lock of the table beside the index file (same name, ".DBF") the way an
// exclusive open takes it, and keeps it in `lock`; false when another program has the table
// open. An index without such a table needs no lock.
bool lockTableOf(const QString &indexPath, std::optional<xbase::File> &lock)
{
    const QFileInfo index(indexPath);
    // The table is looked for beside the index, under the index's complete base name plus ".DBF",
    // and resolved like other paths; "A.B.NTX" looks for "A.B.DBF".
    const QString table = platform::resolvePath(index.absolutePath() + u'/' + index.completeBaseName() + QLatin1String(".DBF"));
    if (!QFileInfo(table).isFile())
        return true;
    try {
        // If the open throws, `lock` stays empty. If tryOpenLock fails, the opened file stays in
        // `lock` until the caller's optional ends.
        lock.emplace(xbase::File::open(table.toStdString(), xbase::Access::ReadWrite, xbase::Sharing::Exclusive));
        return lock->tryOpenLock(xbase::LockType::Write);
    } catch (const xbase::OperationalError &) {
        return false;
    }
}

bool opensForWriting(const QString &path)
{
    QFile file(path);
    // This only probes write access; the file closes again when `file` goes out of scope.
    return file.open(QIODevice::ReadWrite);
}

} // namespace

QStringList eraseIndexFiles(const QString &workDirectory, const QString &mask,
                            const std::function<void(const QString &)> &announce)
{
    QStringList erased;
    const QString folder = withSlash(workDirectory);
    for (const maker::MyDirEntry &entry : maker::MyDir(folder + mask)) {
        // Every matched file is announced, even one that is skipped afterwards.
        announce(QStringLiteral("Lösche Indexdatei ") + entry.name);
        const QString path = folder + entry.name;
        // The optional is declared inside the loop, so each table's lock lasts through the remove
        // and is released before the next entry.
        std::optional<xbase::File> tableLock;
        if (!lockTableOf(path, tableLock) || !opensForWriting(path))
            continue;
        // Only names that were actually removed are returned; skipped files and failed removals
        // are passed over without any message.
        if (QFile::remove(path))
            erased.append(entry.name);
    }
    return erased;
}

void EXTRASREORGANISATION(const QString &workDirectory, ReorganisationHost &host, QObject *owner)
{
    platform::MessageBoxRequest question;
    question.caption = kCaption;
    question.text = QStringLiteral("Das Programm muß nach der Reorganisation neu gestartet werden!\r\n"
                                   "Wollen Sie die Reorganisation jetzt durchführen?");
    question.icon = platform::MessageIcon::Warning;
    question.buttons = platform::MessageButtons::YesNo;
    question.defaultButton = 2;
    question.owner = owner;
    // Any answer other than Yes returns before anything is closed or erased.
    if (platform::messageService().showMessage(question) != platform::MessageResult::Yes)
        return;

    // Table windows are closed before erasing, because lockTableOf treats a table that is open
    // elsewhere as in use and its index would be skipped.
    host.closeTableWindows();
    const auto announce = [&host](const QString &text) { host.setStatusText(text); };
    eraseIndexFiles(workDirectory, QStringLiteral("*.NTX"), announce);
    eraseIndexFiles(workDirectory, QStringLiteral("*.CDX"), announce);
    host.checkProjectTable();
    host.beep();

    const QString folder = withSlash(workDirectory);
    // An empty result means the file was written; any other text is put in front of the warning
    // below.
    const QString notWritten = platform::writeOwnFile(folder + QLatin1String("REORG.TXT"), kReorgFileContents);
    // This clears the last "Lösche Indexdatei" status text before the boxes appear.
    host.setStatusText(QString());
    const auto tell = [owner](const QString &text, platform::MessageIcon icon) {
        platform::MessageBoxRequest box;
        box.caption = kCaption;
        box.text = text;
        box.icon = icon;
        box.owner = owner;
        platform::messageService().showMessage(box);
    };
    if (!notWritten.isEmpty())
        tell(notWritten + QStringLiteral(".\r\nDie Reorganisation wird beim nächsten Start nicht fortgesetzt."),
             platform::MessageIcon::Warning);
    tell(QStringLiteral("Reorganisation abgeschlossen, das Programm wird beendet!"), platform::MessageIcon::Information);
    // The program ends without the usual exit question, and only after the final box.
    host.endWithoutExitQuery();
}

} // namespace app::commands
