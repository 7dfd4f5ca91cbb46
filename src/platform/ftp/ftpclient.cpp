/*
 * Runs FTP requests through one libcurl easy handle per client, made on first use and kept until
 * close so the server connection can be reused between calls. Every public call goes through
 * perform, which sets the options afresh, requests the URL built from host, port, current folder
 * and name, and hands received bytes to a Transfer's sink through writeToSink. A sink stops a
 * transfer by answering false; perform counts that as success when the sink marked the stop as
 * deliberate. Every call except setCurrentFolder and close either sets m_lastError to a German
 * message or clears it.
 */
#include "platform/ftp/ftpclient.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace platform::ftp {

namespace {

CURL *handle(void *curl)
{
    return static_cast<CURL *>(curl);
}

void initCurlOnce()
{
    static std::once_flag once;
    // libcurl's process-wide setup runs once, however many clients are made or on however many
    // threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Known curl codes get a fixed German sentence; any other code gets its number and curl's
// error-buffer text, or curl_easy_strerror when that buffer is empty.
QString errorText(CURLcode code, const char *detail)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Zeitüberschreitung, der Server antwortet nicht");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Keine Verbindung zum Server");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Die Adresse des Servers ist unbekannt");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Die Anmeldung am Server wurde abgelehnt");
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("Die Datei ist nicht auf dem Server");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("Der Server verweigert den Zugriff");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Die Übertragung brach vorzeitig ab");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("Die Datei konnte nicht geschrieben werden");
    default: {
        const QString text = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
        return QStringLiteral("FTP-Fehler %1 (%2)").arg(static_cast<int>(code)).arg(text);
    }
    }
}

} // namespace

// Shared by one perform call and the sink lambda of the method that started it.
struct FtpClient::Transfer
{
    // Takes the bytes; false stops the transfer.
    std::function<bool(const char *data, qsizetype size)> sink;
    // Set by a sink that stops early on purpose, so perform can tell that stop apart from a real
    // write failure.
    bool stoppedOnPurpose = false;
    CURLcode code = CURLE_OK;
};

size_t FtpClient::writeToSink(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    // Returning fewer bytes than offered makes curl abort with CURLE_WRITE_ERROR, which is how a
    // false from the sink ends the transfer.
    return transfer->sink(data, static_cast<qsizetype>(bytes)) ? bytes : 0;
}

std::optional<FtpServer> parseServerAddress(const QString &address)
{
    // The host must start and end with a letter or digit, with dots and hyphens only inside; the
    // optional port has one to five digits.
    static const QRegularExpression form(QStringLiteral("^([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch match = form.match(address.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    FtpServer server;
    server.host = match.captured(1);
    if (match.hasCaptured(2)) {
        const int port = match.captured(2).toInt();
        // The pattern lets through 0 and values up to 99999, so the range is checked here:
        // "ftp.example:0" and "ftp.example:70000" are both refused. Without a port the default 21
        // stays.
        if (port < 1 || port > 65535)
            return std::nullopt;
        server.port = static_cast<quint16>(port);
    }
    return server;
}

bool isPlainFileName(const QString &name)
{
    // Refuses anything that could climb or name a folder, so a server-supplied name stays inside
    // the current folder.
    if (name.isEmpty() || name.size() > 255 || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

FtpClient::FtpClient(FtpServer server, FtpTimeouts timeouts)
    : m_server(std::move(server)), m_timeouts(timeouts)
{
    initCurlOnce();
}

FtpClient::~FtpClient()
{
    close();
}

QString FtpClient::url(const QString &name) const
{
    QString path;
    for (const QString &segment : m_folder.split(u'/', Qt::SkipEmptyParts))
        path += QString::fromLatin1(QUrl::toPercentEncoding(segment)) + u'/';
    path += QString::fromLatin1(QUrl::toPercentEncoding(name));
    return QStringLiteral("ftp://%1:%2/%3").arg(m_server.host).arg(m_server.port).arg(path);
}

bool FtpClient::perform(const QString &name, bool bodyWanted, Transfer *transfer)
{
    // After close, or at first use, a new handle is made here, so any call works again without
    // reconnecting by hand.
    if (!m_curl)
        m_curl = curl_easy_init();
    CURL *curl = handle(m_curl);
    if (!curl) {
        m_lastError = QStringLiteral("FTP kann nicht beginnen");
        return false;
    }
    // Reset keeps the open connection; only the options start afresh.
    curl_easy_reset(curl);
    // curl writes its detailed message here during curl_easy_perform; it must outlive that call,
    // which it does as a local of this method.
    char detail[CURL_ERROR_SIZE] = {};
    const QByteArray address = url(name).toUtf8();
    const QByteArray user = m_server.user.toUtf8();
    const QByteArray password = m_server.password.toUtf8();
    // The byte arrays are built before the options are set and live until the end of perform, so
    // the pointers handed to curl stay valid through the transfer.
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Brelvane");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeouts.connect.count()));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(m_timeouts.response.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_timeouts.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_timeouts.lowSpeedTime.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    // A NOBODY request asks only for the file's facts (for example its size) without fetching its
    // content; connect uses it with an empty name to reach only the login folder.
    curl_easy_setopt(curl, CURLOPT_NOBODY, bodyWanted ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // Without a transfer, whatever curl would print (file facts of a NOBODY request) is dropped.
    Transfer discard;
    discard.sink = [](const char *, qsizetype) { return true; };
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToSink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer ? transfer : &discard);
    // Header and reply lines always go to the discarding sink, so they never reach a caller's
    // sink.
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &writeToSink);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &discard);
    CURLcode code = curl_easy_perform(curl);
    // A deliberate stop by the sink is reported as success, so readHead answers the bytes it
    // wanted instead of an error.
    if (code == CURLE_WRITE_ERROR && transfer && transfer->stoppedOnPurpose)
        code = CURLE_OK;
    if (transfer)
        transfer->code = code;
    if (code != CURLE_OK) {
        m_lastError = errorText(code, detail);
        return false;
    }
    m_lastError.clear();
    return true;
}

bool FtpClient::connect()
{
    return perform(QString(), false, nullptr);
}

void FtpClient::setCurrentFolder(const QString &folder)
{
    m_folder = folder;
}

std::optional<qint64> FtpClient::fileSize(const QString &name)
{
    if (!isPlainFileName(name)) {
        m_lastError = QStringLiteral("Ungültiger Dateiname");
        return std::nullopt;
    }
    if (!perform(name, false, nullptr))
        return std::nullopt;
    // Stays -1 when the server gave no size, which becomes the "size not named" error below.
    curl_off_t size = -1;
    curl_easy_getinfo(handle(m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    if (size < 0) {
        m_lastError = QStringLiteral("Der Server nennt die Größe der Datei nicht");
        return std::nullopt;
    }
    return static_cast<qint64>(size);
}

std::optional<QByteArray> FtpClient::readHead(const QString &name, qsizetype maxBytes)
{
    if (!isPlainFileName(name)) {
        m_lastError = QStringLiteral("Ungültiger Dateiname");
        return std::nullopt;
    }
    QByteArray head;
    Transfer transfer;
    transfer.sink = [&](const char *data, qsizetype size) {
        // Appends only what still fits under maxBytes and marks the stop once the limit is
        // reached: with maxBytes 100 and pieces of 64 bytes, the second piece adds 36 bytes and
        // stops the transfer.
        head.append(data, std::min(size, maxBytes - head.size()));
        transfer.stoppedOnPurpose = head.size() >= maxBytes;
        return !transfer.stoppedOnPurpose;
    };
    if (!perform(name, true, &transfer))
        return std::nullopt;
    return head;
}

DownloadResult FtpClient::download(const QString &name, qint64 expectedSize, const QString &localPath,
                                   const QByteArray &expectedSha256,
                                   const std::function<void(qint64 received)> &onData)
{
    if (!isPlainFileName(name)) {
        m_lastError = QStringLiteral("Ungültiger Dateiname");
        return DownloadResult::RemoteFileFailed;
    }
    // Written beside the target under another name and put in place only when complete.
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("Die Datei %1 kann nicht angelegt werden (%2)").arg(localPath, file.errorString());
        return DownloadResult::LocalFileFailed;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    bool writeFailed = false;
    bool tooLong = false;
    Transfer transfer;
    transfer.sink = [&](const char *data, qsizetype size) {
        // Checked before writing, so a server that sends more than announced never puts the extra
        // bytes on disk; the false return aborts the transfer.
        if (received + size > expectedSize) {
            tooLong = true;
            return false;
        }
        if (file.write(data, size) != size) {
            writeFailed = true;
            return false;
        }
        hash.addData(QByteArrayView(data, size));
        received += size;
        if (onData)
            onData(received);
        return true;
    };
    const bool performed = perform(name, true, &transfer);
    // The sink's own failures are looked at first, because each also makes perform fail and would
    // otherwise be reported as a curl error.
    if (writeFailed) {
        m_lastError = QStringLiteral("Die Datei %1 kann nicht geschrieben werden (%2)").arg(localPath, file.errorString());
        return DownloadResult::LocalFileFailed;
    }
    if (tooLong) {
        m_lastError = QStringLiteral("Der Server sendet mehr als die angekündigten %1 Bytes").arg(expectedSize);
        return DownloadResult::TransferFailed;
    }
    if (!performed) {
        const bool refused = transfer.code == CURLE_REMOTE_FILE_NOT_FOUND || transfer.code == CURLE_REMOTE_ACCESS_DENIED;
        // Only a refusal before any byte arrived counts as the server refusing the file;
        // m_lastError already holds perform's message here.
        return refused && received == 0 ? DownloadResult::RemoteFileFailed : DownloadResult::TransferFailed;
    }
    // Catches a transfer curl saw as complete but which ended short of the announced size.
    if (received != expectedSize) {
        m_lastError = QStringLiteral("Die Übertragung brach nach %1 von %2 Bytes ab").arg(received).arg(expectedSize);
        return DownloadResult::TransferFailed;
    }
    // An empty expectedSha256 skips the check; otherwise the 32 raw bytes of the digest are
    // compared.
    if (!expectedSha256.isEmpty() && hash.result() != expectedSha256) {
        m_lastError = QStringLiteral("Die Prüfsumme der Datei stimmt nicht");
        return DownloadResult::ChecksumMismatch;
    }
    // Commit puts the finished file under localPath in one step, replacing any file already there.
    if (!file.commit()) {
        m_lastError = QStringLiteral("Die Datei %1 kann nicht geschrieben werden (%2)").arg(localPath, file.errorString());
        return DownloadResult::LocalFileFailed;
    }
    m_lastError.clear();
    return DownloadResult::Ok;
}

void FtpClient::close()
{
    // Ends the connection; the handle is nulled so that a later call or the destructor does not
    // free it twice.
    if (m_curl) {
        curl_easy_cleanup(handle(m_curl));
        m_curl = nullptr;
    }
}

} // namespace platform::ftp
