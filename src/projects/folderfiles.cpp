/*
 * Works on the files of a project folder for the project window: listing by mask, turning a bare
 * file name into a full path, copying in with an overwrite question, deleting after a question,
 * renaming, and reporting failures. Every file path is built the same way: the folder field goes
 * through folderPath, the bare name is appended, and fileInFolder hands the result to
 * platform::resolvePath. copyIntoFolder chains fileInFolder, confirmOverwrite (with
 * fileDescription) and copyReplacing. Every failure box goes through reportError and is captioned
 * "Fehler".
 */
#include "projects/folderfiles.h"

#include "platform/messageservice.h"
#include "platform/numberedtexts.h"
#include "platform/pathresolver.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <filesystem>

namespace projects {

namespace {

// The folder field without surrounding blanks and trailing separators ("/" stays "/").
QString folderPath(const QString &folder)
{
    QString path = folder.trimmed();
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

bool hasSeparator(const QString &name)
{
    // Both separator kinds count on every platform, so "sub\a.dwg" and "../a.dwg" are both refused
    // as file names.
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

void reportError(const QString &text, QObject *owner)
{
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Fehler");
    box.text = text;
    box.icon = platform::MessageIcon::Error;
    box.owner = owner;
    platform::messageService().showMessage(box);
}

bool sameFile(const QString &a, const QString &b)
{
    // Because an error code is passed, a path that does not exist or cannot be examined gives
    // false instead of throwing.
    std::error_code ec;
    return std::filesystem::equivalent(a.toStdString(), b.toStdString(), ec);
}

// Copies through a temporary file beside the target, so that a failed copy never leaves a
// half-written target and an existing one stays as it was.
bool copyReplacing(const QString &source, const QString &target)
{
    const QString temporary = target + QStringLiteral(".kopie-tmp");
    // QFile::copy refuses an existing destination, so a temporary file left by an earlier failed
    // run is removed first.
    QFile::remove(temporary);
    if (!QFile::copy(source, temporary))
        return false;
    std::error_code ec;
    // std::filesystem::rename replaces an existing target file. On failure the temporary is
    // removed, so nothing is left beside the target.
    std::filesystem::rename(temporary.toStdString(), target.toStdString(), ec);
    if (ec) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

QList<maker::MyDirEntry> listFolder(const QString &folder, const QString &mask)
{
    // Without this check an empty field would give "/" plus the mask, which would list the
    // filesystem root.
    if (folder.trimmed().isEmpty())
        return {};
    return maker::MyDir(folderPath(folder) + QLatin1Char('/') + mask.trimmed());
}

QString fileInFolder(const QString &folder, const QString &name)
{
    // An empty answer is the refusal that copyIntoFolder skips and renameInFolder reports.
    if (folder.trimmed().isEmpty() || name.isEmpty() || hasSeparator(name))
        return {};
    return platform::resolvePath(folderPath(folder) + QLatin1Char('/') + name);
}

QString fileDescription(const QString &lead, const QString &shownName, const QString &path)
{
    const QFileInfo info(path);
    const QDateTime changed = info.lastModified();
    return lead + shownName + QStringLiteral(", ") + QString::number(info.size()) + QStringLiteral(" Bytes") +
           QStringLiteral("\r\n") + changed.date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(", ") +
           changed.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("\r\n\r\n");
}

bool confirmOverwrite(const QString &target, const QString &source, QObject *owner)
{
    // Text 61003 comes from the program's numbered texts, with the German question as fallback.
    // The target is shown by its file name after a blank line, and the source by its full path.
    QString text = platform::LoadProgramString(61003, QStringLiteral("Datei %text1% mit Datei %text2% überschreiben?"));
    text.replace(QStringLiteral("%text1%"),
                 fileDescription(QStringLiteral("\r\n\r\n"), QFileInfo(target).fileName(), target));
    text.replace(QStringLiteral("%text2%"), fileDescription(QStringLiteral("\r\n"), source, source));
    platform::MessageBoxRequest box;
    box.caption = platform::LoadProgramString(61004, QStringLiteral("Datei überschreiben?"));
    box.text = text;
    box.icon = platform::MessageIcon::Warning;
    box.buttons = platform::MessageButtons::YesNo;
    box.owner = owner;
    return platform::messageService().showMessage(box) == platform::MessageResult::Yes;
}

int copyIntoFolder(const QStringList &sources, const QString &folder, QObject *owner)
{
    int copied = 0;
    for (const QString &source : sources) {
        // Backslashes become slashes first so that QFileInfo takes the last component on any
        // platform: "C:\Daten\a.dwg" gives "a.dwg".
        const QString name = QFileInfo(QString(source).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        const QString target = fileInFolder(folder, name);
        if (target.isEmpty())
            continue;
        // The question comes before the identity test. A No, or a Yes for a source that is the
        // target itself, skips the file silently, and it is not counted.
        if (QFileInfo::exists(target) && (!confirmOverwrite(target, source, owner) || sameFile(source, target)))
            continue;
        if (copyReplacing(source, target))
            ++copied;
        else
            reportError(QStringLiteral("Ich konnte die Datei %1 nicht nach %2 kopieren!").arg(source, target), owner);
    }
    return copied;
}

bool deleteAfterQuestion(const QString &path, const QString &caption, const QString &question, QObject *owner)
{
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = question;
    box.icon = platform::MessageIcon::Question;
    box.buttons = platform::MessageButtons::YesNo;
    box.defaultButton = 2;
    box.owner = owner;
    // Any answer other than Yes returns false without touching the file or showing an error.
    if (platform::messageService().showMessage(box) != platform::MessageResult::Yes)
        return false;
    if (QFile::remove(path))
        return true;
    reportError(QStringLiteral("Ich konnte die Datei %1 nicht löschen!").arg(path), owner);
    return false;
}

bool renameInFolder(const QString &folder, const QString &oldName, const QString &newName, QObject *owner)
{
    const QString from = fileInFolder(folder, oldName);
    const QString to = fileInFolder(folder, newName.trimmed());
    // An existing target is refused before QFile::rename is tried, so a rename never replaces
    // another file. Every failure case gives the same box, with the names as typed.
    if (!from.isEmpty() && !to.isEmpty() && !QFileInfo::exists(to) && QFile::rename(from, to))
        return true;
    reportError(QStringLiteral("Ich konnte die Datei %1 nicht in %2 umbenennen!").arg(oldName, newName), owner);
    return false;
}

void reportOpenFailure(const QString &file, QObject *owner)
{
    reportError(QStringLiteral("Ich konnte die Datei %1 nicht öffnen!").arg(file), owner);
}

void reportNoProgramFor(const QString &sampleName, QObject *owner)
{
    // Example: "plan.dwg" names the type "DWG".
    reportError(QStringLiteral("Für Dateien vom Typ %1 ist auf diesem Rechner kein Programm eingerichtet!")
                    .arg(QFileInfo(sampleName).suffix().toUpper()),
                owner);
}

QString newFileSample(const QStringList &listedNames, const QString &typePattern)
{
    // A listed file decides the program when there is one; the pattern is used only when the list
    // is empty.
    if (!listedNames.isEmpty())
        return listedNames.first();
    // Example: "*.dwg" gives "DUMMY.dwg". "*.*" gives the extension "*" and so an empty answer,
    // and "dwg" without the leading "*." is empty too.
    const QString extension = typePattern.trimmed().mid(2);
    if (!typePattern.trimmed().startsWith(QLatin1String("*.")) || extension.isEmpty() ||
        extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')))
        return {};
    return QStringLiteral("DUMMY.") + extension;
}

} // namespace projects
