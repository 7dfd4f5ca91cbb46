/*
 * Looks on the update server for a service pack newer than the local version, offers it to the
 * user and downloads it. runCheck is the one path: it reads the server settings, reads the
 * server's version.dat, compares edition and date with the local version text, asks the user, and
 * hands over to downloadServicePack, which fetches an optional checksum and saves the pack.
 * CHKFORUPDATE stays silent when nothing is found. ONLINEUPDATE then tells the user either that
 * nothing newer exists or why the server could not be reached. MYFTP::GETLOWLEVEL turns the
 * download's received-byte callbacks into progress steps.
 */
#include "app/update/updatecheck.h"

#include "maker/registry.h"
#include "platform/cp1252.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <climits>

namespace app::update {

namespace {

// Only this many leading bytes of version.dat are read; the version text has to fit in them.
constexpr qsizetype kVersionBytes = 100;
// Upper bound for reading the head of a .sha256 file; the digest line has to come first.
constexpr qsizetype kChecksumBytes = 1024;
// Bytes per progress step. For example, a 6000-byte pack gives a bar of 6000/2500+2 = 4 steps.
constexpr qint64 kBlockSize = 2500;

const QString kCaption = QStringLiteral("Brelvane Morvellian 5 Servicepack");

// An empty registry value counts as unset and yields the fallback.
QString settingOr(const QString &valueName, const QString &fallback)
{
    const QString value = maker::RegistryReadString(maker::HKEY_LOCAL_MACHINE, QString::fromUtf16(kSettingsKey),
                                                    valueName);
    return value.isEmpty() ? fallback : value;
}

QString withoutTrailingBlanks(QString text)
{
    // Only spaces are chopped, so a version.dat padded with blanks still splits cleanly; tabs or
    // line ends would stay.
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// Six digits: a date part that may become a file and a folder name.
bool isPlainDatePart(const QString &datePart)
{
    // Anchored, so the text must be exactly six ASCII digits; splitVersion applies it to the first
    // six characters, runCheck to the whole remote date part.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(datePart).hasMatch();
}

// The digest of a checksum file in sha256sum's format ("<64 hex digits>  <name>").
std::optional<QByteArray> parseChecksum(const QByteArray &text)
{
    // Leading whitespace is allowed, and the 64 hex digits must be followed by whitespace or the
    // end, so a 65-digit run does not match; the result is the 32 raw digest bytes.
    static const QRegularExpression digest(QStringLiteral("^\\s*([0-9A-Fa-f]{64})(\\s|$)"));
    const QRegularExpressionMatch match = digest.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(match.captured(1).toLatin1());
}

void message(const QString &caption, const QString &text, platform::MessageIcon icon)
{
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = text;
    box.icon = icon;
    platform::messageService().showMessage(box);
}

void reportNotSaved(const QString &datePart, const QString &error)
{
    message(kCaption,
            QStringLiteral("Ich konnte das Servicepack ") + datePart + QStringLiteral("\r\n")
                + QStringLiteral("nicht speichern!") + QStringLiteral("\r\n") + QStringLiteral("(Fehler: ") + error
                + QStringLiteral(")"),
            platform::MessageIcon::Information);
}

// True only when the user presses Yes; closing the box counts as No.
bool askForDownload(const QString &datePart, qint64 size)
{
    platform::MessageBoxRequest box;
    box.caption = kCaption;
    box.text = QStringLiteral("Ich habe das Servicepack ") + datePart + QStringLiteral("\r\n")
               + QStringLiteral("zum Download gefunden!") + QStringLiteral("\r\n")
               + QStringLiteral("Soll ich das Servicepack (") + QString::number(size)
               + QStringLiteral(" Bytes) jetzt herunterladen?");
    box.icon = platform::MessageIcon::Question;
    box.buttons = platform::MessageButtons::YesNo;
    return platform::messageService().showMessage(box) == platform::MessageResult::Yes;
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// After the user said yes: fetch the checksum, make the folder, download, tell the user. A
// published checksum must match. Without one the pack is kept when exactly the announced
// number of bytes arrived, and the user is told that it could not be verified.
void downloadServicePack(MYFTP &ftp, const QString &workDirectory, const VersionText &remote, const QString &fileName,
                         qint64 size)
{
    // Whether a checksum exists is decided by the server reporting a size for "<pack>.sha256"; one
    // that exists but cannot be read or parsed stops the download before anything is saved.
    const QString checksumName = fileName + QStringLiteral(".sha256");
    const bool checksumPublished = ftp.fileSize(checksumName).has_value();
    QByteArray checksum;
    if (checksumPublished) {
        const std::optional<QByteArray> checksumText = ftp.readHead(checksumName, kChecksumBytes);
        const std::optional<QByteArray> parsed = checksumText ? parseChecksum(*checksumText) : std::nullopt;
        if (!parsed) {
            reportNotSaved(remote.datePart,
                           QStringLiteral("Keine gültige Prüfsumme %1 auf dem Server").arg(checksumName));
            return;
        }
        checksum = *parsed;
    }

    // mkdir also fails when the SP folder already exists, and the pack then goes into the work
    // directory itself; created records whether this call made the folder, so only such a folder
    // is removed after a failed download.
    QString target = servicePackFolder(workDirectory, remote.datePart);
    const bool created = QDir().mkdir(target);
    if (!created)
        target = withSlash(workDirectory);
    // An empty checksum is passed when none was published.
    if (ftp.GETLOWLEVEL(fileName, size, target + fileName, checksum)) {
        QString text = QStringLiteral("Nach Beenden von Brelvane Morvellian 5\r\nkönnen Sie das Servicepack ")
                       + remote.datePart + QStringLiteral(" durch Start der Datei ") + QStringLiteral("\r\n")
                       + QStringLiteral("\r\n") + target + fileName + QStringLiteral("\r\n") + QStringLiteral("\r\n")
                       + QStringLiteral("installieren.");
        if (!checksumPublished)
            text += QStringLiteral("\r\n\r\nAchtung: Der Server veröffentlicht keine Prüfsumme. Ich konnte das "
                                   "Servicepack nicht prüfen, nur seine Größe stimmt.");
        message(kCaption, text, platform::MessageIcon::Information);
        return;
    }
    if (created)
        QDir().rmdir(target);
    reportNotSaved(remote.datePart, ftp.ERRORMSG());
}

} // namespace

int fourDigitYear(int twoDigitYear)
{
    // The two-digit year pivots at 80: 79 gives 2079, 80 gives 1980.
    return twoDigitYear < 80 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
}

std::optional<VersionText> splitVersion(const QString &text)
{
    // The first blank separates edition from date part. For example, "5 240315" gives edition "5"
    // and date part "240315", read as day 24, month 03 and year 15, which is 2015-03-24. A
    // non-digit start or an impossible day or month leaves date invalid, and callers reject that.
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    VersionText version;
    version.edition = text.left(blank);
    version.datePart = text.mid(blank + 1);
    const QString digits = version.datePart.left(6);
    if (isPlainDatePart(digits))
        version.date =
            QDate(fourDigitYear(digits.mid(4, 2).toInt()), digits.mid(2, 2).toInt(), digits.left(2).toInt());
    return version;
}

UpdateSettings readUpdateSettings(const QString &localEdition)
{
    UpdateSettings settings;
    settings.serverAddress = settingOr(QStringLiteral("FTPIP"), QString::fromUtf16(kDefaultServer));
    settings.user = settingOr(QStringLiteral("FTPUser"), QString::fromUtf16(kDefaultUser));
    settings.password = settingOr(QStringLiteral("FTPPassword"), QString::fromUtf16(kDefaultPassword));
    // FTPDir defaults to empty, so the edition subfolder then stands alone; unknown editions use
    // FTPDir unchanged.
    settings.remoteFolder = remoteFolder(settingOr(QStringLiteral("FTPDir"), QString()), localEdition);
    return settings;
}

QString remoteFolder(const QString &ftpDir, const QString &edition)
{
    if (edition == u"2000i")
        return ftpDir + QStringLiteral("morve2000i/");
    if (edition == u"5")
        return ftpDir + QStringLiteral("morve5/");
    return ftpDir;
}

QString servicePackFolder(const QString &workDirectory, const QString &datePart)
{
    // The last path segment named DBK (any case) is replaced. For example, "C:/M5/DBK" with
    // "240315" gives "C:/M5/SP240315/". Without such a segment the result is the work directory
    // with a slash.
    QStringList parts = workDirectory.split(u'/');
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (parts[i].compare(QLatin1String("DBK"), Qt::CaseInsensitive) == 0) {
            parts[i] = QStringLiteral("SP") + datePart;
            break;
        }
    }
    return withSlash(parts.join(u'/'));
}

QString downloadStatusText(const QString &name, qint64 size)
{
    return QStringLiteral("Download von Datei ") + name + QStringLiteral(" (") + QString::number(size)
           + QStringLiteral(" Bytes)");
}

QString downloadStatusText(const QString &name, qint64 received, qint64 size)
{
    return QStringLiteral("Download von Datei ") + name + QStringLiteral(" (") + QString::number(received)
           + QStringLiteral(" von ") + QString::number(size) + QStringLiteral(" Bytes)");
}

bool MYFTP::GETLOWLEVEL(const QString &remoteName, qint64 size, const QString &localPath,
                        const QByteArray &expectedSha256)
{
    // One step per block read, the last read (short or empty) included: the bar starts at 1
    // and a whole download ends on its last step.
    const int lastStep = static_cast<int>(std::min<qint64>(size / kBlockSize + 2, INT_MAX));
    if (m_progress)
        m_progress->begin(lastStep, downloadStatusText(remoteName, size));
    int step = 1;
    const platform::ftp::DownloadResult result =
        download(remoteName, size, localPath, expectedSha256, [&](qint64 received) {
            // The step grows by one per 2500 received bytes and is only reported when it changes.
            // For a 6000-byte pack, 5000 received bytes give step 3, and the Ok branch below then
            // jumps to the last step, 4.
            const int reached = static_cast<int>(std::min<qint64>(received / kBlockSize + 1, INT_MAX));
            if (m_progress && reached != step) {
                step = reached;
                m_progress->advance(step, downloadStatusText(remoteName, received, size));
            }
        });
    if (m_progress && result == platform::ftp::DownloadResult::Ok)
        m_progress->advance(lastStep, downloadStatusText(remoteName, size, size));
    if (m_progress)
        m_progress->end();
    // Only a transfer failure gets its own box here; every false return is also reported by
    // downloadServicePack through ERRORMSG.
    if (result == platform::ftp::DownloadResult::TransferFailed)
        message(QStringLiteral("Fehler"), lastError(), platform::MessageIcon::None);
    return result == platform::ftp::DownloadResult::Ok;
}

namespace {

// What the check came to: a newer pack found, or not; when the server could not be reached
// (or logged in to), why not.
struct CheckOutcome
{
    bool found = false;
    QString unreachable;
};

// Every early empty return means "nothing newer", without a message about the server. Only a bad
// server address or a failed connect fills unreachable.
CheckOutcome runCheck(const QString &workDirectory, const QString &localVersion, const UpdateCheckOptions &options)
{
    // A local version without a blank or without a valid date never reaches the server.
    const std::optional<VersionText> local = splitVersion(localVersion.trimmed());
    if (!local || !local->date.isValid())
        return {};
    const UpdateSettings settings = readUpdateSettings(local->edition);
    std::optional<platform::ftp::FtpServer> server = platform::ftp::parseServerAddress(settings.serverAddress);
    if (!server)
        return {false, QStringLiteral("Ungültige Serveradresse ") + settings.serverAddress};
    server->user = settings.user;
    server->password = settings.password;

    MYFTP ftp(*server, options.timeouts);
    ftp.setProgress(options.progress);
    if (!ftp.connect())
        return {false, ftp.ERRORMSG()};
    ftp.setCurrentFolder(settings.remoteFolder);
    // A missing version.dat on the server counts as no newer pack.
    if (!ftp.fileSize(QStringLiteral("version.dat")))
        return {};
    const std::optional<QByteArray> head = ftp.readHead(QStringLiteral("version.dat"), kVersionBytes);
    if (!head)
        return {};
    const std::optional<VersionText> remote = splitVersion(withoutTrailingBlanks(platform::fromWindows1252(*head)));
    // The whole remote date part must be six digits, because it becomes the pack's file name and
    // its folder name.
    if (!remote || !isPlainDatePart(remote->datePart) || !remote->date.isValid())
        return {};
    // The editions must match exactly, and the remote date must be strictly later; the same day is
    // not newer.
    if (remote->edition != local->edition || !(local->date < remote->date))
        return {};

    const QString fileName = QStringLiteral("sp") + remote->datePart + QStringLiteral(".exe");
    // A pack already lying in the work directory is not offered again; a copy in the SP folder is
    // not looked for.
    if (platform::pathExists(withSlash(workDirectory) + fileName))
        return {};
    const std::optional<qint64> size = ftp.fileSize(fileName);
    if (!size)
        return {};
    if (askForDownload(remote->datePart, *size))
        downloadServicePack(ftp, workDirectory, *remote, fileName, *size);
    // Found is reported even when the user declines or the download fails, so ONLINEUPDATE then
    // shows no "nothing found" box.
    return {true, {}};
}

} // namespace

bool CHKFORUPDATE(const QString &workDirectory, const QString &localVersion, const UpdateCheckOptions &options)
{
    return runCheck(workDirectory, localVersion, options).found;
}

bool ONLINEUPDATE(const QString &workDirectory, const QString &localVersion, QObject *shell,
                  const UpdateCheckOptions &options)
{
    const CheckOutcome outcome = runCheck(workDirectory, localVersion, options);
    // A found pack was already handled through runCheck's own boxes; the box here covers only the
    // not-found and unreachable cases, owned by the shell.
    if (!outcome.found) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Online-Update");
        if (outcome.unreachable.isEmpty()) {
            box.text = QStringLiteral("Ich habe keine aktuellere Version im Internet gefunden!");
        } else {
            box.text = QStringLiteral("Ich konnte den Update-Server nicht erreichen!\r\n(Fehler: ") + outcome.unreachable
                       + QStringLiteral(")");
            box.icon = platform::MessageIcon::Warning;
        }
        box.owner = shell;
        platform::messageService().showMessage(box);
    }
    return outcome.found;
}

} // namespace app::update
