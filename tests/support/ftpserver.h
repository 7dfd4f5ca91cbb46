#pragma once

#include <QProcess>
#include <QString>

namespace testsupport {

// A real FTP server (pyftpdlib, tests/support/ftpserver.py) on 127.0.0.1 and a free port,
// serving a folder read-only to one account, for the lifetime of the object.
class FtpServer
{
public:
    enum class Mode {
        Normal,
        TruncatingExe,       // downloads of ".exe" files end after half of the file
        StallingExe,         // downloads of ".exe" files are announced and then send nothing
    };

    FtpServer(const QString &root, const QString &user, const QString &password, Mode mode = Mode::Normal);
    ~FtpServer();
    FtpServer(const FtpServer &) = delete;
    FtpServer &operator=(const FtpServer &) = delete;

    // 0 when the server did not start (the reason is in startError()).
    quint16 port() const { return m_port; }
    QString address() const;
    const QString &startError() const { return m_startError; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_startError;
};

// A TCP port on 127.0.0.1 that takes connections and never says a word, as a server that
// hangs does.
class MuteServer
{
public:
    MuteServer();
    ~MuteServer();
    MuteServer(const MuteServer &) = delete;
    MuteServer &operator=(const MuteServer &) = delete;

    quint16 port() const { return m_port; }
    QString address() const;

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

} // namespace testsupport
