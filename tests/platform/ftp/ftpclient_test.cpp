/*
 * Tests the FTP client against a local test server that serves a folder of a temporary
 * installation. It covers address and file-name checks, login, file sizes, partial reads and
 * downloads, which must keep a file only when it is complete and its SHA-256 matches. Special
 * server modes cut or stall the transfer, and a server that never answers checks the connect
 * time-out. After each failure the target folder must still hold only keep.txt.
 */
#include "platform/ftp/ftpclient.h"
#include "support/ftpserver.h"
#include "support/tempinstallation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace platform::ftp;
using namespace std::chrono_literals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Gives a marker instead of empty bytes when the file cannot be opened, so an unreadable file
    // never matches expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray sampleBytes(int size)
{
    // Each 256-byte block is shifted by one against the block before, because i*7 alone repeats
    // every 256 bytes; for example, byte 300 is (2100 + 1) & 0xff = 53. A truncated or misplaced
    // block therefore changes the content.
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((i * 7 + i / 256) & 0xff));
    return bytes;
}

// Assumes the test server's address parses, and uses the same credentials that each test server
// below is started with.
FtpServer account(const testsupport::FtpServer &server, const QString &password = QStringLiteral("geheim"))
{
    FtpServer account = *parseServerAddress(server.address());
    account.user = QStringLiteral("planer");
    account.password = password;
    return account;
}

QStringList filesIn(const QString &folder)
{
    // Hidden is included so that a leftover partial file whose name starts with a dot is also
    // counted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

class FtpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server folder gets a version file and a 10000-byte pack; DBK/keep.txt is the only
        // file the download folder may hold after a failure.
        m_inst.writeFile("server/pub/version.dat", "5 150802");
        m_inst.writeFile("server/pub/sp150802.exe", m_pack);
        m_inst.writeFile("DBK/keep.txt", "alt");
    }

    testsupport::TempInstallation m_inst;
    // Declared after m_inst and used only in SetUp, by which time both members are constructed.
    const QByteArray m_pack = sampleBytes(10000);
};

} // namespace

TEST(FtpAddress, OnlyPlainHostsAndPortsAreTaken)
{
    EXPECT_EQ(parseServerAddress("ftp.talvoro.de")->host, "ftp.talvoro.de");
    // Port 21 is used when the address gives none, and surrounding spaces are trimmed.
    EXPECT_EQ(parseServerAddress("ftp.talvoro.de")->port, 21);
    EXPECT_EQ(parseServerAddress(" 127.0.0.1:2121 ")->port, 2121);
    // Rejected inputs include schemes, paths, user parts, a port of 0, above 65535 or empty, a
    // leading dash, spaces and embedded line breaks.
    for (const char *bad : {"", "ftp://host", "host/pub", "user@host", "host:0", "host:70000", "host:", "-host",
                            "host name", "host\r\nUSER x"})
        EXPECT_FALSE(parseServerAddress(QString::fromLatin1(bad))) << bad;
}

TEST(FtpAddress, PlainFileNamesHaveNoFoldersOrControlCharacters)
{
    EXPECT_TRUE(isPlainFileName("sp150802.exe"));
    EXPECT_TRUE(isPlainFileName("version.dat"));
    for (const char *bad : {"", ".", "..", "../sp.exe", "a/b", "a\\b", "sp\r\n.exe"})
        EXPECT_FALSE(isPlainFileName(QString::fromLatin1(bad))) << bad;
    // A name of 256 characters is refused as too long.
    EXPECT_FALSE(isPlainFileName(QString(256, u'a')));
}

TEST_F(FtpClientTest, ConnectsListsAndReadsFromARealServer)
{
    testsupport::FtpServer server(m_inst.folder("server"), "planer", "geheim");
    // Port 0 means the server did not start, and startError gives the reason.
    ASSERT_NE(server.port(), 0) << server.startError().toStdString();

    FtpClient refused(account(server, "falsch"));
    EXPECT_FALSE(refused.connect());
    EXPECT_EQ(refused.lastError(), "Die Anmeldung am Server wurde abgelehnt");

    FtpClient ftp(account(server));
    ASSERT_TRUE(ftp.connect()) << ftp.lastError().toStdString();
    // A trailing slash on the folder is accepted, like the bare form used in the other tests.
    ftp.setCurrentFolder("pub/");
    EXPECT_EQ(ftp.fileSize("sp150802.exe"), 10000);
    // A missing file gives no size and sets lastError.
    EXPECT_EQ(ftp.fileSize("fehlt.exe"), std::nullopt);
    EXPECT_EQ(ftp.lastError(), "Die Datei ist nicht auf dem Server");
    // A name that climbs out of the folder gives no size, even though the file it points to
    // exists.
    EXPECT_EQ(ftp.fileSize("../pub/version.dat"), std::nullopt);

    // readHead returns at most the number of bytes asked for; a shorter file comes back whole.
    EXPECT_EQ(ftp.readHead("version.dat", 100), QByteArray("5 150802"));
    EXPECT_EQ(ftp.readHead("version.dat", 3), QByteArray("5 1"));
    EXPECT_EQ(ftp.readHead("sp150802.exe", 2500), m_pack.left(2500));
    EXPECT_EQ(ftp.readHead("fehlt.dat", 100), std::nullopt);
}

TEST_F(FtpClientTest, DownloadKeepsTheFileOnlyWhenWholeAndMatching)
{
    testsupport::FtpServer server(m_inst.folder("server"), "planer", "geheim");
    ASSERT_NE(server.port(), 0) << server.startError().toStdString();
    FtpClient ftp(account(server));
    ftp.setCurrentFolder("pub");
    const QString target = m_inst.dbk() + "/sp150802.exe";
    const QByteArray good = QCryptographicHash::hash(m_pack, QCryptographicHash::Sha256);

    // Flipping one bit of the first byte makes a digest that differs from the true one.
    QByteArray bad = good;
    bad[0] = static_cast<char>(bad[0] ^ 1);
    EXPECT_EQ(ftp.download("sp150802.exe", 10000, target, bad), DownloadResult::ChecksumMismatch);
    EXPECT_EQ(ftp.lastError(), "Die Prüfsumme der Datei stimmt nicht");
    // Sizes both above and below the 10000 bytes on the server count as transfer failures.
    EXPECT_EQ(ftp.download("sp150802.exe", 12000, target, good), DownloadResult::TransferFailed);
    EXPECT_EQ(ftp.download("sp150802.exe", 9000, target, good), DownloadResult::TransferFailed);
    EXPECT_EQ(ftp.download("fehlt.exe", 10000, target, good), DownloadResult::RemoteFileFailed);
    EXPECT_EQ(ftp.download("sp150802.exe", 10000, m_inst.root() + "/nicht/da/sp.exe", good),
              DownloadResult::LocalFileFailed);
    // None of the five failures above left a file behind in the target folder.
    EXPECT_EQ(filesIn(m_inst.dbk()), QStringList{"keep.txt"});

    qint64 last = 0;
    int calls = 0;
    // Progress reports must strictly increase and end at the full 10000 bytes.
    EXPECT_EQ(ftp.download("sp150802.exe", 10000, target, good, [&](qint64 received) {
        EXPECT_GT(received, last);
        last = received;
        ++calls;
    }), DownloadResult::Ok) << ftp.lastError().toStdString();
    EXPECT_EQ(readAll(target), m_pack);
    EXPECT_EQ(last, 10000);
    EXPECT_GE(calls, 1);

    // A failed download over an existing file leaves that file as it was.
    EXPECT_EQ(ftp.download("sp150802.exe", 10000, m_inst.dbk() + "/keep.txt", bad), DownloadResult::ChecksumMismatch);
    EXPECT_EQ(readAll(m_inst.dbk() + "/keep.txt"), "alt");
}

TEST_F(FtpClientTest, ACutTransferIsAFailureAndLeavesNothing)
{
    testsupport::FtpServer server(m_inst.folder("server"), "planer", "geheim", testsupport::FtpServer::Mode::TruncatingExe);
    ASSERT_NE(server.port(), 0) << server.startError().toStdString();
    FtpClient ftp(account(server));
    ftp.setCurrentFolder("pub");
    // No digest is given here, so the cut stream alone causes the failure.
    EXPECT_EQ(ftp.download("sp150802.exe", 10000, m_inst.dbk() + "/sp150802.exe"), DownloadResult::TransferFailed);
    EXPECT_EQ(ftp.lastError(), "Die Übertragung brach vorzeitig ab");
    EXPECT_EQ(filesIn(m_inst.dbk()), QStringList{"keep.txt"});
}

TEST(FtpTimeouts, AServerThatNeverAnswersIsGivenUpAfterTheConnectTimeout)
{
    testsupport::MuteServer mute;
    ASSERT_NE(mute.port(), 0);
    FtpServer server = *parseServerAddress(mute.address());
    // A 200 ms first time-out, against a server that accepts the connection but never answers.
    FtpClient ftp(server, FtpTimeouts{200ms, 1s, 1s, 1});
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(ftp.connect());
    EXPECT_EQ(ftp.lastError(), "Zeitüberschreitung, der Server antwortet nicht");
    // Bounded by the time-out, not by the operating system's much longer ones.
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(FtpClientTest, ATransferThatStallsIsGivenUpAfterTheLowSpeedTime)
{
    testsupport::FtpServer server(m_inst.folder("server"), "planer", "geheim", testsupport::FtpServer::Mode::StallingExe);
    ASSERT_NE(server.port(), 0) << server.startError().toStdString();
    FtpClient ftp(account(server), FtpTimeouts{2000ms, 10s, 1s, 1});
    ftp.setCurrentFolder("pub");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(ftp.download("sp150802.exe", 10000, m_inst.dbk() + "/sp150802.exe"), DownloadResult::TransferFailed);
    EXPECT_EQ(ftp.lastError(), "Zeitüberschreitung, der Server antwortet nicht");
    // The stall must end the download within 9 seconds and leave no partial file behind.
    EXPECT_LT(clock.elapsed(), 9000);
    EXPECT_EQ(filesIn(m_inst.dbk()), QStringList{"keep.txt"});
}
