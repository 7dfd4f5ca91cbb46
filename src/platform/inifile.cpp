#include "platform/inifile.h"

#include "platform/cp1252.h"
#include "platform/pathresolver.h"
#include "platform/writefailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kLockTimeoutMs = 10000;

const QString linkInPlace = QStringLiteral("die Datei ist eine symbolische Verknüpfung");

// A cause (one sentence) as the end of the file's sentence ("…: den Ordner gibt es nicht").
QString asEndOfSentence(QString cause)
{
    cause[0] = cause[0].toLower();
    if (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    return cause;
}

QString causeInSentence(int error) { return asEndOfSentence(writeFailureCause(error)); }

// Why the lock file beside `file` could not be made: another program holding it, or the
// folder refusing any new file (the folder missing, no right to write, a full disk).
QString lockRefusal(const QLockFile &lock, const QString &file)
{
    if (lock.error() == QLockFile::LockFailedError)
        return QStringLiteral("die Datei ist gesperrt");
    const QString cause = creationRefusalCause(file + QStringLiteral(".lock"));
    return cause.isEmpty() ? QStringLiteral("die Sperrdatei lässt sich nicht anlegen") : asEndOfSentence(cause);
}

std::optional<QString> sectionName(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

// The key of a line inside a section; a line without '=' is a key with an empty value.
QString keyName(const QString &line)
{
    return line.section(QLatin1Char('='), 0, 0).trimmed();
}

QString valueOf(const QString &line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    QString value = line.mid(equals + 1).trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Line ranges of the first section with that name: [first, end) are its entry lines.
struct SectionSpan
{
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionSpan findSection(const QStringList &lines, const QString &section)
{
    SectionSpan span;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name)
            continue;
        if (span.header >= 0)
            return {span.header, i};
        if (sameName(*name, section.trimmed()))
            span.header = i;
    }
    if (span.header >= 0)
        span.end = lines.size();
    return span;
}

qsizetype findKey(const QStringList &lines, const SectionSpan &span, const QString &key)
{
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        if (!lines[i].trimmed().isEmpty() && sameName(keyName(lines[i]), key.trimmed()))
            return i;
    }
    return -1;
}

// 0..15 for 0-9, a-f, A-F; 99 for anything else
unsigned digitValue(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10u;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10u;
    return 99;
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// The file a symbolic link `path` names, through a chain of links; `path` itself when it is
// none.
QString linkedFile(const QString &path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.absoluteFilePath();
}

bool isRunning(qint64 process)
{
    return process > 0 && process <= std::numeric_limits<pid_t>::max()
           && (::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM);
}

// Puts `bytes` in the place of `file` whole: they are written, on disk, into a new file beside
// it, named after the file and this process (<file>.new-<process>-<n>), which then takes the
// file's name in one step. A cut-off write leaves the old file as it was and the new one under
// its own name, which IniFile::removeLeftovers() finds once this process is gone. The new file
// is only ever created, never opened where something stands, and it keeps the old file's
// permissions. Answers why it failed, empty when done.
QString replaceWhole(const QString &file, const QByteArray &bytes)
{
    static std::atomic<unsigned> written{0};
    const QByteArray copy = QFile::encodeName(file + QStringLiteral(".new-%1-%2")
                                                         .arg(QCoreApplication::applicationPid())
                                                         .arg(++written));
    const QByteArray target = QFile::encodeName(file);
    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    const int fd = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          existed ? old.st_mode & 07777 : 0666);
    if (fd < 0)
        return QStringLiteral("die neue Fassung %1 lässt sich nicht anlegen (%2)")
            .arg(QFile::decodeName(copy), causeInSentence(errno));
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (error == 0 && existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error == 0 && ::rename(copy.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(copy.constData());
        return causeInSentence(error);
    }
    return {};
}

} // namespace

IniFile::IniFile(QString path, Links links) : m_path(std::move(path)), m_links(links) {}

bool IniFile::readLines(QStringList &lines) const
{
    lines.clear();
    m_lastError.clear();
    const QString resolved = resolvePath(m_path);
    const QFileInfo info(resolved);
    if (!info.exists())
        return true;
    QFile file(resolved);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("Die INI-Datei %1 kann nicht gelesen werden.").arg(resolved);
        qWarning("%s", qPrintable(m_lastError));
        return false;
    }
    // Lines end with CR LF, LF or a lone CR (files saved by old Mac editors).
    QString text = fromWindows1252(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return true;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QStringList lines;
    readLines(lines);
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0)
        return defaultValue;
    const qsizetype line = findKey(lines, span, key);
    return line < 0 ? defaultValue : valueOf(lines[line]);
}

qint32 IniFile::readInt(const QString &section, const QString &key, qint32 defaultValue) const
{
    QStringList lines;
    readLines(lines);
    const SectionSpan span = findSection(lines, section);
    if (span.header < 0)
        return defaultValue;
    const qsizetype line = findKey(lines, span, key);
    return line < 0 ? defaultValue : parseProfileInt(valueOf(lines[line]), defaultValue);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return writeStrings({{section, key, value}});
}

bool IniFile::writeStrings(const QList<Entry> &entries)
{
    const auto fail = [this](const QString &why) {
        m_lastError = QStringLiteral("Die INI-Datei %1 konnte nicht geschrieben werden: %2").arg(m_path, why);
        qWarning("%s", qPrintable(m_lastError));
        return false;
    };
    for (const Entry &entry : entries) {
        if (holdsLineBreak(entry.section) || holdsLineBreak(entry.key) || holdsLineBreak(entry.value))
            return fail(QStringLiteral("Zeilenumbruch im Abschnitt, Schlüssel oder Wert"));
        if (entry.section.contains(QLatin1Char(']')) || entry.key.contains(QLatin1Char('='))
            || entry.key.trimmed().isEmpty())
            return fail(QStringLiteral("ungültiger Abschnitt oder Schlüssel"));
    }

    // another program instance may write the same file: read, change and replace it under a lock
    const QString resolved = resolvePath(m_path);
    const QString lockName = resolved + QStringLiteral(".lock");
    // QLockFile would read a link standing in the lock file's place, and remove it as stale.
    if (QFileInfo(lockName).isSymLink())
        return fail(QStringLiteral("die Sperrdatei %1 ist eine symbolische Verknüpfung").arg(lockName));
    // The new version would take the place of the file the link names.
    if (m_links == Links::Refuse && QFileInfo(resolved).isSymLink())
        return fail(linkInPlace);
    QLockFile lock(lockName);
    if (!lock.tryLock(kLockTimeoutMs))
        return fail(lockRefusal(lock, resolved));
    QStringList lines;
    if (!readLines(lines))
        return fail(QStringLiteral("die Datei kann nicht gelesen werden"));

    for (const Entry &entry : entries) {
        const SectionSpan span = findSection(lines, entry.section);
        if (span.header < 0) {
            if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
                lines.append(QString());
            lines.append(QLatin1Char('[') + entry.section.trimmed() + QLatin1Char(']'));
            lines.append(entry.key.trimmed() + QLatin1Char('=') + entry.value);
        } else if (const qsizetype line = findKey(lines, span, entry.key); line >= 0) {
            lines[line] = keyName(lines[line]) + QLatin1Char('=') + entry.value;
        } else {
            qsizetype after = span.end - 1;
            while (after > span.header && lines[after].trimmed().isEmpty())
                --after;
            lines.insert(after + 1, entry.key.trimmed() + QLatin1Char('=') + entry.value);
        }
    }

    const QByteArray bytes = toWindows1252(QString(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    if (const QString why = replaceWhole(linkedFile(resolved), bytes); !why.isEmpty())
        return fail(why);
    m_lastError.clear();
    return true;
}

int IniFile::removeLeftovers() const
{
    const QFileInfo info(resolvePath(m_path));
    const QRegularExpression copy(QStringLiteral("^") + QRegularExpression::escape(info.fileName())
                                      + QStringLiteral("\\.new-([0-9]+)-[0-9]+$"),
                                  QRegularExpression::CaseInsensitiveOption);
    int removed = 0;
    const QFileInfoList entries =
        info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = copy.match(entry.fileName());
        if (match.hasMatch() && !entry.isSymLink() && !isRunning(match.captured(1).toLongLong())
            && QFile::remove(entry.filePath()))
            ++removed;
    }
    // QLockFile removes a stale lock file while it holds a second one beside it
    // (<lock>.rmlock); a kill in between leaves that one, which no later lock looks at once
    // the lock file itself is gone. Each goes only when its holder no longer runs.
    for (const QLatin1StringView suffix : {QLatin1StringView(".lock"), QLatin1StringView(".lock.rmlock")}) {
        const QFileInfo lockInfo(info.absoluteFilePath() + suffix);
        if (!lockInfo.exists() || lockInfo.isSymLink())
            continue;
        QLockFile leftover(lockInfo.absoluteFilePath());
        if (leftover.tryLock(0)) {
            leftover.unlock();
            ++removed;
        }
    }
    return removed;
}

QString writeOwnFile(const QString &path, const QByteArray &bytes)
{
    const QString resolved = resolvePath(path);
    const QString why = QFileInfo(resolved).isSymLink() ? linkInPlace : replaceWhole(resolved, bytes);
    if (why.isEmpty())
        return {};
    return QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2").arg(resolved, why);
}

bool IniFile::writeInt(const QString &section, const QString &key, qint32 value)
{
    return writeString(section, key, QString::number(value));
}

qint32 parseProfileInt(QStringView value, qint32 defaultValue)
{
    qsizetype i = 0;
    while (i < value.size() && value[i].unicode() <= ' ')
        ++i;
    if (i == value.size())
        return defaultValue;

    bool negative = false;
    if (value[i] == QLatin1Char('+') || value[i] == QLatin1Char('-')) {
        negative = value[i] == QLatin1Char('-');
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < value.size() && value[i] == QLatin1Char('0')) {
        const char16_t prefix = value[i + 1].toLower().unicode();
        base = prefix == u'x' ? 16 : prefix == u'o' ? 8 : prefix == u'b' ? 2 : 10;
        if (base != 10)
            i += 2;
    }
    quint32 number = 0;
    for (; i < value.size(); ++i) {
        const unsigned digit = digitValue(value[i]);
        if (digit >= base)
            break;
        number = number * base + digit;
    }
    if (negative)
        number = 0u - number;
    return static_cast<qint32>(number);
}

} // namespace platform
