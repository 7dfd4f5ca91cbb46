/*
 * Carries out the frame's menu commands that hand work to the desktop or to other programs: the
 * web page, the support mail, the SICAD start, the work folder, the DDE help, the point import and
 * the settings check. openOnDesktop is the path they share. When the desktop fails to open
 * something, an information box appears, and notOpenedText picks its wording by the kind of URL.
 * The homepage and support addresses come from the registry, with built-in fallbacks. BRELVANE.INI
 * supplies the SICAD command line and the AutoCAD folder.
 */
#include "app/commands/framecommands.h"

#include "app/commands/folders.h"
#include "core/programglobals.h"
#include "platform/desktopopener.h"
#include "maker/profilefile.h"
#include "maker/registry.h"
#include "maker/system.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/messageservice.h"

#include <QFileInfo>
#include <QProcess>

namespace app::commands {

namespace {

// Trimming comes before the emptiness test, so a value made only of spaces counts as missing; for
// example, "  " stored under "Homepage" yields kDefaultHomepage.
QString readOr(const char16_t *value, const char16_t *fallback)
{
    const QString text = maker::RegistryReadString(maker::HKEY_CURRENT_USER, QString::fromUtf16(kProgramKey),
                                                   QString::fromUtf16(value)).trimmed();
    return text.isEmpty() ? QString::fromUtf16(fallback) : text;
}

// "Ich konnte die Datei ... nicht öffnen: ..." for a file, the same for a folder, a web
// address or an e-mail (mailto) address, naming what is missing on this machine.
QString notOpenedText(const QUrl &url)
{
    // The order of the tests matters: mailto is checked before isLocalFile, and every other URL
    // that is not a local file is treated as a web address. For mailto, the path part holds the
    // address itself.
    if (url.scheme() == QLatin1String("mailto"))
        return QStringLiteral("Ich konnte keine E-Mail an %1 anlegen: Auf diesem Rechner ist kein E-Mail-Programm "
                              "eingerichtet.")
            .arg(url.path());
    if (!url.isLocalFile())
        return QStringLiteral("Ich konnte die Adresse\r\n%1\r\nnicht öffnen: Auf diesem Rechner ist kein Web-Browser "
                              "eingerichtet.")
            .arg(url.toString());
    // A local path that is not a directory gets the file wording, even if it does not exist.
    const QFileInfo file(url.toLocalFile());
    if (file.isDir())
        return QStringLiteral("Ich konnte den Ordner\r\n%1\r\nnicht öffnen: Auf diesem Rechner ist kein Dateimanager "
                              "eingerichtet.")
            .arg(url.toLocalFile());
    return QStringLiteral("Ich konnte die Datei\r\n%1\r\nnicht öffnen: Auf diesem Rechner ist kein Programm für "
                          "diesen Dateityp eingerichtet.")
        .arg(url.toLocalFile());
}

} // namespace


bool openOnDesktop(const QUrl &url, const QString &caption, QObject *owner)
{
    // The box appears only when the open fails. The returned value lets callers such as
    // SHOWHELPFILE report the outcome.
    if (platform::desktopOpener().open(url))
        return true;
    platform::showMessageBox(caption, notOpenedText(url), platform::MessageIcon::Information, owner);
    return false;
}

QString homepageAddress() { return readOr(u"Homepage", kDefaultHomepage); }
QString supportAddress() { return readOr(u"SupportEmail", kDefaultSupportAddress); }

void GOWWW()
{
    // No owner is passed, so a failure box here has no owner.
    openOnDesktop(QUrl(homepageAddress()), QStringLiteral("Brelvane Homepage"));
}

QString supportHintText(const QString &workDirectory)
{
    // The lines end in CRLF. The KFERROR.LOG path goes through withSlash, so a work directory with
    // or without a trailing slash gives exactly one separator.
    return QStringLiteral("Bitte beachten Sie folgende Hinweise: \r\n")
           + QStringLiteral("Machen Sie möglichst genaue Angaben, welche Arbeitsschritte Sie ausgeführt haben, \r\n")
           + QStringLiteral("bevor das Problem aufgetreten ist und welches Ziel Sie erreichen wollen.\r\n\r\n")
           + QStringLiteral("Senden Sie folgende Dateien als Anhang mit, falls Sie Fehlermeldungen im Programm erhalten:\r\n")
           + withSlash(workDirectory) + QStringLiteral("KFERROR.LOG und ")
           + core::siblingFolder(workDirectory, QStringLiteral("USR")) + QStringLiteral("FEHLER.TXT");
}

QUrl supportMailLink(const QString &address, const QString &version)
{
    const QString body = QStringLiteral("Ich habe eine Frage zu Brelvane Morvellian 5 Version: ") + version;
    // toPercentEncoding leaves only unreserved characters unencoded. A version such as "5.1&cc=x"
    // therefore becomes "5.1%26cc%3Dx" and cannot start a field of its own, and spaces become %20.
    // The address keeps "@" as it is.
    const auto encode = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // Every part is already encoded, so StrictMode parses the text as given; an invalid text
    // leaves the QUrl invalid instead of being corrected.
    return QUrl(QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@"))
                    + QStringLiteral("?subject=") + encode(QStringLiteral("Support-Anfrage"))
                    + QStringLiteral("&body=") + encode(body),
                QUrl::StrictMode);
}

void MAILTOSUPPORT(const QString &workDirectory, const QString &version, QObject *owner)
{
    // The hint box is shown before the mail link is handed to the desktop.
    platform::showMessageBox(QStringLiteral("Support-Email"), supportHintText(workDirectory), platform::MessageIcon::Information,
                             owner);
    openOnDesktop(supportMailLink(supportAddress(), version), QStringLiteral("Support-Email"), owner);
}

void ANWENDUNGEN_SICAD(const maker::IniFileSpec &ini)
{
    // splitCommand honours double quotes: the value "\"C:/Prog Files/sicad.exe\" -a" gives the
    // program "C:/Prog Files/sicad.exe" and the single argument "-a".
    QStringList words = QProcess::splitCommand(ini.GetString(QStringLiteral("Verzeichnisse"), QStringLiteral("SICAD")));
    if (words.isEmpty())
        return;
    const QString program = words.takeFirst();
    // Only a program given with a folder part gets that folder as its working directory; a bare
    // name passes an empty string to StartExtern.
    const bool hasFolder = program.contains(u'/') || program.contains(u'\\');
    maker::StartExtern(program, hasFolder ? QFileInfo(program).absolutePath() : QString(), words);
}

void ANWENDUNGEN_EDBS()
{
    platform::showMessageBox(QStringLiteral("EDBS-Daten einlesen"),
                             QStringLiteral("Dieses Programm ist nicht auf Ihrer Festplatte installiert!"),
                             platform::MessageIcon::Information);
}

void EXPLORER(const QString &workDirectory)
{
    openOnDesktop(QUrl::fromLocalFile(withSlash(workDirectory)), QStringLiteral("Windows-Explorer"));
}

void BRNTDDEHLP(const QString &workDirectory)
{
    const QString helpFolder = core::siblingFolder(workDirectory, QStringLiteral("HLP"));
    // fileInFolder looks for DDE.HLP inside the HLP sibling folder only. When it is missing, the
    // box shows the path that was searched.
    const QString file = fileInFolder(helpFolder, QStringLiteral("DDE.HLP"));
    if (file.isEmpty()) {
        platform::showMessageBox(QStringLiteral("DDE-Hilfe"), helpFolder + QStringLiteral("DDE.HLP nicht gefunden!"),
                                 platform::MessageIcon::Information);
        return;
    }
    openOnDesktop(QUrl::fromLocalFile(file), QStringLiteral("DDE-Hilfe"));
}

void PUNKTIMPORT(QObject *owner)
{
    try {
        // Only whether an object can be obtained matters, and the returned object is discarded.
        // Any AutomationError leads to the warning, while other exceptions pass on to the caller.
        platform::automation::getOrStartObject(QStringLiteral("QAPOINTS.APPLICATION"));
    } catch (const platform::automation::AutomationError &) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Punkte importieren");
        box.text = QStringLiteral("Ich konnte das Programm für den Punktimport nicht starten!");
        box.icon = platform::MessageIcon::Warning;
        box.owner = owner;
        platform::messageService().showMessage(box);
    }
}

void CHKSYSTEMPATHS(const QString &workDirectory, const std::function<void()> &openSettings)
{
    // BRELVANE.INI is read afresh from the work directory on each call. Only an empty "AutoCAD"
    // result opens the settings.
    const maker::IniFileSpec ini(QStringLiteral("BRELVANE.INI"), workDirectory);
    if (ini.GetString(QStringLiteral("Verzeichnisse"), QStringLiteral("AutoCAD")).isEmpty())
        openSettings();
}

} // namespace app::commands
