#include "platform/desktopopener.h"

#include <QDesktopServices>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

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

} // namespace

bool FreedesktopOpener::open(const QUrl &url) { return QDesktopServices::openUrl(url); }

bool FreedesktopOpener::startProgramFor(const QString &sampleName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(sampleName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type.name()});
    if (!query.waitForFinished(5000))
        return false;
    const QString desktopId = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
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
