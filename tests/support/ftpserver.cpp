/*
 * Starts the FTP server script as a child Python process and learns its port from the first line
 * the script prints; MuteServer instead binds a listening socket on loopback at a port the kernel
 * picks and never accepts or answers. In both, a port of 0 means setup failed, and the destructor
 * ends the child process or closes the socket.
 */
#include "support/ftpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

FtpServer::FtpServer(const QString &root, const QString &user, const QString &password, Mode mode)
{
    QStringList arguments{QStringLiteral(FTP_SERVER_SCRIPT), root, user, password};
    if (mode == Mode::TruncatingExe)
        arguments << QStringLiteral("truncate");
    else if (mode == Mode::StallingExe)
        arguments << QStringLiteral("stall");
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    // The first output is awaited because it carries the port; if the process never starts or
    // prints nothing in time, startError gets the script's error output plus QProcess's error
    // string and the port stays 0.
    if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(20000)) {
        m_startError = QString::fromLocal8Bit(m_process.readAllStandardError()) + m_process.errorString();
        return;
    }
    // Output that is not a number makes toUInt give 0, which is then reported through the script's
    // error output.
    m_port = static_cast<quint16>(m_process.readLine().trimmed().toUInt());
    if (m_port == 0)
        m_startError = QString::fromLocal8Bit(m_process.readAllStandardError());
}

FtpServer::~FtpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Waiting after kill keeps the server from outliving the object and holding the folder or
        // port.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString FtpServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

MuteServer::MuteServer()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_socket < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Without accept the kernel still completes up to the backlog's connections, so clients
    // connect and then hear nothing; on any failure the port stays 0 and the open socket is closed
    // by the destructor.
    if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_socket, 8) != 0
        || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

MuteServer::~MuteServer()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

QString MuteServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

} // namespace testsupport
