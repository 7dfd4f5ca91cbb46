#include "app/dialogs/applicationhooks.h"

#include "core/mor2000.h"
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
    setup.bus = QDBusConnection(QStringLiteral("no bus"));
    core::MOR2000 application(std::move(setup));
    app::dialogs::connectApplicationObject(application, inst.dbk() + "/", inst.folder("PRG"), [] { return QString("5 050702"); });

    application.startupFinished();
    application.invoke("SHOWGESETZ", {QString("baunvo")});
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(inst.folder("SYS") + "/BauNVO.chm")});
}

} // namespace
