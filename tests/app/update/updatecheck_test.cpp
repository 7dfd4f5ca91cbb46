/*
 * Tests the update check: reading the local and published version text, deriving the server and
 * service-pack folders, reading the FTP settings with their defaults, and the whole CHKFORUPDATE
 * and ONLINEUPDATE flow against a local FTP test server. The fixture's SetUp publishes
 * version.dat, the pack and its checksum file into the server folder. Each test then calls
 * startServer, which writes the server's address into the FTPIP setting, before it calls check.
 * Message boxes are answered from a script and recorded, and RecordedProgress captures the
 * progress calls, so tests compare whole box texts built by the helpers below.
 */
#include "app/update/updatecheck.h"
#include "maker/registry.h"
#include "platform/recordingmessageservice.h"
#include "support/ftpserver.h"
#include "support/tempinstallation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace app::update;
using namespace std::chrono_literals;
using platform::MessageResult;

namespace {

// The settings key under HKEY_LOCAL_MACHINE; tests overwrite its FTPIP value so the check connects
// to the local test server.
const QString kKey = QString::fromUtf16(kSettingsKey);
const QString kCaption = QStringLiteral("Brelvane Morvellian 5 Servicepack");
// The date part 150802 and the size of 10000 bytes must match the "5 150802" that SetUp publishes
// and the size of m_pack.
const QString kAsk = QStringLiteral("Ich habe das Servicepack 150802\r\nzum Download gefunden!\r\n"
                                    "Soll ich das Servicepack (10000 Bytes) jetzt herunterladen?");

// A marker instead of empty bytes makes an unreadable file show up plainly in a failed comparison
// with m_pack.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The second box after a failed download; error is the inner reason, such as the checksum mismatch
// text.
QString notSaved(const QString &error)
{
    return QStringLiteral("Ich konnte das Servicepack 150802\r\nnicht speichern!\r\n(Fehler: %1)").arg(error);
}

// file is the full path the pack was saved to: first root/SP150802/sp150802.exe, later the work
// directory.
QString saved(const QString &file)
{
    return QStringLiteral("Nach Beenden von Brelvane Morvellian 5\r\nkönnen Sie das Servicepack 150802 durch "
                          "Start der Datei \r\n\r\n%1\r\n\r\ninstallieren.")
        .arg(file);
}

// Keeps the step count from begin, the last step from advance, how often end ran, and every status
// text in call order.
class RecordedProgress : public DownloadProgress
{
public:
    void begin(int steps, const QString &status) override
    {
        m_steps = steps;
        m_status << status;
    }
    void advance(int step, const QString &status) override
    {
        m_lastStep = step;
        m_status << status;
    }
    void end() override { ++m_ends; }

    int m_steps = 0;
    int m_lastStep = 0;
    int m_ends = 0;
    QStringList m_status;
};

class UpdateCheckTest : public ::testing::Test
{
protected:
    // Everything is published before any server starts. The checksum line uses the "hex, two
    // blanks, file name" layout of sha256sum.
    void SetUp() override
    {
        QDir().mkpath(serverFolder());
        publishVersion("5 150802");
        publishPack(m_pack);
        publishChecksum(QCryptographicHash::hash(m_pack, QCryptographicHash::Sha256).toHex() + "  sp150802.exe\n");
        m_options.timeouts = platform::ftp::FtpTimeouts{5000ms, 10s, 5s, 1};
        // The progress pointer refers to a fixture member, so it stays valid for every check in
        // the test.
        m_options.progress = &m_progress;
    }

    // The "morve5" folder below the FTP root, which remoteFolder("", "5") names for edition 5.
    QString serverFolder() const { return m_inst.root() + "/server/morve5"; }
    QString work() const { return m_inst.dbk() + "/"; }

    void publish(const QString &name, const QByteArray &bytes) const
    {
        QFile file(serverFolder() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void publishVersion(const QByteArray &text) const { publish("version.dat", text); }
    void publishPack(const QByteArray &bytes) const { publish("sp150802.exe", bytes); }
    void publishChecksum(const QByteArray &text) const { publish("sp150802.exe.sha256", text); }

    // The server answers to the default account, so every check also shows the defaults at work.
    void startServer(testsupport::FtpServer::Mode mode = testsupport::FtpServer::Mode::Normal)
    {
        m_server = std::make_unique<testsupport::FtpServer>(m_inst.root() + "/server", "ruz38k5", "quenbrital", mode);
        // A port of 0 means the server did not start; startError gives the reason.
        ASSERT_NE(m_server->port(), 0) << m_server->startError().toStdString();
        ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, kKey, "FTPIP", m_server->address()));
    }

    // The default local version dates from 5 July 2002, older than the published 15 August 2002,
    // so a plain check finds the pack.
    bool check(const QString &localVersion = QStringLiteral("5 050702"))
    {
        return CHKFORUPDATE(work(), localVersion, m_options);
    }

    // Flattens each box to "caption | text", so the whole sequence can be compared in one
    // expectation.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const platform::MessageBoxRequest &box : m_boxes.boxes())
            texts << box.caption + " | " + box.text;
        return texts;
    }

    QStringList entries(const QString &folder) const
    {
        // Hidden entries and subfolders are listed too, so any leftover of a failed download
        // counts.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    testsupport::TempInstallation m_inst;
    platform::RecordingMessageService m_boxes;
    RecordedProgress m_progress;
    UpdateCheckOptions m_options;
    std::unique_ptr<testsupport::FtpServer> m_server;
    const QByteArray m_pack = QByteArray(10000, 'x');
};

} // namespace

TEST(VersionText, SplitsAtTheFirstBlankAndReadsTheDateAsDayMonthYear)
{
    // The edition is the text before the first blank; the date part is read as DDMMYY.
    const auto local = splitVersion("5 050702");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->edition, "5");
    EXPECT_EQ(local->datePart, "050702");
    EXPECT_EQ(local->date, QDate(2002, 7, 5));

    // Everything after the first blank stays in the date part, yet the date still comes from its
    // leading digits.
    const auto spaced = splitVersion("2000i 150802 beta");
    EXPECT_EQ(spaced->edition, "2000i");
    EXPECT_EQ(spaced->datePart, "150802 beta");
    EXPECT_EQ(spaced->date, QDate(2002, 8, 15));

    // Two-digit years: 80-99 in the 1900s, 00-79 in the 2000s.
    EXPECT_EQ(splitVersion("2000i 150899")->date, QDate(1999, 8, 15));
    // 80 and 79 are the two boundaries of the century rule.
    EXPECT_EQ(splitVersion("5 010180")->date, QDate(1980, 1, 1));
    EXPECT_EQ(splitVersion("5 311279")->date, QDate(2079, 12, 31));

    // With no blank there is no result at all. A bad day (32) or too few digits gives a result
    // with an invalid date.
    EXPECT_FALSE(splitVersion("5"));
    EXPECT_FALSE(splitVersion("5 320802")->date.isValid());
    EXPECT_FALSE(splitVersion("5 1508")->date.isValid());
}

TEST(VersionText, FoldersOfTheServerAndOfTheServicePack)
{
    // The folder is the base plus "morve" and the edition, except for edition "4", where the base
    // alone is kept.
    EXPECT_EQ(remoteFolder("pub/", "5"), "pub/morve5/");
    EXPECT_EQ(remoteFolder("", "2000i"), "morve2000i/");
    EXPECT_EQ(remoteFolder("pub/", "4"), "pub/");
    // The last DBK folder of the work path, in any case and with or without a trailing slash, is
    // replaced by SP plus the date part. A path that does not end in DBK comes back unchanged.
    EXPECT_EQ(servicePackFolder("/plan/DBK/", "150802"), "/plan/SP150802/");
    EXPECT_EQ(servicePackFolder("/plan/dbk", "150802"), "/plan/SP150802/");
    EXPECT_EQ(servicePackFolder("/DBK/plan/DBK/", "150802"), "/DBK/plan/SP150802/");
    EXPECT_EQ(servicePackFolder("/plan/daten/", "150802"), "/plan/daten/");
    // Without a total the status shows the size; with one it shows "done of total".
    EXPECT_EQ(downloadStatusText("sp150802.exe", 10000), "Download von Datei sp150802.exe (10000 Bytes)");
    EXPECT_EQ(downloadStatusText("sp150802.exe", 2500, 10000),
              "Download von Datei sp150802.exe (2500 von 10000 Bytes)");
}

TEST(UpdateSettingsTest, EmptySettingsTakeTheDefaults)
{
    testsupport::TempInstallation inst;
    // With nothing written, the defaults apply and the folder is morve plus the edition.
    UpdateSettings settings = readUpdateSettings("5");
    EXPECT_EQ(settings.serverAddress, "ftp.talvoro.de");
    EXPECT_EQ(settings.user, "ruz38k5");
    EXPECT_EQ(settings.password, "quenbrital");
    EXPECT_EQ(settings.remoteFolder, "morve5/");

    const QString key = QString::fromUtf16(kSettingsKey);
    // Each written value replaces its default, and the remote folder becomes FTPDir followed by
    // morve2000i/.
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, key, "FTPDir", "pub/brelvane/"));
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, key, "FTPIP", "10.1.2.3:2121"));
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, key, "FTPUser", "planer"));
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, key, "FTPPassword", "anders"));
    settings = readUpdateSettings("2000i");
    EXPECT_EQ(settings.serverAddress, "10.1.2.3:2121");
    EXPECT_EQ(settings.user, "planer");
    EXPECT_EQ(settings.password, "anders");
    EXPECT_EQ(settings.remoteFolder, "pub/brelvane/morve2000i/");
}

TEST_F(UpdateCheckTest, NothingNewerIsFoundSilentlyAndTheMenuCommandSaysSo)
{
    startServer();
    struct Case
    {
        const char *remote;       // nullptr: no version.dat on the server
        const char *why;
    };
    // Every case must make the start-up check return false without any box.
    const Case cases[] = {
        {"5 050702", "same date"},
        {"5 010702", "older"},
        {"5 150899", "of the last century"},
        {"2000i 150802", "other edition"},
        {"5 150802\r\n", "line break kept in the date part"},
        {"5 150802/../../x", "date part is no plain name"},
        {"5 320802", "no date"},
        {"5150802", "no blank"},
        {nullptr, "no version.dat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The file is removed first, so the nullptr case really has no version.dat.
        QFile::remove(serverFolder() + "/version.dat");
        if (c.remote)
            publishVersion(c.remote);
        EXPECT_FALSE(check());
    }
    publishVersion("5 150802");
    EXPECT_FALSE(check("5")) << "local version without a date";
    EXPECT_FALSE(check("")) << "no local version";

    QFile::remove(serverFolder() + "/sp150802.exe");
    EXPECT_FALSE(check()) << "service pack not on the server";
    publishPack(m_pack);
    // An upper-case SP150802.EXE already in the work directory counts as the pack being there.
    m_inst.writeFile("DBK/SP150802.EXE", "schon da");
    EXPECT_FALSE(check()) << "service pack already in the work directory";

    EXPECT_TRUE(m_boxes.boxes().isEmpty()) << boxTexts().join("\n").toStdString();
    EXPECT_EQ(entries(m_inst.dbk()), QStringList{"SP150802.EXE"});
    EXPECT_FALSE(QDir(m_inst.root() + "/SP150802").exists());

    QObject shell;
    // The menu command reports "nothing newer" in a box owned by the given object.
    EXPECT_FALSE(ONLINEUPDATE(work(), "5 050702", &shell, m_options));
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(boxTexts().front(), "Online-Update | Ich habe keine aktuellere Version im Internet gefunden!");
    EXPECT_EQ(m_boxes.boxes().front().owner, &shell);
}

TEST_F(UpdateCheckTest, ANewerPackIsDownloadedIntoItsOwnFolderThenIntoTheWorkDirectory)
{
    startServer();
    // Yes answers the question box and Ok closes the saved box.
    m_boxes.script({MessageResult::Yes, MessageResult::Ok});
    EXPECT_TRUE(check());
    const QString ownFolder = m_inst.root() + "/SP150802/";
    EXPECT_EQ(boxTexts(), QStringList({kCaption + " | " + kAsk, kCaption + " | " + saved(ownFolder + "sp150802.exe")}));
    EXPECT_EQ(m_boxes.boxes()[0].icon, platform::MessageIcon::Question);
    EXPECT_EQ(m_boxes.boxes()[0].buttons, platform::MessageButtons::YesNo);
    // Boxes from the start-up check have no owner.
    EXPECT_EQ(m_boxes.boxes()[0].owner, nullptr);
    EXPECT_EQ(m_boxes.boxes()[1].icon, platform::MessageIcon::Information);
    EXPECT_EQ(readAll(ownFolder + "sp150802.exe"), m_pack);
    // The bar is set up with six steps and ends on the sixth.
    EXPECT_EQ(m_progress.m_steps, 6);
    EXPECT_EQ(m_progress.m_lastStep, 6);   // the bar ends full
    EXPECT_EQ(m_progress.m_ends, 1);
    EXPECT_EQ(m_progress.m_status.front(), "Download von Datei sp150802.exe (10000 Bytes)");
    EXPECT_EQ(m_progress.m_status.back(), "Download von Datei sp150802.exe (10000 von 10000 Bytes)");

    // Its own folder exists now, so the pack is offered again and goes into the work directory.
    m_boxes.script({MessageResult::Yes, MessageResult::Ok});
    // Because SP150802 now exists, the second download goes into the work directory.
    EXPECT_TRUE(check());
    EXPECT_EQ(boxTexts().last(), kCaption + " | " + saved(work() + "sp150802.exe"));
    EXPECT_EQ(readAll(work() + "sp150802.exe"), m_pack);

    // From the work directory it is never offered again.
    EXPECT_FALSE(check());
    // Two boxes for each of the two downloads; the third check shows none.
    EXPECT_EQ(m_boxes.boxes().size(), 4);
}

TEST_F(UpdateCheckTest, DecliningDownloadsNothingButCountsAsFound)
{
    startServer();
    // Only one answer is scripted, because declining ends the flow after the question.
    m_boxes.script({MessageResult::No});
    EXPECT_TRUE(check());
    EXPECT_EQ(boxTexts(), QStringList{kCaption + " | " + kAsk});
    EXPECT_FALSE(QDir(m_inst.root() + "/SP150802").exists());
    EXPECT_EQ(entries(m_inst.dbk()), QStringList());
}

TEST_F(UpdateCheckTest, APackWithoutAMatchingChecksumIsNotKept)
{
    startServer();
    struct Case
    {
        QByteArray checksum;
        QString error;
    };
    // A well-formed digest of other bytes, so the format is accepted but the comparison fails.
    const QByteArray wrong = QCryptographicHash::hash("anders", QCryptographicHash::Sha256).toHex();
    const Case cases[] = {
        {wrong + "  sp150802.exe\n", "Die Prüfsumme der Datei stimmt nicht"},
        {"kaputt\n", "Keine gültige Prüfsumme sp150802.exe.sha256 auf dem Server"},
        {"", "Keine gültige Prüfsumme sp150802.exe.sha256 auf dem Server"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        publishChecksum(c.checksum);
        m_boxes.script({MessageResult::Yes, MessageResult::Ok});
        EXPECT_TRUE(check());
        // Boxes pile up across cases, so only the last two are compared.
        EXPECT_EQ(boxTexts().mid(boxTexts().size() - 2),
                  QStringList({kCaption + " | " + kAsk, kCaption + " | " + notSaved(c.error)}));
        EXPECT_FALSE(QDir(m_inst.root() + "/SP150802").exists());
        EXPECT_EQ(entries(m_inst.dbk()), QStringList());
    }
}

TEST_F(UpdateCheckTest, APackWithoutAPublishedChecksumIsKeptWhenItsSizeMatchesAndSaidToBeUnverified)
{
    // The checksum file is removed before the server starts, so it is never offered.
    QFile::remove(serverFolder() + "/sp150802.exe.sha256");
    startServer();
    m_boxes.script({MessageResult::Yes, MessageResult::Ok});
    EXPECT_TRUE(check());
    const QString file = m_inst.root() + "/SP150802/sp150802.exe";
    EXPECT_EQ(boxTexts(), QStringList({kCaption + " | " + kAsk,
                                       kCaption + " | " + saved(file) +
                                           "\r\n\r\nAchtung: Der Server veröffentlicht keine Prüfsumme. Ich konnte "
                                           "das Servicepack nicht prüfen, nur seine Größe stimmt."}));
    EXPECT_EQ(readAll(file), m_pack);
}

TEST_F(UpdateCheckTest, ACutTransferIsReportedAndLeavesNothing)
{
    startServer(testsupport::FtpServer::Mode::TruncatingExe);
    // Three answers: the question, an error box captioned "Fehler", then the not-saved box.
    m_boxes.script({MessageResult::Yes, MessageResult::Ok, MessageResult::Ok});
    EXPECT_TRUE(check());
    const QString error = QStringLiteral("Die Übertragung brach vorzeitig ab");
    EXPECT_EQ(boxTexts(), QStringList({kCaption + " | " + kAsk, "Fehler | " + error, kCaption + " | " + notSaved(error)}));
    EXPECT_FALSE(QDir(m_inst.root() + "/SP150802").exists());
    EXPECT_EQ(entries(m_inst.dbk()), QStringList());
}

TEST_F(UpdateCheckTest, AServerThatNeverAnswersEndsTheCheckAfterTheTimeOut)
{
    testsupport::MuteServer mute;
    ASSERT_NE(mute.port(), 0);
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, kKey, "FTPIP", mute.address()));
    // The connect wait is cut to 200 ms, so the silent failure comes well inside the 10-second
    // bound.
    m_options.timeouts.connect = 200ms;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(check());
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(UpdateCheckTest, AnAddressSettingThatIsNoPlainHostIsNotUsed)
{
    startServer();
    // An address with a path after the host makes the check return false and show no box.
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, kKey, "FTPIP", m_server->address() + "/morve5"));
    EXPECT_FALSE(check());
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(UpdateCheckTest, TheMenuCommandSaysWhenTheServerCannotBeReached)
{
    startServer();
    const QString address = m_server->address();
    // Destroying the server frees its port, so connecting to the saved address fails.
    m_server.reset();   // nobody listens on its port any more
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, kKey, "FTPIP", address));
    EXPECT_FALSE(check());
    EXPECT_TRUE(m_boxes.boxes().isEmpty()) << "the check at start-up stays silent";

    QObject shell;
    EXPECT_FALSE(ONLINEUPDATE(work(), "5 050702", &shell, m_options));
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_TRUE(boxTexts().front().startsWith("Online-Update | Ich konnte den Update-Server nicht erreichen!\r\n(Fehler: "))
        << boxTexts().front().toStdString();
    // The reported error must carry an actual reason, not an empty one.
    EXPECT_FALSE(boxTexts().front().endsWith("(Fehler: )")) << boxTexts().front().toStdString();
    EXPECT_EQ(m_boxes.boxes().front().icon, platform::MessageIcon::Warning);

    // With a path after the host, the menu command reports the address itself as invalid.
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, kKey, "FTPIP", address + "/morve5"));
    EXPECT_FALSE(ONLINEUPDATE(work(), "5 050702", &shell, m_options));
    EXPECT_EQ(boxTexts().last(), "Online-Update | Ich konnte den Update-Server nicht erreichen!\r\n(Fehler: "
                                 "Ungültige Serveradresse " + address + "/morve5)");
}
