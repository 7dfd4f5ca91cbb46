/*
 * Tests EXTRASREORGANISATION, which after a Yes deletes the index files in the DBK folder, writes
 * the REORG.TXT mask file and ends the program through its host. RecordingHost logs each host
 * callback in order. RecordingMessageService records the boxes and plays back scripted answers, so
 * each test checks files, host calls and boxes together.
 */
#include "app/commands/reorganisation.h"

#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "xbase/file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace app::commands;
using platform::MessageResult;

namespace {

// Each callback appends a fixed text, so the call order compares as one string list; setStatusText
// keeps its text, even an empty one.
class RecordingHost : public ReorganisationHost
{
public:
    void closeTableWindows() override { calls << QStringLiteral("close windows"); }
    void setStatusText(const QString &text) override { calls << QStringLiteral("status ") + text; }
    void checkProjectTable() override { calls << QStringLiteral("check"); }
    void beep() override { calls << QStringLiteral("beep"); }
    void endWithoutExitQuery() override { calls << QStringLiteral("end"); }

    QStringList calls;
};

class Reorganisation : public ::testing::Test
{
protected:
    // Lists only the files of the DBK folder, sorted by name, for comparing against an expected
    // list.
    QStringList dbkFiles() const { return QDir(m_inst.dbk()).entryList(QDir::Files, QDir::Name); }

    testsupport::TempInstallation m_inst;
    platform::RecordingMessageService m_messages;
    RecordingHost m_host;
};

TEST_F(Reorganisation, ErasesFreeIndexFilesWritesTheMaskFileAndEndsTheProgram)
{
    m_inst.writeFile("DBK/ALT.NTX", "n");
    m_inst.writeFile("DBK/frei.cdx", "c");
    m_inst.writeFile("DBK/FREI.DBF", "t");
    m_inst.writeFile("DBK/PROJEKTE.CDX", "c");
    // PROJEKTE.DBF is held open with a read lock below, to show that a table in use does not stop
    // its index file from being deleted.
    const QString busyTable = m_inst.writeFile("DBK/PROJEKTE.DBF", "t");
    m_inst.writeFile("DBK/KEEP.DBF", "t");
    // Another program has PROJEKTE.DBF open, shared.
    xbase::File other = xbase::File::open(busyTable.toStdString(), xbase::Access::ReadWrite, xbase::Sharing::Shared);
    ASSERT_TRUE(other.tryOpenLock(xbase::LockType::Read));

    m_messages.script({MessageResult::Yes});
    // Called with a trailing slash here and without one in the other tests; both forms reach the
    // same folder.
    EXTRASREORGANISATION(m_inst.dbk() + "/", m_host);

    // Index files of any case are gone, the .DBF tables stay, and REORG.TXT is new.
    EXPECT_EQ(dbkFiles(), (QStringList{"FREI.DBF", "KEEP.DBF", "PROJEKTE.CDX", "PROJEKTE.DBF", "REORG.TXT"}));
    QFile reorg(m_inst.dbk() + "/REORG.TXT");
    ASSERT_TRUE(reorg.open(QIODevice::ReadOnly));
    EXPECT_EQ(reorg.readAll(), QByteArray("DBK\\*.NTX\r\nDBK\\*.CDX\r\n"));

    // One status line per deleted index file, in name order ignoring case, then the table check, a
    // beep, a cleared status line and the end.
    EXPECT_EQ(m_host.calls, (QStringList{"close windows", "status Lösche Indexdatei ALT.NTX",
                                         "status Lösche Indexdatei frei.cdx", "status Lösche Indexdatei PROJEKTE.CDX",
                                         "check", "beep", "status ", "end"}));
    ASSERT_EQ(m_messages.boxes().size(), 2);
    const platform::MessageBoxRequest &question = m_messages.boxes()[0];
    EXPECT_EQ(question.caption, "Datenreorganisation");
    EXPECT_EQ(question.text, "Das Programm muß nach der Reorganisation neu gestartet werden!\r\n"
                             "Wollen Sie die Reorganisation jetzt durchführen?");
    EXPECT_EQ(question.buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(question.defaultButton, 2);
    EXPECT_EQ(m_messages.boxes()[1].text, "Reorganisation abgeschlossen, das Programm wird beendet!");
    // The closing notice was answered without a scripted result, which the service counts as
    // unscripted.
    EXPECT_EQ(m_messages.unscripted(), 1);
}

TEST_F(Reorganisation, WithoutIndexFilesItStillChecksWritesAndEnds)
{
    // The old file is longer than the new contents, so the comparison also shows that the file is
    // truncated rather than overwritten in place.
    m_inst.writeFile("DBK/REORG.TXT", "old contents that are longer than the new ones\r\n");
    m_messages.script({MessageResult::Yes});
    EXTRASREORGANISATION(m_inst.dbk(), m_host);

    EXPECT_EQ(m_host.calls, (QStringList{"close windows", "check", "beep", "status ", "end"}));
    QFile reorg(m_inst.dbk() + "/REORG.TXT");
    ASSERT_TRUE(reorg.open(QIODevice::ReadOnly));
    EXPECT_EQ(reorg.readAll(), kReorgFileContents);
}

// REORG.TXT is the program's own file: a symbolic link in its place (to another file, or
// nowhere) is neither followed nor replaced. A warning names the file and why, and the
// program still ends.
TEST_F(Reorganisation, ALinkInThePlaceOfTheMaskFileIsLeftAndNamed)
{
    const QByteArray targetBytes = "des Planers\r\n";
    const QString named = m_inst.writeFile("elsewhere/named.txt", targetBytes);
    const QString link = m_inst.dbk() + "/REORG.TXT";
    // Two cases: a link to an existing file and a link to a path that does not exist.
    for (const QString &target : {named, m_inst.root() + "/elsewhere/nie.txt"}) {
        SCOPED_TRACE("a link to " + target.toStdString());
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
        const qsizetype first = m_messages.boxes().size();
        m_host.calls.clear();
        m_messages.script({MessageResult::Yes});
        EXTRASREORGANISATION(m_inst.dbk(), m_host);

        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // QDir::System makes a dangling link appear in the listing; the link is the only entry
        // left.
        EXPECT_EQ(QDir(m_inst.dbk()).entryList(QDir::Files | QDir::System), QStringList{"REORG.TXT"});
        const QList<platform::MessageBoxRequest> boxes = m_messages.boxes().mid(first);
        // The question, the warning about the link, and the closing notice.
        ASSERT_EQ(boxes.size(), 3);
        EXPECT_EQ(boxes[1].caption, "Datenreorganisation");
        EXPECT_EQ(boxes[1].icon, platform::MessageIcon::Warning);
        EXPECT_EQ(boxes[1].text, "Die Datei " + link + " konnte nicht geschrieben werden: die Datei ist "
                                 "eine symbolische Verknüpfung.\r\nDie Reorganisation wird beim "
                                 "nächsten Start nicht fortgesetzt.");
        EXPECT_EQ(boxes[2].text, "Reorganisation abgeschlossen, das Programm wird beendet!");
        EXPECT_EQ(m_host.calls.last(), "end");
    }
    // Neither target was written through the link: the existing file keeps its bytes and the
    // missing one was not created.
    QFile namedFile(named);
    ASSERT_TRUE(namedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(namedFile.readAll(), targetBytes);
    EXPECT_FALSE(QFile::exists(m_inst.root() + "/elsewhere/nie.txt"));
}

TEST_F(Reorganisation, DecliningChangesNothing)
{
    m_inst.writeFile("DBK/ALT.NTX", "n");
    // Answering No leaves the files and the host untouched, and the question is the only box.
    m_messages.script({MessageResult::No});
    EXTRASREORGANISATION(m_inst.dbk(), m_host);

    EXPECT_EQ(dbkFiles(), QStringList{"ALT.NTX"});
    EXPECT_TRUE(m_host.calls.isEmpty());
    EXPECT_EQ(m_messages.boxes().size(), 1);
}

} // namespace
