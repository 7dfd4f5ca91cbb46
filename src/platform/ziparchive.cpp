#include "platform/ziparchive.h"

#include "platform/pathresolver.h"
#include "platform/temporaryfolder.h"
#include "platform/writefailure.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

// The kind of fault libzip found, in one German sentence.
QString zipFaultText(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("Die Datei ist kein ZIP-Archiv oder unvollständig.");
    case ZIP_ER_INCONS: return QStringLiteral("Der Inhalt ist beschädigt.");
    case ZIP_ER_EOF: return QStringLiteral("Die Datei endet vorzeitig.");
    case ZIP_ER_CRC: return QStringLiteral("Die Prüfsumme stimmt nicht.");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("Die komprimierten Daten sind beschädigt.");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("Das Kompressionsverfahren wird nicht unterstützt.");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("Das Verschlüsselungsverfahren wird nicht unterstützt.");
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("Der Inhalt ist verschlüsselt.");
    case ZIP_ER_MULTIDISK: return QStringLiteral("Archive aus mehreren Teilen werden nicht unterstützt.");
    case ZIP_ER_MEMORY: return QStringLiteral("Der Arbeitsspeicher reicht nicht aus.");
    case ZIP_ER_CHANGED: return QStringLiteral("Eine Datei wurde während des Packens geändert.");
    case ZIP_ER_NOENT: return readFailureCause(ENOENT);
    default: return QStringLiteral("Die ZIP-Bibliothek meldet den Fehler %1.").arg(code);
    }
}

using SystemCause = QString (*)(int error);

// What libzip reports, in German: where the system refused, its cause as `systemCause` words
// it (libzip's code does not tell a read from a write: a write past the size limit is a
// "seek error"), else the kind of fault.
QString zipCause(const zip_error_t *error, SystemCause systemCause)
{
    const int system = zip_error_code_system(error);
    if (zip_error_system_type(error) == ZIP_ET_SYS && system != 0)
        return systemCause(system);
    return zipFaultText(zip_error_code_zip(error));
}

// For libzip's calls that answer only a code: the system's part is errno at that moment.
QString zipCause(int code, SystemCause systemCause)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString cause = zipCause(&error, systemCause);
    zip_error_fini(&error);
    return cause;
}

QString zipCause(zip_t *archive, SystemCause systemCause)
{
    return zipCause(zip_get_error(archive), systemCause);
}

// Whether the system lets the file be read; else its cause in German. libzip would answer
// only with a code. Not blocking: a pipe in the file's place must not hold the program.
QString unreadableCause(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return readFailureCause(errno);
    struct stat info {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    return folder ? readFailureCause(EISDIR) : QString();
}

[[noreturn]] void cannotRead(const QString &fileName, const QString &cause)
{
    throw ArchiveError(Kind::FileError, QStringLiteral("Die Datei %1 lässt sich nicht lesen. %2").arg(fileName, cause));
}

[[noreturn]] void cannotWrite(const QString &fileName, const QString &cause)
{
    throw ArchiveError(Kind::FileError, QStringLiteral("Die Datei %1 lässt sich nicht schreiben. %2").arg(fileName, cause));
}

ZipHandle openForReading(const QString &fileName)
{
    if (const QString cause = unreadableCause(fileName); !cause.isEmpty())
        cannotRead(fileName, cause);
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive)
        return ZipHandle(archive);
    const QString cause = zipCause(code, readFailureCause);
    switch (code) {
    case ZIP_ER_NOZIP:
        throw ArchiveError(Kind::NotAnArchive, QStringLiteral("Das Archiv %1 lässt sich nicht öffnen. %2").arg(fileName, cause));
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY:
        cannotRead(fileName, cause);
    default:
        throw ArchiveError(Kind::Damaged, QStringLiteral("Das Archiv %1 lässt sich nicht öffnen. %2").arg(fileName, cause));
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
            throw ArchiveError(Kind::Damaged, QStringLiteral("Der Eintrag Nr. %1 im Archiv %2 lässt sich nicht lesen. %3")
                                                  .arg(i + 1)
                                                  .arg(fileName, zipCause(archive, readFailureCause)));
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
    throw ArchiveError(Kind::Refused, QStringLiteral("Das Archiv %1 wird nicht entpackt. %2").arg(fileName, why));
}

void checkEntry(const StoredEntry &entry, const QString &fileName)
{
    if (!isPlainRelativePath(entry.name))
        refuse(fileName, QStringLiteral("Der Name des Eintrags „%1“ ist kein einfacher relativer Pfad.").arg(entry.name));
    if (!entry.isPlainFileOrFolder)
        refuse(fileName, QStringLiteral("Der Eintrag „%1“ ist eine Verknüpfung oder ein Gerät.").arg(entry.name));
    if (entry.encrypted)
        refuse(fileName, QStringLiteral("Der Eintrag „%1“ ist verschlüsselt.").arg(entry.name));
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
            refuse(fileName, QStringLiteral("Der Eintrag „%1“ ist doppelt enthalten.").arg(entry.name));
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
            refuse(fileName, QStringLiteral("„%1“ ist zugleich eine Datei und ein Ordner.").arg(file));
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
            refuse(fileName, QStringLiteral("%1 im Zielordner ist eine Verknüpfung.").arg(path));
        if (!info.exists() && !info.isSymLink())
            return;
        if ((!last || entry.isFolder) && !info.isDir())
            refuse(fileName, QStringLiteral("%1 im Zielordner ist kein Ordner.").arg(path));
        if (last && !entry.isFolder && info.isDir() && !info.isSymLink())
            refuse(fileName, QStringLiteral("%1 im Zielordner ist ein Ordner.").arg(path));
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
            refuse(fileName, QStringLiteral("Es enthält keinen Eintrag „%1“.").arg(name));
        chosen.append(*found);
    }
    return chosen;
}

struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Writes all of the bytes; false with errno set when the system refuses.
bool writeAll(int fd, const char *bytes, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size_t(size - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            errno = EIO;
        if (n <= 0 && errno != EINTR)
            return false;
    }
    return true;
}

// Writes the entry to `staged`; the planner is told of `destination`, where it is to go.
// The file is written with the system's calls, which keep the cause of a refusal.
void copyEntry(zip_t *archive, const StoredEntry &entry, const QString &staged, const QString &destination,
               const QString &fileName)
{
    const auto unreadable = [&](const QString &cause) {
        return ArchiveError(Kind::Damaged, QStringLiteral("Der Eintrag „%1“ im Archiv %2 lässt sich nicht lesen. %3")
                                               .arg(entry.name, fileName, cause));
    };
    const auto damaged = [&](const QString &why) {
        return ArchiveError(Kind::Damaged, QStringLiteral("Der Eintrag „%1“ im Archiv %2 ist beschädigt: %3")
                                               .arg(entry.name, fileName, why));
    };
    ZipFileHandle source(zip_fopen_index(archive, entry.index, 0));
    if (!source)
        throw unreadable(zipCause(archive, readFailureCause));
    FdCloser target{::open(QFile::encodeName(staged).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (target.fd < 0)
        cannotWrite(destination, writeFailureCause(errno));

    char buffer[64 * 1024];
    qint64 total = 0;
    for (;;) {
        // One byte more than stated may be asked for, to notice an entry that holds more.
        const qint64 wanted = qMin<qint64>(sizeof buffer, entry.size - total + 1);
        const zip_int64_t got = zip_fread(source.get(), buffer, zip_uint64_t(wanted));
        if (got < 0)
            throw unreadable(zipCause(zip_file_get_error(source.get()), readFailureCause));
        if (got == 0)
            break;
        total += got;
        if (total > entry.size)
            throw damaged(QStringLiteral("Er enthält mehr Daten als angegeben."));
        if (!writeAll(target.fd, buffer, got))
            cannotWrite(destination, writeFailureCause(errno));
    }
    if (total != entry.size)
        throw damaged(QStringLiteral("Er enthält weniger Daten als angegeben."));
    const int fd = std::exchange(target.fd, -1);
    if (::close(fd) != 0)
        cannotWrite(destination, writeFailureCause(errno));
}

} // namespace

ArchiveError::ArchiveError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

void ZipArchive::create(const QStringList &files) const
{
    const auto refuseToCreate = [this](const QString &why) {
        throw ArchiveError(Kind::Refused, QStringLiteral("Das Archiv %1 wird nicht angelegt. %2").arg(m_fileName, why));
    };
    if (files.isEmpty())
        refuseToCreate(QStringLiteral("Es sind keine Dateien zu packen."));
    int code = 0;
    ZipHandle archive(zip_open(QFile::encodeName(m_fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive)
        cannotWrite(m_fileName, zipCause(code, writeFailureCause));

    for (const QString &file : files) {
        const QString path = resolvePath(file);
        // libzip reads the files only when it writes the archive, and then tells no more than
        // that one of them could not be read.
        if (const QString cause = unreadableCause(path); !cause.isEmpty())
            cannotRead(file, cause);
        const QFileInfo info(path);
        zip_source_t *source = zip_source_file(archive.get(), QFile::encodeName(path).constData(), 0, 0);
        if (!source)
            cannotRead(file, zipCause(archive.get(), readFailureCause));
        const zip_int64_t index = zip_file_add(archive.get(), info.fileName().toUtf8().constData(),
                                               source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            if (zip_error_code_zip(zip_get_error(archive.get())) == ZIP_ER_EXISTS)
                refuseToCreate(QStringLiteral("Zwei Dateien heißen „%1“.").arg(info.fileName()));
            cannotWrite(m_fileName, zipCause(archive.get(), writeFailureCause));
        }
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0)
            cannotWrite(m_fileName, zipCause(archive.get(), writeFailureCause));
    }
    // libzip writes into a temporary file beside the archive and renames it when complete.
    if (zip_close(archive.get()) != 0)
        cannotWrite(m_fileName, zipCause(archive.get(), writeFailureCause));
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
        throw ArchiveError(Kind::FileError, QStringLiteral("Den Ordner %1 gibt es nicht.").arg(targetFolder));
    const QString target = targetInfo.absoluteFilePath();

    const ZipHandle archive = openForReading(m_fileName);
    if (zip_get_num_entries(archive.get(), 0) > limits.maxEntries)
        refuse(m_fileName, QStringLiteral("Es enthält mehr als %1 Einträge.").arg(limits.maxEntries));
    const QList<StoredEntry> all = readDirectory(archive.get(), m_fileName);
    for (const StoredEntry &entry : all)
        checkEntry(entry, m_fileName);
    checkNamesAgreeWithEachOther(all, m_fileName);

    const QList<StoredEntry> chosen = chooseEntries(all, names, m_fileName);
    qint64 total = 0;
    for (const StoredEntry &entry : chosen) {
        if (entry.size > limits.maxTotalBytes - total)
            refuse(m_fileName, QStringLiteral("Die Einträge enthalten mehr als %1 Bytes.").arg(limits.maxTotalBytes));
        total += entry.size;
        checkTargetPath(target, entry, m_fileName);
    }

    const TemporaryFolder staging(target + QStringLiteral("/.extracting-XXXXXX"));
    if (!staging.isValid())
        throw ArchiveError(Kind::FileError, staging.failure());
    const auto destinationOf = [&](const StoredEntry &entry) { return target + QLatin1Char('/') + entry.name; };
    QStringList staged;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        staged.append(staging.filePath(QString::number(i)));
        if (!chosen[i].isFolder)
            copyEntry(archive.get(), chosen[i], staged.last(), destinationOf(chosen[i]), m_fileName);
    }

    QStringList written;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const QString destination = destinationOf(chosen[i]);
        const QString folder = chosen[i].isFolder ? destination : QFileInfo(destination).path();
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
        if (error)
            throw ArchiveError(Kind::FileError, QStringLiteral("Der Ordner %1 lässt sich nicht anlegen. %2")
                                                    .arg(folder, writeFailureCause(error.value())));
        if (chosen[i].isFolder)
            continue;
        std::filesystem::rename(QFile::encodeName(staged[i]).toStdString(),
                                QFile::encodeName(destination).toStdString(), error);
        if (error)
            cannotWrite(destination, writeFailureCause(error.value()));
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
