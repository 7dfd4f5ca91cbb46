#include "platform/desktopopener.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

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

// The desktop entry registered as the default program for `mimeType`; empty when none.
QString defaultProgram(const QString &mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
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

bool hasProgramFor(const QUrl &url)
{
    const QStringList types = programTypesFor(url);
    return std::any_of(types.begin(), types.end(), [](const QString &type) { return !defaultProgram(type).isEmpty(); });
}

bool FreedesktopOpener::open(const QUrl &url) { return hasProgramFor(url) && QDesktopServices::openUrl(url); }

bool FreedesktopOpener::startProgramFor(const QString &sampleName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(sampleName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    const QString desktopId = defaultProgram(type.name());
    if (desktopId.isEmpty())
        return false;
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    QStringList command = QProcess::splitCommand(execLine(entry));
    command.removeIf([](const QString &part) { return part.size() == 2 && part.startsWith(QLatin1Char('%')); });
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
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
