#include "projects/reorg.h"

#include "projects/pm_db.h"

#include "core/logging.h"
#include "maker/dbautoinc.h"
#include "maker/mydir.h"
#include "platform/cp1252.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"
#include "xbase/errors.h"
#include "xbase/workarea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace projects {
namespace {

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool isConfined(const QString &mask)
{
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    if (mask.startsWith(QLatin1Char('\\')) || mask.contains(QLatin1Char('/')) || driveLetter.match(mask).hasMatch())
        return false;
    const QStringList components = mask.split(QLatin1Char('\\'));
    return !components.contains(QStringLiteral(".."));
}

// Whether this process holds the file open.
bool isOpenHere(const QString &file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // The descriptors are symbolic links: those to files count as files, the others (pipes,
    // sockets) as system entries.
    for (const QString &entry : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(descriptors.filePath(entry)).symLinkTarget() == target)
            return true;
    }
    return false;
}

// The table a file belongs to: the file itself when it is a table, else the table of the same
// name beside it (the one whose index or memo file it is); empty when there is none.
QString owningTable(const QString &file)
{
    const QFileInfo info(file);
    if (info.suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0)
        return file;
    const QString table =
        platform::resolvePath(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".DBF"));
    return QFileInfo(table).isFile() ? table : QString();
}

// Whether another program has the table open. Its files stay: with its index erased, the
// other program would go on with an index that this one builds anew, and the two would no
// longer see each other's keys. The table layer refuses an exclusive open for writing while
// any other handle has the table open; the probe opens the table alone, so that its index
// is neither read nor repaired.
bool isOpenElsewhere(const QString &table)
{
    try {
        const xbase::WorkArea probe(table.toStdString(), {xbase::Sharing::Exclusive, xbase::Access::ReadWrite});
        return false;
    } catch (const xbase::OperationalError &e) {
        return e.kind() == xbase::OperationalError::Kind::Locked;
    } catch (const std::exception &) {
        return false;   // a damaged table: no program works with it
    }
}

// Erases the files of one mask; answers the files left because another program holds them.
QStringList eraseMatches(const QString &installation, const QString &mask)
{
    const qsizetype lastSeparator = mask.lastIndexOf(QLatin1Char('\\'));
    QString folder = installation;
    if (lastSeparator >= 0)
        folder = withSlash(platform::resolvePath(installation + QString(mask.left(lastSeparator)).replace(u'\\', u'/')));
    const QString fileMask = mask.mid(lastSeparator + 1);
    if (fileMask.isEmpty())
        return {};
    QStringList left;
    for (const maker::MyDirEntry &entry : maker::MyDir(folder + fileMask)) {
        const QString file = folder + entry.name;
        const QString table = owningTable(file);
        if (isOpenHere(file) || (!table.isEmpty() && isOpenHere(table)))
            continue;
        if (!table.isEmpty() && isOpenElsewhere(table))
            left.append(file);
        else
            QFile::remove(file);
    }
    return left;
}

void reportLeftFiles(const QStringList &files)
{
    const QString text =
        QStringLiteral("Diese Dateien sind in einem anderen Programm geöffnet und wurden nicht gelöscht:\r\n") +
        files.join(QStringLiteral("\r\n")) +
        QStringLiteral("\r\nDie Reorganisation wird beim nächsten Start wiederholt. Bitte beenden Sie vorher die "
                       "anderen Programme, die mit diesen Dateien arbeiten.");
    core::LOGGING(QStringLiteral("Reorganisation: ") + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    platform::showMessageBox(QStringLiteral("Reorganisation"), text, platform::MessageIcon::Warning);
}

// The highest project number of the records not marked deleted; 0 for none. -1 when the table
// cannot be read.
qint64 highestProjectNumber(const QString &table)
{
    maker::MYSERVER projects(table);
    if (!projects.USED())
        return -1;
    qint64 highest = 0;
    for (quint32 record = 1; record <= projects.LASTREC(); ++record) {
        if (!projects.GOTO(record))
            return -1;
        if (!projects.DELETED())
            highest = std::max(highest, qint64(projects.FIELDGET(QString::fromLatin1(fields::P_NR)).toDouble()));
    }
    projects.CLOSE();
    return highest;
}

void correctProjectCounter(const QString &workDirectory)
{
    const QString table = platform::resolvePath(workDirectory + QString::fromLatin1(PM_DB_KF::CNAME));
    if (!QFileInfo(table).isFile())
        return;
    const qint64 highest = highestProjectNumber(table);
    if (highest < 0)
        return;
    maker::dbAutoInc counters(workDirectory + QStringLiteral("AUTOINC.DBF"));
    if (counters.USED() && counters.SEEK(QStringLiteral("P_NR"), true)) {
        counters.FIELDPUT(QString::fromLatin1(maker::dbAutoInc::COUNTER), double(highest + 1));
        counters.SAVERECORD();
    }
    counters.CLOSE();
}

} // namespace

QString installationFolder(const QString &workDirectory)
{
    const QString folder = QDir::cleanPath(workDirectory);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0 && folder.mid(slash + 1).compare(QLatin1String("DBK"), Qt::CaseInsensitive) == 0)
        return withSlash(folder.left(slash));
    return withSlash(folder);
}

QStringList reorgMasks(const QString &text)
{
    QStringList masks;
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        for (const QString &piece : line.split(QLatin1Char('|'))) {
            qsizetype start = 0;
            while (start < piece.size() && piece.at(start) == u' ')
                ++start;
            const QString mask = piece.mid(start);
            if (mask.isEmpty() || mask.startsWith(QLatin1Char(';')) || !isConfined(mask))
                continue;
            masks.append(mask);
        }
    }
    return masks;
}

void CHKREORG(const QString &workDirectory)
{
    const QString work = withSlash(workDirectory);
    const QString reorgFile = platform::resolvePath(work + QStringLiteral("REORG.TXT"));
    QFile file(reorgFile);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QString text = platform::fromWindows1252(file.readAll());
    file.close();

    const QString installation = installationFolder(work);
    QStringList left;
    for (const QString &mask : reorgMasks(text))
        left += eraseMatches(installation, mask);
    // With files left the list stays, so that the next start finishes the work.
    if (left.isEmpty())
        QFile::remove(reorgFile);
    else
        reportLeftFiles(left);
    correctProjectCounter(work);
}

} // namespace projects
