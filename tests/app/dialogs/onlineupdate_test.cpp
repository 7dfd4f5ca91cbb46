/*
 * Runs the online update end to end against a local FTP server. A version file, a pack and its
 * SHA-256 line are published, and the server's address is put in the registry. onlineUpdate is
 * then driven with scripted answers to its message boxes. An application-wide event filter records
 * what the download window showed when it was hidden. The test can then check the final status
 * text and that the bar ends on its last step, besides the downloaded bytes.
 */
#include "app/dialogs/wdlgmyftp.h"

#include "maker/registry.h"
#include "platform/recordingmessageservice.h"
#include "support/ftpserver.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QCryptographicHash>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::MessageResult;

namespace {

// Notes what the download window shows when it is hidden at the end of the download.
class DownloadWindowWatcher : public QObject
{
public:
    // Only Hide events of the download window are read, and returning false lets every event still
    // reach its target.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *dialog = qobject_cast<app::dialogs::WDLGMYFTP *>(watched); dialog && event->type() == QEvent::Hide) {
            lastStatus = dialog->statusText();
            lastStep = dialog->progressBar()->value();
            steps = dialog->progressBar()->maximum();
        }
        return false;
    }

    QString lastStatus;
    int lastStep = 0;
    int steps = 0;
};

TEST(OnlineUpdate, TheMenuCommandDownloadsThePackShowingItsProgress)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation inst;
    platform::RecordingMessageService boxes;
    const QString serverFolder = inst.root() + "/server/morve5/";
    QDir().mkpath(serverFolder);
    // A 30000-byte pack, which sets the byte counts in the expected status text.
    const QByteArray pack(30000, 'p');
    const auto publish = [&](const QString &name, const QByteArray &bytes) {
        QFile file(serverFolder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    publish("version.dat", "5 150802");
    publish("sp150802.exe", pack);
    // The checksum line has the form sha256sum writes: hex digest, two spaces, file name.
    publish("sp150802.exe.sha256", QCryptographicHash::hash(pack, QCryptographicHash::Sha256).toHex() + "  sp150802.exe\n");
    testsupport::FtpServer server(inst.root() + "/server", "ruz38k5", "quenbrital");
    ASSERT_NE(server.port(), 0) << server.startError().toStdString();
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5", "FTPIP",
                                     server.address()));

    app::update::UpdateCheckOptions options;
    options.timeouts = platform::ftp::FtpTimeouts{5000ms, 10s, 5s, 1};
    QWidget shell;
    DownloadWindowWatcher watcher;
    qApp->installEventFilter(&watcher);
    // The first box is answered Yes and the second Ok, in the order onlineUpdate raises them.
    boxes.script({MessageResult::Yes, MessageResult::Ok});
    EXPECT_TRUE(app::dialogs::onlineUpdate(&shell, inst.dbk() + "/", "5 050702", options));

    // The pack is saved under the installation root in a folder named after it in upper case.
    QFile downloaded(inst.root() + "/SP150802/sp150802.exe");
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), pack);
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(watcher.lastStatus, "Download von Datei sp150802.exe (30000 von 30000 Bytes)");
    // The 30000-byte pack is shown in 14 steps.
    EXPECT_EQ(watcher.steps, 14);
    EXPECT_EQ(watcher.lastStep, 14);   // the bar ends full
}

} // namespace
