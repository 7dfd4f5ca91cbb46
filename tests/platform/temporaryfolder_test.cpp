/*
 * Tests TemporaryFolder, which makes a folder from a name pattern whose XXXXXX part is replaced,
 * keeps it unreadable for group and others, and removes it with all its contents when it goes out
 * of scope. When the folder cannot be made, isValid is false and failure gives a German message
 * naming the parent folder and the cause the system gave.
 */
#include "platform/temporaryfolder.h"
#include "support/readonlyfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::TemporaryFolder;

TEST(TemporaryFolder, IsPrivateAndGoesWithEverythingInIt)
{
    QTemporaryDir parent;
    QString made;
    {
        const TemporaryFolder folder(parent.filePath("work-XXXXXX"));
        ASSERT_TRUE(folder.isValid()) << folder.failure().toStdString();
        made = folder.path();
        EXPECT_TRUE(QFileInfo(made).fileName().startsWith("work-"));
        EXPECT_NE(QFileInfo(made).fileName(), "work-XXXXXX");
        EXPECT_EQ(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        ASSERT_TRUE(QDir(made).mkpath("sub"));
        QFile file(folder.filePath("sub/A.DBF"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The folder left scope above, so it must be gone together with the subfolder and the file
    // written in it.
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_TRUE(QDir(parent.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(TemporaryFolder, ARefusalNamesTheFolderAndTheSystemsCause)
{
    QTemporaryDir parent;
    const QString missing = parent.filePath("fehlt");
    const QString locked = parent.filePath("gesperrt");
    ASSERT_TRUE(QDir().mkpath(locked));
    const testsupport::ReadOnlyFolder readOnly(locked);
    // Stops here when the system still lets the folder be written, since the second case could
    // then not fail.
    ASSERT_TRUE(readOnly.refuses());

    const struct
    {
        QString folder;
        QString failure;
    } cases[] = {
        {missing, "In " + missing + " lässt sich kein temporärer Ordner anlegen. Den Ordner gibt es nicht."},
        {locked, "In " + locked + " lässt sich kein temporärer Ordner anlegen. Die Berechtigung zum Schreiben fehlt."},
    };
    for (const auto &c : cases) {
        const TemporaryFolder folder(c.folder + "/x-XXXXXX");
        EXPECT_FALSE(folder.isValid());
        EXPECT_EQ(folder.failure(), c.failure);
    }
}
