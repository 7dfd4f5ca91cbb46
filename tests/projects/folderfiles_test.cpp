// File operations of the project folders: listing, copying with the overwrite question,
// deleting, renaming, and the sample of "new file".

#include "projects/folderfiles.h"

#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace projects;
using platform::MessageResult;

namespace {

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened, so a comparison
// against expected contents fails visibly instead of matching an empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class FolderFilesTest : public ::testing::Test
{
protected:
    // The project folder holds Brief.DOC ("alt", 3 bytes) and Notiz.txt; the other folder holds a
    // newer Brief.DOC ("neuer Brief", 11 bytes) and Plan.doc, so a copy from there clashes on
    // exactly one name.
    void SetUp() override
    {
        m_folder = m_install.root() + QStringLiteral("/Projekt1/Texte");
        m_install.writeFile(QStringLiteral("Projekt1/Texte/Brief.DOC"), "alt");
        m_install.writeFile(QStringLiteral("Projekt1/Texte/Notiz.txt"), "notiz");
        m_elsewhere = m_install.root() + QStringLiteral("/Ablage");
        m_install.writeFile(QStringLiteral("Ablage/Brief.DOC"), "neuer Brief");
        m_install.writeFile(QStringLiteral("Ablage/Plan.doc"), "plan");
    }

    testsupport::TempInstallation m_install;
    platform::RecordingMessageService m_messages;
    QString m_folder;
    QString m_elsewhere;
};

} // namespace

TEST_F(FolderFilesTest, AnEmptyFolderFieldListsNothingNotTheCurrentDirectory)
{
    // The current directory is set to the filled folder, so an empty or blank folder argument that
    // fell back to it would list files; it is set back afterwards because EXPECT does not abort
    // the test.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(m_folder);
    EXPECT_TRUE(listFolder(QString(), QStringLiteral("*.*")).isEmpty());
    EXPECT_TRUE(listFolder(QStringLiteral("   "), QStringLiteral("*.*")).isEmpty());
    EXPECT_TRUE(fileInFolder(QString(), QStringLiteral("Brief.DOC")).isEmpty());
    QDir::setCurrent(saved);

    // The folder and the mask are matched ignoring case.
    const auto listed = listFolder(m_install.root() + QStringLiteral("/PROJEKT1/texte"), QStringLiteral("*.doc"));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, QStringLiteral("Brief.DOC"));
    // A name that leads out of the folder through ".." finds nothing even though Brief.DOC exists
    // one level up.
    EXPECT_TRUE(fileInFolder(m_folder, QStringLiteral("../Brief.DOC")).isEmpty());
    // A trailing slash is dropped and the lower-case name resolves to the stored spelling
    // "Brief.DOC".
    EXPECT_EQ(fileInFolder(m_folder + "/", QStringLiteral("brief.doc")), m_folder + "/Brief.DOC");
    // A trailing backslash is accepted as well, and the mask "*.TXT" matches only Notiz.txt.
    EXPECT_EQ(listFolder(m_folder + "\\", QStringLiteral("*.TXT")).size(), 1);
}

TEST_F(FolderFilesTest, CopyingAsksOnlyForExistingFilesAndNoKeepsThem)
{
    // One scripted No answers the single overwrite question; the return of 1 counts only Plan.doc,
    // so a kept file is not counted as copied.
    m_messages.script({MessageResult::No});
    EXPECT_EQ(copyIntoFolder({m_elsewhere + "/Brief.DOC", m_elsewhere + "/Plan.doc"}, m_folder, nullptr), 1);
    ASSERT_EQ(m_messages.boxes().size(), 1);
    const auto &box = m_messages.boxes()[0];
    EXPECT_EQ(box.caption, QStringLiteral("Datei überschreiben?"));
    // The question names the target with its size (3 bytes for "alt") before the source's full
    // path with its size (11 bytes for "neuer Brief").
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Datei \r\n\r\nBrief.DOC, 3 Bytes\r\n"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral(" mit Datei \r\n") + m_elsewhere + QStringLiteral("/Brief.DOC, 11 Bytes\r\n")));
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("\r\n\r\n überschreiben?")));
    EXPECT_EQ(box.buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(contents(m_folder + "/Brief.DOC"), "alt");
    EXPECT_EQ(contents(m_folder + "/Plan.doc"), "plan");

    m_messages.script({MessageResult::Yes});
    EXPECT_EQ(copyIntoFolder({m_elsewhere + "/Brief.DOC"}, m_folder, nullptr), 1);
    EXPECT_EQ(contents(m_folder + "/Brief.DOC"), "neuer Brief");
    // Brief.DOC, Notiz.txt and Plan.doc make three entries, so any fourth would be a leftover from
    // the overwrite.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files).size(), 3);   // no temporary file left
}

TEST_F(FolderFilesTest, AFileCopiedOntoItselfStaysAndAFailedCopyIsReported)
{
    m_messages.script({MessageResult::Yes});
    // The overwrite question is still asked and answered Yes, yet nothing is counted and the
    // contents stay "alt".
    EXPECT_EQ(copyIntoFolder({m_folder + "/Brief.DOC"}, m_folder, nullptr), 0);
    EXPECT_EQ(contents(m_folder + "/Brief.DOC"), "alt");
    ASSERT_EQ(m_messages.boxes().size(), 1);   // the question only

    // The target folder "fehlt" is never created, so the copy fails and a second box with the
    // caption "Fehler" follows.
    EXPECT_EQ(copyIntoFolder({m_elsewhere + "/Plan.doc"}, m_install.root() + "/fehlt", nullptr), 0);
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes()[1].caption, QStringLiteral("Fehler"));
    EXPECT_TRUE(m_messages.boxes()[1].text.startsWith(QStringLiteral("Ich konnte die Datei ")));
}

TEST_F(FolderFilesTest, DeletingAsksWithNoPreselectedAndReportsAFailure)
{
    const QString file = m_folder + "/Notiz.txt";
    // No keeps the file, Yes deletes it, and the third Yes meets a file that is gone, so four
    // boxes appear: three questions and one failure report.
    m_messages.script({MessageResult::No, MessageResult::Yes, MessageResult::Yes});
    EXPECT_FALSE(deleteAfterQuestion(file, "Datei löschen", "Wollen Sie?", nullptr));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(deleteAfterQuestion(file, "Datei löschen", "Wollen Sie?", nullptr));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(deleteAfterQuestion(file, "Datei löschen", "Wollen Sie?", nullptr));

    ASSERT_EQ(m_messages.boxes().size(), 4);
    EXPECT_EQ(m_messages.boxes()[0].defaultButton, 2);
    EXPECT_EQ(m_messages.boxes()[0].icon, platform::MessageIcon::Question);
    EXPECT_EQ(m_messages.boxes()[3].text, QStringLiteral("Ich konnte die Datei %1 nicht löschen!").arg(file));
}

TEST_F(FolderFilesTest, RenamingRefusesExistingNamesAndFolders)
{
    // The surrounding spaces of the new name are trimmed, and a successful rename shows no box.
    EXPECT_TRUE(renameInFolder(m_folder, "Notiz.txt", " Notiz2.txt ", nullptr));
    EXPECT_TRUE(QFile::exists(m_folder + "/Notiz2.txt"));
    EXPECT_TRUE(m_messages.boxes().isEmpty());

    // An existing name, a name outside the folder and an empty name are each refused with one box,
    // three in all, and both files stay as they were.
    for (const char *target : {"Brief.DOC", "../Notiz.txt", ""}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(renameInFolder(m_folder, "Notiz2.txt", QString::fromLatin1(target), nullptr));
    }
    EXPECT_EQ(m_messages.boxes().size(), 3);
    EXPECT_EQ(contents(m_folder + "/Brief.DOC"), "alt");
    EXPECT_TRUE(QFile::exists(m_folder + "/Notiz2.txt"));
}

// The first listed file is taken as it stands, even "b.xls" under "*.DOC"; with nothing listed,
// "DUMMY" takes the pattern's extension, and an extension of "*", one with "?" or an empty pattern
// gives an empty sample.
TEST(NewFileSample, TheFirstFileOrTheTypesExtensionNeverAWildcard)
{
    struct Case
    {
        QStringList listed;
        const char *pattern;
        const char *sample;
    } const cases[] = {
        {{"b.xls", "a.doc"}, "*.DOC", "b.xls"},
        {{}, "*.DOC", "DUMMY.DOC"},
        {{}, "*.*", ""},
        {{}, "*.D?C", ""},
        {{}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(newFileSample(c.listed, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.sample));
    }
}
