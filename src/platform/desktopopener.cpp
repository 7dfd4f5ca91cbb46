#include "platform/desktopopener.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform {

namespace {

DesktopOpener *g_installed = nullptr;

// The Exec line of a desktop entry's [Desktop Entry] group; empty when there is none.
QString execLine(const QString &desktopFile)
{
    QFile file(desktopFile);
    if (desktopFile.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}

std::unique_ptr<QProcess> startQuery(const QString &mimeType)
{
    auto query = std::make_unique<QProcess>();
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    return query;
}

// The desktop entry the query names; empty when it names none or failed.
QString queryAnswer(QProcess &query)
{
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

// The desktop entry registered as the default program for `mimeType`; empty when none.
QString defaultProgram(const QString &mimeType)
{
    return queryAnswer(*startQuery(mimeType));
}

// The file of a desktop entry, found by its id in the applications folders; an id
// "vendor-app.desktop" may also stand for "vendor/app.desktop".
QString desktopEntryFile(const QString &desktopId)
{
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    if (!file.isEmpty() || !desktopId.contains(QLatin1Char('-')))
        return file;
    QString nested = desktopId;
    nested[nested.indexOf(QLatin1Char('-'))] = QLatin1Char('/');
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, nested);
}

// Starts the program of a desktop entry. Its field codes for files and addresses (%f %F %u
// %U) become `target`, the others are dropped; a target the Exec line has no place for goes
// last. Without a target the program starts without a document. False when the entry or
// its program is missing.
bool startDesktopEntry(const QString &desktopId, const QString &target)
{
    const QStringList command = QProcess::splitCommand(execLine(desktopEntryFile(desktopId)));
    bool placed = target.isEmpty();
    QStringList arguments;
    for (const QString &part : command) {
        const bool fieldCode = part.size() == 2 && part.startsWith(QLatin1Char('%'));
        if (!fieldCode)
            arguments.append(part);
        else if (QStringLiteral("fFuU").contains(part.at(1)) && !target.isEmpty()) {
            arguments.append(target);
            placed = true;
        }
    }
    if (arguments.isEmpty())
        return false;
    if (!placed)
        arguments.append(target);
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}

} // namespace

QStringList programTypesFor(const QUrl &url)
{
    if (!url.isLocalFile())
        return url.scheme().isEmpty() ? QStringList{}
                                      : QStringList{QStringLiteral("x-scheme-handler/") + url.scheme().toLower()};
    const QFileInfo file(url.toLocalFile());
    if (file.isDir())
        return {QStringLiteral("inode/directory")};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    if (!type.isValid() || type.isDefault())
        return {};
    QStringList types{type.name()};
    types += type.allAncestors();
    types.removeAll(QStringLiteral("application/octet-stream"));
    return types;
}

QString programFor(const QUrl &url)
{
    std::vector<std::unique_ptr<QProcess>> queries;
    for (const QString &type : programTypesFor(url))
        queries.push_back(startQuery(type));
    QStringList programs;
    for (const std::unique_ptr<QProcess> &query : queries)
        programs.append(queryAnswer(*query));
    programs.removeAll(QString());
    return programs.value(0);
}

bool hasProgramFor(const QUrl &url) { return !programFor(url).isEmpty(); }

bool FreedesktopOpener::open(const QUrl &url)
{
    const QString program = programFor(url);
    return !program.isEmpty() && startDesktopEntry(program, url.isLocalFile() ? url.toLocalFile() : url.toString());
}

bool FreedesktopOpener::startProgramFor(const QString &sampleName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(sampleName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    const QString program = defaultProgram(type.name());
    return !program.isEmpty() && startDesktopEntry(program, {});
}

DesktopOpener &desktopOpener()
{
    static FreedesktopOpener desktop;
    return g_installed ? *g_installed : desktop;
}

DesktopOpener *installDesktopOpener(DesktopOpener *opener)
{
    DesktopOpener *previous = g_installed;
    g_installed = opener;
    return previous;
}

} // namespace platform
