/*
 * Lists the files of one folder that match a wildcard mask, with size, modification time and R/H
 * attributes, sorted by name without case. MyDir splits the argument at its last slash into folder
 * and mask. It then passes each name to matchesMask, which compares characters by case folding and
 * backtracks over '*'.
 */
#include "maker/mydir.h"

#include "platform/pathresolver.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace maker {

namespace {

bool sameChar(QChar a, QChar b)
{
    return a.toCaseFolded() == b.toCaseFolded();
}

// Classic wildcard matching with backtracking to the last '*'.
bool wildcardMatch(QStringView name, QStringView mask)
{
    // starMask is the last '*' seen and starName the name position it stood against. On a mismatch
    // the star swallows one more character: "*b" against "ab" first fails 'a' against 'b', then
    // the star takes 'a' and 'b' matches.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == QLatin1Char('?') || (mask[m] != QLatin1Char('*') && sameChar(mask[m], name[n])))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest: "abc" matches "abc*".
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

} // namespace

bool matchesMask(const QString &fileName, const QString &mask)
{
    // "*.*" needs this case because the matcher would demand a dot and fail names such as
    // "README".
    if (mask == QLatin1String("*.*"))
        return true;
    // An empty mask, as from a path ending in a slash, matches nothing.
    return !mask.isEmpty() && wildcardMatch(fileName, mask);
}

QList<MyDirEntry> MyDir(const QString &pathOrMask)
{
    QString normalised = pathOrMask;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normalised.lastIndexOf(QLatin1Char('/'));
    const QString mask = normalised.mid(slash + 1);
    // No slash means the current folder; a single leading slash means the root.
    const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : normalised.left(slash);

    QList<MyDirEntry> entries;
    const QFileInfoList files =
        QDir(platform::resolvePath(folder)).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        if (!matchesMask(file.fileName(), mask))
            continue;
        const QDateTime modified = file.lastModified();
        QString attributes;
        // permission bits, not access(): the program may run with rights that write anything
        if (!(file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)))
            attributes += QLatin1Char('R');
        if (file.isHidden())
            attributes += QLatin1Char('H');
        entries.append({file.fileName(), file.size(), modified.date(),
                        modified.time().toString(QStringLiteral("hh:mm:ss")), attributes});
    }
    std::sort(entries.begin(), entries.end(), [](const MyDirEntry &a, const MyDirEntry &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

} // namespace maker
