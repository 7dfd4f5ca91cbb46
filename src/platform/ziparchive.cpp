#include "platform/ziparchive.h"

#include "platform/pathresolver.h"
#include "platform/writefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

// Design notes
// 1. Extraction is all or nothing: every entry is checked first, then the chosen entries
//    are written into a private folder inside the target folder, and only when all of them
//    were read back completely (size and CRC) are they renamed into place. Renames inside
//    one file system replace a file in one step and do not fail for the reasons writing
//    does, so a full disk or a damaged entry leaves the target as it was.
// 2. A name is checked on its own (a plain relative path) and against the target folder
//    (no link, no file where a folder is needed), so nothing can be written outside it.
// 3. The sizes the archive states are bounded before anything is read, and reading stops
//    at the stated size, so a small archive cannot fill the disk.

namespace platform {

namespace {

using Kind = ArchiveError::Kind;

struct ZipCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

QString libzipMessage(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString message = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return message;
}

QString libzipMessage(zip_t *archive)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
}

// The archive file could not be written: what the system refused in German (a missing
// folder, no right to write, a full disk), anything else in libzip's words.
[[noreturn]] void writingFailed(const QString &fileName, zip_error_t *error)
{
    if (zip_error_system_type(error) == ZIP_ET_SYS)
        throw ArchiveError(Kind::FileError, QStringLiteral("Die Datei %1 lässt sich nicht schreiben. %2")
                                                .arg(fileName, writeFailureCause(zip_error_code_system(error))));
    throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(zip_error_strerror(error))));
}

ZipHandle openForReading(const QString &fileName)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive)
        return ZipHandle(archive);
    const QString message = QStringLiteral("%1: %2").arg(fileName, libzipMessage(code));
    switch (code) {
    case ZIP_ER_NOZIP:
        throw ArchiveError(Kind::NotAnArchive, message);
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY:
        throw ArchiveError(Kind::FileError, message);
    default:
        throw ArchiveError(Kind::Damaged, message);
    }
}

struct StoredEntry
{
    zip_uint64_t index = 0;
    QString name;
    qint64 size = 0;
    bool isFolder = false;
    bool isPlainFileOrFolder = true;
    bool encrypted = false;
};

QList<StoredEntry> readDirectory(zip_t *archive, const QString &fileName)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    QList<StoredEntry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, ZIP_FL_ENC_GUESS, &stat) != 0
            || !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            throw ArchiveError(Kind::Damaged, QStringLiteral("%1: entry %2 cannot be read: %3")
                                                  .arg(fileName)
                                                  .arg(i)
                                                  .arg(libzipMessage(archive)));
        StoredEntry entry;
        entry.index = index;
        entry.name = QString::fromUtf8(stat.name);
        entry.size = stat.size > zip_uint64_t(std::numeric_limits<qint64>::max())
                         ? std::numeric_limits<qint64>::max()
                         : qint64(stat.size);
        entry.isFolder = entry.name.endsWith(QLatin1Char('/'));
        entry.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD)
                          && stat.encryption_method != ZIP_EM_NONE;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX) {
            const auto type = (attributes >> 16) & S_IFMT;
            entry.isPlainFileOrFolder = type == 0 || type == S_IFREG || type == S_IFDIR;
        }
        entries.append(entry);
    }
    return entries;
}

// A relative path of plain components that means the same on Windows and here.
bool isPlainRelativePath(const QString &name)
{
    QString path = name;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return false;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    // A name too long for the file system would fail only when the files are moved into
    // place, after others were.
    constexpr qsizetype kMaxComponentBytes = 255;
    const QStringList components = path.split(QLatin1Char('/'));
    return std::none_of(components.begin(), components.end(), [](const QString &component) {
        return component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")
               || QFile::encodeName(component).size() > kMaxComponentBytes;
    });
}

[[noreturn]] void refuse(const QString &fileName, const QString &why)
{
    throw ArchiveError(Kind::Refused, QStringLiteral("%1: %2").arg(fileName, why));
}

void checkEntry(const StoredEntry &entry, const QString &fileName)
{
    if (!isPlainRelativePath(entry.name))
        refuse(fileName, QStringLiteral("the entry name \"%1\" is not a plain relative path").arg(entry.name));
    if (!entry.isPlainFileOrFolder)
        refuse(fileName, QStringLiteral("the entry \"%1\" is a link or a device").arg(entry.name));
    if (entry.encrypted)
        refuse(fileName, QStringLiteral("the entry \"%1\" is encrypted").arg(entry.name));
}

// Names equal ignoring case would overwrite each other on Windows and confuse every
// lookup that ignores case; a file may not also be a folder of another entry.
void checkNamesAgreeWithEachOther(const QList<StoredEntry> &entries, const QString &fileName)
{
    QSet<QString> files, folders;
    for (const StoredEntry &entry : entries) {
        const QString folded = entry.name.toCaseFolded();
        const QString path = entry.isFolder ? folded.chopped(1) : folded;
        if (!entry.isFolder && (files.contains(path) || folders.contains(path)))
            refuse(fileName, QStringLiteral("the entry \"%1\" is stored twice").arg(entry.name));
        if (entry.isFolder)
            folders.insert(path);
        else
            files.insert(path);
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash >= 0;
             slash = path.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(path.left(slash));
    }
    for (const QString &file : std::as_const(files)) {
        if (folders.contains(file))
            refuse(fileName, QStringLiteral("\"%1\" is both a file and a folder").arg(file));
    }
}

// Every existing component on the way must be a real folder, the file itself no folder.
void checkTargetPath(const QString &targetFolder, const StoredEntry &entry, const QString &fileName)
{
    const QStringList components = entry.name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = targetFolder;
    for (qsizetype i = 0; i < components.size(); ++i) {
        path += QLatin1Char('/') + components[i];
        const QFileInfo info(path);
        const bool last = i + 1 == components.size();
        if (info.isSymLink() && (!last || entry.isFolder))
            refuse(fileName, QStringLiteral("\"%1\" in the target folder is a link").arg(path));
        if (!info.exists() && !info.isSymLink())
            return;
        if ((!last || entry.isFolder) && !info.isDir())
            refuse(fileName, QStringLiteral("\"%1\" in the target folder is no folder").arg(path));
        if (last && !entry.isFolder && info.isDir() && !info.isSymLink())
            refuse(fileName, QStringLiteral("\"%1\" in the target folder is a folder").arg(path));
    }
}

QList<StoredEntry> chooseEntries(const QList<StoredEntry> &entries, const QStringList &names,
                                 const QString &fileName)
{
    if (names.isEmpty())
        return entries;
    QList<StoredEntry> chosen;
    for (const QString &name : names) {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const StoredEntry &entry) { return entry.name == name; });
        if (found == entries.end())
            refuse(fileName, QStringLiteral("the archive holds no entry \"%1\"").arg(name));
        chosen.append(*found);
    }
    return chosen;
}

void copyEntry(zip_t *archive, const StoredEntry &entry, const QString &destination,
               const QString &fileName)
{
    const auto damaged = [&](const QString &why) {
        return ArchiveError(Kind::Damaged, QStringLiteral("%1: the entry \"%2\" %3")
                                               .arg(fileName, entry.name, why));
    };
    ZipFileHandle source(zip_fopen_index(archive, entry.index, 0));
    if (!source)
        throw damaged(QStringLiteral("cannot be read: %1").arg(libzipMessage(archive)));
    QFile target(destination);
    if (!target.open(QIODevice::WriteOnly))
        throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2").arg(destination, target.errorString()));

    char buffer[64 * 1024];
    qint64 total = 0;
    for (;;) {
        // One byte more than stated may be asked for, to notice an entry that holds more.
        const qint64 wanted = qMin<qint64>(sizeof buffer, entry.size - total + 1);
        const zip_int64_t got = zip_fread(source.get(), buffer, zip_uint64_t(wanted));
        if (got < 0)
            throw damaged(QStringLiteral("cannot be read: %1")
                              .arg(QString::fromUtf8(zip_error_strerror(zip_file_get_error(source.get())))));
        if (got == 0)
            break;
        total += got;
        if (total > entry.size)
            throw damaged(QStringLiteral("holds more than its stated size"));
        if (target.write(buffer, got) != got)
            throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2").arg(destination, target.errorString()));
    }
    if (total != entry.size)
        throw damaged(QStringLiteral("holds less than its stated size"));
    if (!target.flush())
        throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2").arg(destination, target.errorString()));
}

} // namespace

ArchiveError::ArchiveError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

void ZipArchive::create(const QStringList &files) const
{
    if (files.isEmpty())
        refuse(m_fileName, QStringLiteral("no files to add"));
    int code = 0;
    ZipHandle archive(zip_open(QFile::encodeName(m_fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive)
        throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2").arg(m_fileName, libzipMessage(code)));

    for (const QString &file : files) {
        const QString path = resolvePath(file);
        const QFileInfo info(path);
        if (!info.isFile())
            throw ArchiveError(Kind::FileError, QStringLiteral("%1: no such file").arg(file));
        zip_source_t *source = zip_source_file(archive.get(), QFile::encodeName(path).constData(), 0, 0);
        if (!source)
            throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2").arg(file, libzipMessage(archive.get())));
        const zip_int64_t index = zip_file_add(archive.get(), info.fileName().toUtf8().constData(),
                                               source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            if (zip_error_code_zip(zip_get_error(archive.get())) == ZIP_ER_EXISTS)
                refuse(m_fileName, QStringLiteral("two files are named \"%1\"").arg(info.fileName()));
            throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2").arg(file, libzipMessage(archive.get())));
        }
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0)
            throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2").arg(file, libzipMessage(archive.get())));
    }
    // libzip writes into a temporary file beside the archive and renames it when complete.
    if (zip_close(archive.get()) != 0)
        writingFailed(m_fileName, zip_get_error(archive.get()));
    archive.release();
}

QList<ArchiveEntry> ZipArchive::entries() const
{
    const ZipHandle archive = openForReading(m_fileName);
    QList<ArchiveEntry> result;
    for (const StoredEntry &entry : readDirectory(archive.get(), m_fileName))
        result.append(ArchiveEntry{entry.name, entry.size});
    return result;
}

QStringList ZipArchive::extract(const QString &targetFolder, const QStringList &names,
                                const ExtractLimits &limits) const
{
    const QFileInfo targetInfo(targetFolder);
    if (!targetInfo.isDir())
        throw ArchiveError(Kind::FileError, QStringLiteral("%1: no such folder").arg(targetFolder));
    const QString target = targetInfo.absoluteFilePath();

    const ZipHandle archive = openForReading(m_fileName);
    if (zip_get_num_entries(archive.get(), 0) > limits.maxEntries)
        refuse(m_fileName, QStringLiteral("more entries than %1").arg(limits.maxEntries));
    const QList<StoredEntry> all = readDirectory(archive.get(), m_fileName);
    for (const StoredEntry &entry : all)
        checkEntry(entry, m_fileName);
    checkNamesAgreeWithEachOther(all, m_fileName);

    const QList<StoredEntry> chosen = chooseEntries(all, names, m_fileName);
    qint64 total = 0;
    for (const StoredEntry &entry : chosen) {
        if (entry.size > limits.maxTotalBytes - total)
            refuse(m_fileName, QStringLiteral("the entries hold more than %1 bytes").arg(limits.maxTotalBytes));
        total += entry.size;
        checkTargetPath(target, entry, m_fileName);
    }

    QTemporaryDir staging(target + QStringLiteral("/.extracting-XXXXXX"));
    if (!staging.isValid())
        throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2").arg(target, staging.errorString()));
    QStringList staged;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        staged.append(staging.filePath(QString::number(i)));
        if (!chosen[i].isFolder)
            copyEntry(archive.get(), chosen[i], staged.last(), m_fileName);
    }

    QStringList written;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const QString destination = target + QLatin1Char('/') + chosen[i].name;
        const QString folder = chosen[i].isFolder ? destination : QFileInfo(destination).path();
        if (!QDir().mkpath(folder))
            throw ArchiveError(Kind::FileError, QStringLiteral("%1: cannot create the folder").arg(folder));
        if (chosen[i].isFolder)
            continue;
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(staged[i]).toStdString(),
                                QFile::encodeName(destination).toStdString(), error);
        if (error)
            throw ArchiveError(Kind::FileError, QStringLiteral("%1: %2")
                                                    .arg(destination, QString::fromStdString(error.message())));
        written.append(destination);
    }
    return written;
}

bool looksLikeZipArchive(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) && in.read(4) == QByteArrayLiteral("PK\x03\x04");
}

} // namespace platform
