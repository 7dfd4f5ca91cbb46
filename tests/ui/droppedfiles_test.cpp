/*
 * Checks how dropped file names are handled: isDbfFileName accepts a name ending in ".DBF" in any
 * letter case, and DROP hands each existing table to the callback in the order given, shows one
 * error box for a file of another kind and passes over a missing table without any message. A
 * recording message service captures the box instead of showing it.
 */
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "ui/droppedfiles.h"

#include <gtest/gtest.h>

using namespace ui;

TEST(DroppedFiles, OnlyDbfNamesAreTables)
{
    struct Case { QString name; bool dbf; };
    // A bare ".DBF" counts as a table, while "DBF" with no dot, "ADBF" and a name with a suffix
    // after ".DBF" do not.
    const Case cases[] = {
        {"/daten/A.DBF", true}, {"/daten/a.dbf", true}, {"x.Dbf", true}, {".DBF", true},
        {"DBF", false},         {"BF", false},          {"", false},     {"/daten/B.TXT", false},
        {"/daten/A.DBF.BAK", false}, {"/daten/ADBF", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isDbfFileName(c.name), c.dbf) << c.name.toStdString();
}

TEST(DroppedFiles, ExistingTablesOpenOthersAreRefusedMissingOnesPassedOver)
{
    testsupport::TempInstallation inst;
    const QString table = inst.writeFile("USR/A.DBF", "");
    const QString lowerCase = inst.writeFile("USR/c.dbf", "");
    const QString text = inst.writeFile("USR/B.TXT", "");
    const QString missing = inst.folder("USR") + "/FEHLT.DBF";

    platform::RecordingMessageService recorder;
    QStringList opened;
    DROP({table, text, missing, lowerCase}, nullptr, [&opened](const QString &file) { opened << file; });

    EXPECT_EQ(opened, QStringList({table, lowerCase}));
    ASSERT_EQ(recorder.boxes().size(), 1);
    const platform::MessageBoxRequest &box = recorder.boxes().front();
    EXPECT_EQ(box.caption, "File Open Error");
    EXPECT_EQ(box.text, "Cannot open " + text + " - Not a DBF file");
    EXPECT_EQ(box.icon, platform::MessageIcon::None);
    EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
}
