/*
 * Checks that a SHOWGESETZ request sent through the application object opens the matching help
 * file from the installation's SYS folder. It also checks that a file no program opens is reported
 * twice: as a message box to the user and as an AutomationError to the caller. The recording
 * message service and desktop opener capture what would be shown or opened, so the test reads them
 * back.
 */
#include "app/dialogs/applicationhooks.h"

#include "core/mor2000.h"
#include "platform/automation/error.h"
#include "platform/recordingdesktopopener.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace {

TEST(ApplicationHooks, LawTextRequestsOfClientsOpenTheFileOfTheSysFolder)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation inst;
    platform::RecordingMessageService messages;
    platform::RecordingDesktopOpener opener;
    inst.writeFile("SYS/BauNVO.chm", "chm");

    core::MOR2000::Setup setup;
    setup.programPath = inst.folder("PRG") + "/brelvane";
    setup.workDirectory = inst.dbk();
    setup.serviceDirectory = inst.root() + "/services";
    // A connection under a name that was never connected, not the session bus.
    setup.bus = QDBusConnection(QStringLiteral("no bus"));
    core::MOR2000 application(std::move(setup));
    // The work directory is passed with a trailing slash, and the last argument supplies the
    // version string.
    app::dialogs::connectApplicationObject(application, inst.dbk() + "/", inst.folder("PRG"), [] { return QString("5 050702"); });

    application.startupFinished();
    // The argument is lower case while the file on disk is BauNVO.chm, so the name is matched to
    // the file without regard to case.
    application.invoke("SHOWGESETZ", {QString("baunvo")});
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(inst.folder("SYS") + "/BauNVO.chm")});
    EXPECT_TRUE(messages.boxes().isEmpty());

    // No program on the desktop opens it: the box the menu shows, and the client is told.
    opener.opens = false;
    // Stays empty if no AutomationError is thrown, so the comparison below fails as well.
    QString reason;
    try {
        application.invoke("SHOWGESETZ", {QString("baunvo")});
        ADD_FAILURE() << "SHOWGESETZ answered as if the law text were shown";
    } catch (const platform::automation::AutomationError &error) {
        EXPECT_EQ(error.kind(), platform::automation::AutomationError::Kind::MemberFailed);
        reason = error.message();
    }
    EXPECT_EQ(reason, "Ich konnte die Datei BauNVO.chm nicht öffnen: Auf diesem Rechner öffnet kein Programm diesen "
                      "Dateityp.");
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, "Brelvane Morvellian 5");
    // The box words the cause differently from the caller's message, and only the box carries the
    // full path, set between CR LF line breaks.
    EXPECT_EQ(messages.boxes()[0].text, "Ich konnte die Datei\r\n" + inst.folder("SYS") + "/BauNVO.chm\r\nnicht öffnen: "
                                        "Auf diesem Rechner ist kein Programm für diesen Dateityp eingerichtet.");
}

} // namespace
