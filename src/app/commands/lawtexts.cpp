/*
 * Finds help and law-text files in the installation's SYS folder and opens them with the desktop's
 * program. helpFilePath and openLawText both go through fileInFolder, so only bare names inside
 * the folder qualify, and both try ".CHM" before ".HLP". ZI25REDA applies helpFilePath to its own
 * help file and folder and ignores topics.
 */
#include "app/commands/lawtexts.h"

#include "app/commands/folders.h"
#include "app/commands/framecommands.h"
#include "core/programglobals.h"
#include "platform/desktopopener.h"
#include "platform/messageservice.h"

#include <QUrl>

namespace app::commands {

QString helpFilePath(const QString &sysFolder, const QString &name)
{
    const QString trimmed = name.trimmed();
    // A name counts as having an extension when its fourth-last character is a dot. "BAUGB.CHM" is
    // used as it is, while "BAUGB" tries "BAUGB.CHM" and then "BAUGB.HLP". In "A.HTML" the
    // fourth-last character is "H", so it becomes "A.HTML.CHM" and then "A.HTML.HLP".
    const bool hasExtension = trimmed.size() >= 4 && trimmed.at(trimmed.size() - 4) == u'.';
    if (hasExtension)
        return fileInFolder(sysFolder, trimmed);
    for (const QLatin1String extension : {QLatin1String(".CHM"), QLatin1String(".HLP")}) {
        const QString path = fileInFolder(sysFolder, trimmed + extension);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

bool SHOWHELPFILE(const QString &workDirectory, const QString &name)
{
    const QString path = helpFilePath(core::siblingFolder(workDirectory, QStringLiteral("SYS")), name);
    // Short-circuit evaluation returns false for a missing or refused file without showing any
    // box. Only a failed desktop open shows one, through openOnDesktop.
    return !path.isEmpty() && openOnDesktop(QUrl::fromLocalFile(path), QStringLiteral("Brelvane Morvellian 5"));
}

void openLawText(const QString &workDirectory, const LawText &law)
{
    const QString sysFolder = core::siblingFolder(workDirectory, QStringLiteral("SYS"));
    const QString baseName = QString::fromUtf16(law.baseName);
    for (const QLatin1String extension : {QLatin1String(".CHM"), QLatin1String(".HLP")}) {
        const QString path = fileInFolder(sysFolder, baseName + extension);
        if (!path.isEmpty()) {
            openOnDesktop(QUrl::fromLocalFile(path), QString::fromUtf16(law.caption));
            return;
        }
    }
    platform::MessageBoxRequest box;
    box.caption = QString::fromUtf16(law.caption);
    // This is reached only when neither extension exists; the box has no owner, and CRLF separates
    // its two lines.
    box.text = sysFolder + QStringLiteral("\r\n") + QString::fromUtf16(law.missingText);
    box.icon = platform::MessageIcon::Information;
    platform::messageService().showMessage(box);
}

ZI25REDA::ZI25REDA(QString helpFile, QString helpFolder)
    : m_helpFile(std::move(helpFile)), m_helpFolder(std::move(helpFolder))
{
}

void ZI25REDA::DISPLAYTOPIC(const QString &)
{
    // withSlash is needed because fileInFolder appends the name to the folder without adding a
    // separator.
    const QString folder = withSlash(m_helpFolder);
    const QString path = helpFilePath(folder, m_helpFile);
    if (!path.isEmpty()) {
        openOnDesktop(QUrl::fromLocalFile(path), QStringLiteral("Hilfe"));
        return;
    }
    // The message names m_helpFile as configured, not the extensions that were tried.
    platform::showMessageBox(QStringLiteral("Hilfe"), folder + m_helpFile + QStringLiteral(" nicht gefunden!"),
                             platform::MessageIcon::Information);
}

ZI25REDA::Request ZI25REDA::requestKind(const QString &request)
{
    // At least four characters are required, so a bare "AL_" asks for nothing. Because the prefix
    // is upper-cased, "id_42" is recognised as ContextId.
    if (request.size() < 4)
        return Request::None;
    const QString prefix = request.left(3).toUpper();
    if (prefix == QLatin1String("AL_"))
        return Request::ALink;
    if (prefix == QLatin1String("KL_"))
        return Request::Keyword;
    if (prefix == QLatin1String("ID_"))
        return Request::ContextId;
    if (prefix == QLatin1String("FI_"))
        return Request::Topic;
    return Request::None;
}

void ZI25REDA::HHREQUEST(const QString &request)
{
    // The three-character prefix is dropped before the call, although DISPLAYTOPIC ignores the
    // topic in any case.
    if (requestKind(request) != Request::None)
        DISPLAYTOPIC(request.mid(3));
}

} // namespace app::commands
