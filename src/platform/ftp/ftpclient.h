#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform::ftp {

// A small FTP client over libcurl, in place of the operating system's internet API.
// Transfers are binary (image type) and always fetched from the server. Every transfer is
// bounded in time: connecting (TCP, the server's greeting and the login) by `connect`,
// each reply of the server by `response`, and a transfer that moves fewer than
// `lowSpeedBytesPerSecond` for `lowSpeedTime` is abandoned.
// One client keeps its connection open between calls. Not for use from several threads.

struct FtpTimeouts
{
    std::chrono::milliseconds connect{15000};
    std::chrono::seconds response{30};
    std::chrono::seconds lowSpeedTime{30};
    long lowSpeedBytesPerSecond = 1;
};

struct FtpServer
{
    QString host;                // a host name or an IPv4 address
    quint16 port = 21;
    QString user;
    QString password;
};

// "host" or "host:port"; nothing when it is not a plain host name or IPv4 address (which
// keeps a setting from smuggling a path, an account or another scheme into the address).
std::optional<FtpServer> parseServerAddress(const QString &address);

// True for a plain file name a server may give us: no folder separators, no control
// characters, not "." or "..", at most 255 characters.
bool isPlainFileName(const QString &name);

enum class DownloadResult {
    Ok,
    LocalFileFailed,         // the local file could not be created or written
    RemoteFileFailed,        // the server would not give the file
    TransferFailed,          // broke off, timed out, or delivered another size than announced
    ChecksumMismatch,        // arrived whole, but its SHA-256 is not the one expected
};

class FtpClient
{
public:
    FtpClient(FtpServer server, FtpTimeouts timeouts = {});
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // Connects and logs in.
    bool connect();
    // The folder (relative to the login folder, '/'-separated) that later names refer to.
    void setCurrentFolder(const QString &folder);
    // The size of a file of the current folder; nothing when it is not there (or the server
    // does not tell sizes, or a name is not plain).
    std::optional<qint64> fileSize(const QString &name);
    // The first bytes of a file (at most maxBytes); nothing when it cannot be read.
    std::optional<QByteArray> readHead(const QString &name, qsizetype maxBytes);

    // Downloads a file of the current folder into localPath. The file appears there only
    // when exactly expectedSize bytes arrived and, when expectedSha256 (32 raw bytes) is
    // given, their SHA-256 matches; otherwise nothing is left behind (an existing file of
    // that name stays as it was). onData is called after each piece with the bytes so far.
    DownloadResult download(const QString &name, qint64 expectedSize, const QString &localPath,
                            const QByteArray &expectedSha256 = {},
                            const std::function<void(qint64 received)> &onData = {});

    void close();

    // Why the last call failed, in German; empty after one that succeeded.
    const QString &lastError() const { return m_lastError; }

private:
    struct Transfer;
    static size_t writeToSink(char *data, size_t size, size_t count, void *transfer);
    bool perform(const QString &name, bool bodyWanted, Transfer *transfer);
    QString url(const QString &name) const;

    FtpServer m_server;
    FtpTimeouts m_timeouts;
    QString m_folder;
    void *m_curl = nullptr;
    QString m_lastError;
};

} // namespace platform::ftp
