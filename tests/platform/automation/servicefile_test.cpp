/*
 * Tests the helpers that find the user's D-Bus service folder and that write and remove a service
 * file there. serviceDirectory() takes XDG_DATA_HOME when it is set to an absolute path and
 * otherwise falls back to HOME/.local/share. writeServiceFile() lowercases the name and
 * shell-quotes the command. The tests also check that it refuses input that could add lines or
 * folders it cannot create.
 */
#include "platform/automation/servicefile.h"
#include "support/scopedenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::automation;
using testsupport::ScopedEnv;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string, so a missing file fails the
    // comparison instead of the test crashing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(ServiceFile, LivesInTheUsersDataFolder)
{
    {
        // The inner block ends this ScopedEnv before HOME is changed, so the fallback cases below
        // run without this value.
        ScopedEnv dataHome("XDG_DATA_HOME", "/srv/daten");
        EXPECT_EQ(serviceDirectory(), "/srv/daten/dbus-1/services");
    }
    ScopedEnv home("HOME", "/home/planer");
    // Both a null value and a relative path count as unusable, and each must give the same
    // HOME-based folder.
    for (const QByteArray &unusable : {QByteArray(), QByteArray("relativ/pfad")}) {
        ScopedEnv dataHome("XDG_DATA_HOME", unusable);
        EXPECT_EQ(serviceDirectory(), "/home/planer/.local/share/dbus-1/services");
    }
}

TEST(ServiceFile, WritesNameAndQuotedCommandAndRemovesIt)
{
    QTemporaryDir dir;
    const QString services = dir.path() + "/dbus-1/services";
    ASSERT_TRUE(writeServiceFile("Morvellian2000.Application.15",
                                 {"/opt/mit Blank/it's/back\\slash/brelvane", "/Automation"}, services));
    // The name is lowercased, and the element "15" starts with a digit, so it becomes "_15" in
    // both the file name and the Name= line.
    const QString path = services + "/morvellian2000.application._15.service";
    EXPECT_EQ(serviceFilePath("Morvellian2000.Application.15", services), path);
    // The command is single-quoted per argument, with an apostrophe written as '\'' and every
    // backslash doubled in the file. The C++ literal's "\\\\" is therefore two backslashes on
    // disk.
    EXPECT_EQ(readAll(path), "[D-BUS Service]\n"
                             "Name=morvellian2000.application._15\n"
                             "Exec='/opt/mit Blank/it'\\\\''s/back\\\\slash/brelvane' '/Automation'\n");

    // Removal finds the file under a differently cased name, so the lookup goes through the same
    // lowercased path.
    EXPECT_TRUE(removeServiceFile("morvellian2000.APPLICATION.15", services));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(removeServiceFile("Morvellian2000.Application.15", services));   // already gone
}

TEST(ServiceFile, RefusesCommandsThatCouldAddLinesAndUnwritableFolders)
{
    QTemporaryDir dir;
    // A newline or carriage return in any argument is refused, as is an empty argument list, and
    // none of these calls leaves a file behind.
    EXPECT_FALSE(writeServiceFile("A.B", {"/bin/prog\nExec=/bin/evil"}, dir.path()));
    EXPECT_FALSE(writeServiceFile("A.B", {"/bin/prog", "x\ry"}, dir.path()));
    EXPECT_FALSE(writeServiceFile("A.B", {}, dir.path()));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The parent "file" is a regular file, so the services folder cannot be created there and
    // writing fails.
    EXPECT_FALSE(writeServiceFile("A.B", {"/bin/prog"}, dir.path() + "/file/services"));
}
