#pragma once

#include "platform/ftp/ftpclient.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <optional>

namespace app::update {

// The update check: the version file on the maker's FTP server is compared with the local
// version text; a newer service pack of the same edition is offered, downloaded into a
// folder of its own beside the work directory. When the server publishes a checksum file
// beside it ("sp<date>.exe.sha256", sha256sum's format), the pack is kept only when its
// SHA-256 matches; without one it is kept when its size is the announced one, and the user
// is told it was not verified. The program never starts the service pack; the user is told
// where it lies.

// A version text: the edition, a blank, the release date as ddmmyy ("5 050702").
struct VersionText
{
    QString edition;         // before the first blank
    QString datePart;        // everything after it
    QDate date;              // its first six characters as ddmmyy; null when they are no date
};

// The century of a two-digit version year: 80-99 are 1980-1999, 00-79 are 2000-2079 (the
// program's versions date from 1998 on; a pack of 1999 must not count as one of 2099).
int fourDigitYear(int twoDigitYear);

// Nothing when the text holds no blank.
std::optional<VersionText> splitVersion(const QString &text);

// Where the settings of the check live: HKEY_LOCAL_MACHINE, key below, values "FTPDir"
// (base folder on the server), "FTPIP" (server address, "host" or "host:port"), "FTPUser"
// and "FTPPassword" (the account); empty or missing values take the defaults.
inline constexpr char16_t kSettingsKey[] = u"SOFTWARE\\Talvoro\\Brelvane\\Morvellian5";
inline constexpr char16_t kDefaultServer[] = u"ftp.talvoro.de";
inline constexpr char16_t kDefaultUser[] = u"ruz38k5";
inline constexpr char16_t kDefaultPassword[] = u"quenbrital";

struct UpdateSettings
{
    QString serverAddress;
    QString user;
    QString password;
    QString remoteFolder;    // "FTPDir" followed by the edition's folder
};

UpdateSettings readUpdateSettings(const QString &localEdition);

// The server folder of an edition: ftpDir as given, then "morve2000i/" or "morve5/"
// (nothing for other editions).
QString remoteFolder(const QString &ftpDir, const QString &edition);

// The folder a service pack is saved in: the work directory with its "DBK" component
// replaced by "SP" + the date part, ending with '/'. A work directory without such a
// component gives itself.
QString servicePackFolder(const QString &workDirectory, const QString &datePart);

// The download dialog's side of the download (the frame's WDLGMYFTP implements it; its
// advance() should let pending window events through, so the dialog repaints).
class DownloadProgress
{
public:
    virtual ~DownloadProgress() = default;
    // The bar runs from 1 to steps: one step per 2500 bytes, and two more.
    virtual void begin(int steps, const QString &status) = 0;
    virtual void advance(int step, const QString &status) = 0;
    virtual void end() = 0;
};

// "Download von Datei <name> (<size> Bytes)"
QString downloadStatusText(const QString &name, qint64 size);
// "Download von Datei <name> (<received> von <size> Bytes)"
QString downloadStatusText(const QString &name, qint64 received, qint64 size);

// The FTP client of the update check.
class MYFTP : public platform::ftp::FtpClient
{
public:
    using FtpClient::FtpClient;

    void setProgress(DownloadProgress *progress) { m_progress = progress; }

    // Downloads one file, shown in the progress; true when it arrived whole (and, with a
    // checksum given, matching). A transfer that breaks off shows the "Fehler" box with
    // the reason; a failure leaves no file behind.
    bool GETLOWLEVEL(const QString &remoteName, qint64 size, const QString &localPath,
                     const QByteArray &expectedSha256);

    QString ERRORMSG() const { return lastError(); }

private:
    DownloadProgress *m_progress = nullptr;
};

struct UpdateCheckOptions
{
    platform::ftp::FtpTimeouts timeouts;
    DownloadProgress *progress = nullptr;
};

// Runs the check with the local version text (GETVER) and the work directory. True when a
// newer service pack was found on the server, whether the user downloaded it, declined it,
// or the download failed; false otherwise (nothing is shown then).
bool CHKFORUPDATE(const QString &workDirectory, const QString &localVersion, const UpdateCheckOptions &options = {});

// The menu command's part: runs the check and, when it finds nothing, says so in a box
// owned by the shell: that nothing newer was found, or that the server could not be
// reached (with the reason).
bool ONLINEUPDATE(const QString &workDirectory, const QString &localVersion, QObject *shell,
                  const UpdateCheckOptions &options = {});

} // namespace app::update
