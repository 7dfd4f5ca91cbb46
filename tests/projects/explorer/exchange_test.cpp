/*
 * Tests exporting and importing project information through the explorer and through
 * importProjects. The explorer's file dialog is replaced by a recorder that returns a fixed file
 * and filter, where filter 1 is the ZIP form and filter 2 the table form with its memo file.
 * Imports are checked for records equal to those exported, for duplicate handling by scripted
 * answers, and for refusing archives whose entries leave their folder, files without their memo,
 * and text the Windows-1252 table cannot store, each with a German message naming the cause. Some
 * tests point TMPDIR at a private folder to watch what the import unpacks, then restore it. One
 * test covers the progress dialog, which keeps events running while work runs.
 */
#include "explorerfixture.h"
#include "support/dostable.h"
#include "support/cuttexts.h"

#include "platform/recordingmessageservice.h"
#include "platform/ui/animationcontrol.h"
#include "platform/ziparchive.h"
#include "support/rawzip.h"
#include "support/readonlyfolder.h"
#include "projects/explorer/projectexchange.h"
#include "projects/explorer/projectexplorer.h"
#include "ui/wdlganimation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <optional>


namespace {

using explorertest::ExplorerTest;
using ui::FileDialogAnswer;
using ui::FileDialogRequest;
using projects::PROJEKTEXPLORER;

// Texts of the children of the tree's first top-level item, which are the project names as the
// explorer lists them.
QStringList childTexts(const PROJEKTEXPLORER &explorer)
{
    QStringList texts;
    const QTreeWidgetItem *root = explorer.treeView()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        texts.append(root->child(i)->text(0));
    return texts;
}

// Fixture that lets a test fix the explorer's file dialog answer and count the requests it
// receives.
class ExchangeTest : public ExplorerTest
{
protected:
    // The explorer's file dialog answers `file` with `filter` and records each request.
    void answerDialogWith(PROJEKTEXPLORER &explorer, const QString &file, int filter = 1)
    {
        explorer.setFileDialog([this, file, filter](QWidget *, const FileDialogRequest &request) {
            // Each request is kept, so a test can count how often the dialog was shown and which
            // filters and filter index it offered.
            m_requests.append(request);
            return FileDialogAnswer{file, filter};
        });
    }

    // Grows across calls within one test; only a test that needs separate counts clears it.
    QList<FileDialogRequest> m_requests;
};

// Each export form must survive a full cycle: add, export, delete all, import, and compare.
TEST_F(ExchangeTest, BothExportFormsImportAgainWithEqualRecordsAndMemos)
{
    struct Form
    {
        const char *name;
        int filter;
        const char *successStart;
    };
    // The projects are deleted at the end of each pass, so the second form starts from an empty
    // table.
    for (const Form form : {Form{"ZIP", 1, "Ich habe die Projektinformationen in die Datei "},
                            Form{"table", 2, "Ich habe die Datei "}}) {
        SCOPED_TRACE(form.name);
        addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("Zeile eins\r\nZeile zwei äöü"));
        addProject(QStringLiteral("Beta"), QStringLiteral("beta"), QStringLiteral("Notiz"));
        // Snapshot of the records, descriptions included, that must come back unchanged after
        // import.
        const auto before = projectRecords();
        // A folder with a dot: the import must take the file name's own extension.
        const QString file = folder(QStringLiteral("aus.gabe")) + QString::fromLatin1(form.name) + QStringLiteral("_export");
        {
            platform::RecordingMessageService boxes;
            PROJEKTEXPLORER explorer(nullptr, m_shell);
            answerDialogWith(explorer, file, form.filter);
            explorer.EXPORTALLPROJECTS();
            ASSERT_EQ(boxes.boxes().size(), 1);
            // The export adds .PED to the chosen name, and the success text names that file.
            EXPECT_TRUE(boxes.boxes().first().text.startsWith(QString::fromUtf8(form.successStart) + file + ".PED"))
                << boxes.boxes().first().text.toStdString();
            EXPECT_TRUE(QFileInfo::exists(file + ".PED"));
            EXPECT_EQ(QFileInfo::exists(file + ".FPT"), form.filter == 2) << "the table form has its memo beside it";
        }
        deleteAllProjects();
        // numbersBefore is empty, which confirms the delete cleared the table before the import.
        const QList<int> numbersBefore = projectNumbers();
        {
            platform::RecordingMessageService boxes;
            PROJEKTEXPLORER explorer(nullptr, m_shell);
            // The import is handed the file together with its extension.
            answerDialogWith(explorer, file + ".PED");
            explorer.IMPORTPROJECTS();
            EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.boxes().value(0).text.toStdString();
            EXPECT_EQ(childTexts(explorer), (QStringList{"Alpha", "Beta"})) << "the tree was rebuilt";
        }
        EXPECT_EQ(projectRecords(), before);
        EXPECT_TRUE(numbersBefore.isEmpty());
        EXPECT_EQ(projectNumbers().size(), 2);
        // The numbers start at 1002 or higher because the exported projects had 1000 and 1001, and
        // those are not reused.
        EXPECT_GE(projectNumbers().first(), 1002) << "the imported projects got new numbers";
        deleteAllProjects();
    }
}

TEST_F(ExchangeTest, SameDayDuplicatesGetDistinctNames)
{
    addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    const QString file = folder(QStringLiteral("export")) + QStringLiteral("ALPHA.PED");
    platform::RecordingMessageService boxes;
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    // Marking Alpha gives the current-project export a project to write.
    explorer.treeView()->setCurrentItem(explorer.treeItem(QStringLiteral("P_1000")));
    answerDialogWith(explorer, file);
    explorer.EXPORTCURRENTPROJECT();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(m_requests.first().filters.size(), 1) << "the marked project has only the table form";

    boxes.script({platform::MessageResult::Ok, platform::MessageResult::Yes, platform::MessageResult::Yes,
                  platform::MessageResult::No});
    // Three imports of the same file into a table that already holds Alpha; two are taken in under
    // dated names and one is refused.
    explorer.IMPORTPROJECTS();
    explorer.IMPORTPROJECTS();
    explorer.IMPORTPROJECTS();
    ASSERT_EQ(boxes.boxes().size(), 4);
    const QString alphaFolder = folder(QStringLiteral("alpha/CAD"));
    EXPECT_EQ(boxes.boxes().at(1).text,
              QStringLiteral("Das Projekt Alpha ist bereits in Ihrer Projektliste enthalten. \r\n(Zeichnungsverzeichnis: ")
                  + alphaFolder + QStringLiteral(")\r\nSoll ich die neuen Einstellungen zusätzlich importieren?\r\n")
                  + QStringLiteral("(Zeichnungsverzeichnis: ") + alphaFolder + QStringLiteral(")"));
    // Duplicates get the day in dd.MM.yyyy format; a second duplicate on the same day also gets a
    // counter, as in Alpha (dd.MM.yyyy 2).
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(projectRecords().keys(),
              (QStringList{"Alpha", "Alpha (" + date + " 2)", "Alpha (" + date + ")"}))
        << "No left the third one out";
}

TEST_F(ExchangeTest, NothingChosenOrAFailedWriteNeverReportsSuccess)
{
    addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    platform::RecordingMessageService boxes;
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    answerDialogWith(explorer, folder(QStringLiteral("x")) + QStringLiteral("NICHTS.PED"));
    // No tree item is marked, so the current-project export ends before it opens the file dialog.
    explorer.EXPORTCURRENTPROJECT();
    EXPECT_TRUE(m_requests.isEmpty()) << "no project chosen: nothing to export";
    EXPECT_TRUE(boxes.boxes().isEmpty());

    for (int filter : {1, 2}) {
        // folder with false gives a path that is not created, so any write into it fails.
        const QString unwritable = folder(QStringLiteral("fehlt"), false) + QStringLiteral("BR_PROJEKTE.PED");
        answerDialogWith(explorer, unwritable, filter);
        explorer.EXPORTALLPROJECTS();
        // Boxes pile up across passes, so the count equals the filter: one after pass 1 and two
        // after pass 2.
        ASSERT_EQ(boxes.boxes().size(), filter) << "filter " << filter;
        EXPECT_EQ(boxes.boxes().last().icon, platform::MessageIcon::Error);
        EXPECT_TRUE(boxes.boxes().last().text.startsWith(
            QStringLiteral("Die Projektinformationen konnten nicht exportiert werden!")));
        // Both forms name the cause the system gave, not a missing table or a full disk.
        EXPECT_TRUE(boxes.boxes().last().text.contains(QStringLiteral("Den Ordner gibt es nicht.")))
            << boxes.boxes().last().text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(unwritable));
    }
    // The table form's failure is told in German and names the file it could not write.
    const QString text = boxes.boxes().last().text;
    // The table form's text puts the server's failure text ahead of the system's cause and ends
    // with the file in parentheses.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Die Projektinformationen konnten nicht exportiert werden!\r\n")
                                + maker::failureText(maker::ServerError::Failed)
                                + QStringLiteral(" Den Ordner gibt es nicht.")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("(Datei ") + folder(QStringLiteral("fehlt"), false)
                              + QStringLiteral("BR_PROJEKTE.PED)")))
        << text.toStdString();
}

// The notice names the memo file the table form really wrote: only the extension changes,
// a "PED" in folders or names stays.
TEST_F(ExchangeTest, TheTableFormNoticeNamesTheMemoFileBesideTheExport)
{
    addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    // Both the folder and the file name contain PED, so only the final extension may change:
    // PEDANT.PED/PED_Liste.PED becomes PEDANT.PED/PED_Liste.FPT.
    const QString file = folder(QStringLiteral("PEDANT.PED")) + QStringLiteral("PED_Liste.PED");
    const QString memo = folder(QStringLiteral("PEDANT.PED")) + QStringLiteral("PED_Liste.FPT");
    EXPECT_EQ(projects::tableFormMemoFile(file), memo);
    platform::RecordingMessageService boxes;
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    answerDialogWith(explorer, file, 2);
    explorer.EXPORTALLPROJECTS();
    ASSERT_EQ(boxes.boxes().size(), 1);
    // The notice ends with the export file, " und ", a CRLF and then the memo file.
    EXPECT_TRUE(boxes.boxes()[0].text.endsWith(file + QStringLiteral(" und \r\n") + memo))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(memo));
}

TEST_F(ExchangeTest, AnExistingFileIsReplacedOnlyOnYes)
{
    addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    const QString file = folder(QStringLiteral("export")) + QStringLiteral("BR_PROJEKTE.PED");
    // A three-byte file written in advance, so a replacement shows up as a larger size.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    platform::RecordingMessageService boxes;
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    for (int filter : {1, 2}) {
        SCOPED_TRACE(filter);
        m_requests.clear();
        answerDialogWith(explorer, file, filter);
        // No asks for another file, so the dialog opens again with the same answer; Cancel on the
        // second replace question ends the export.
        boxes.script({platform::MessageResult::No, platform::MessageResult::Cancel});
        explorer.EXPORTALLPROJECTS();
        EXPECT_EQ(m_requests.size(), 2) << "No shows the dialog again, Cancel ends";
        EXPECT_EQ(m_requests.last().filterIndex, filter) << "with the same choices";
        EXPECT_EQ(QFileInfo(file).size(), 3);

        // Yes replaces the file and Ok answers the success notice; answersLeft and unscripted both
        // at 0 show that exactly these two boxes appeared.
        boxes.script({platform::MessageResult::Yes, platform::MessageResult::Ok});
        explorer.EXPORTALLPROJECTS();
        EXPECT_EQ(boxes.answersLeft(), 0);
        EXPECT_EQ(boxes.unscripted(), 0);
        EXPECT_GT(QFileInfo(file).size(), 3) << "replaced";
        // Rewrites the three bytes so the next filter starts from the same old file.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
        old.close();
    }
}

// The name of the missing memo comes from the file's own base name, not from text after the dot in
// the folder name.
TEST_F(ExchangeTest, AFileWithoutMemoIsRefusedByItsOwnBaseName)
{
    const QString dotted = folder(QStringLiteral("ein.ordner"));
    QString error;
    // Creates a table whose only field is a character field, with no PLAIN.FPT beside it.
    ASSERT_TRUE(maker::MYSERVER::CREATE(dotted + "PLAIN.PED", {{"P_NAME", "C", 20, 0}}, "DBFCDX", &error));
    platform::RecordingMessageService boxes;
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    // The file is chosen without its extension.
    answerDialogWith(explorer, dotted + "PLAIN");
    explorer.IMPORTPROJECTS();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().text,
              QStringLiteral("Ich kann die Daten nicht importieren!\r\nDie Datei ") + dotted
                  + QStringLiteral("PLAIN.FPT\r\nist nicht vorhanden. Bitte beachten Sie, dass beim Export der Daten "
                                   "auch diese Datei mitgeliefert wird!"));
    EXPECT_TRUE(projectRecords().isEmpty());
}

TEST_F(ExchangeTest, OlderProjectTableFillsTheNameFromNAME)
{
    const QString old = folder(QStringLiteral("alt"));
    QString error;
    // Older layout: NAME in place of P_NAME, an extra field the project table lacks, and the NTX
    // driver.
    ASSERT_TRUE(maker::MYSERVER::CREATE(old + "PROJEKTE.DBF",
                                        {{"NAME", "C", 40, 0}, {"Z_PFAD", "C", 200, 0}, {"ALTFELD", "C", 10, 0}},
                                        "DBFNTX", &error))
        << error.toStdString();
    {
        maker::MYSERVER table(old + "PROJEKTE.DBF", false, false, "DBFNTX");
        ASSERT_TRUE(table.APPEND());
        // The blanks around this name are trimmed on import.
        table.FIELDPUT("NAME", QStringLiteral("  Altbau  "));
        table.FIELDPUT("Z_PFAD", QStringLiteral("/alt/CAD/"));
        table.FIELDPUT("ALTFELD", QStringLiteral("weg"));
        ASSERT_TRUE(table.COMMIT());
    }
    // The memo file of the older form marks it.
    QFile memo(old + "PROJEKTE.DBT");
    ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
    // A 512-byte memo file is written beside the table.
    memo.write(QByteArray("\x01\x00\x00\x00", 4) + QByteArray(508, '\0'));
    memo.close();

    platform::RecordingMessageService boxes;
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    answerDialogWith(explorer, old + "PROJEKTE.DBF", 2);
    explorer.IMPORTPROJECTS();
    EXPECT_TRUE(boxes.boxes().isEmpty()) << boxes.boxes().value(0).text.toStdString();
    auto table = projects::openProjectTable();
    ASSERT_TRUE(projects::seekProject(*table, QStringLiteral("Altbau")));
    EXPECT_EQ(table->FIELDGETTRIM("P_NAME"), QStringLiteral("Altbau"));
    EXPECT_EQ(table->FIELDGETTRIM("Z_PFAD"), QStringLiteral("/alt/CAD/"));
    EXPECT_TRUE(table->FIELDGETTRIM("T_PFAD").isEmpty()) << "fields the older table lacks stay empty";
    // The first project in this installation gets number 1000.
    EXPECT_EQ(table->FIELDGET("P_NR").toDouble(), 1000.0);

    // Again: the progress hears each name, and a duplicate answered No is left out.
    QStringList heard;
    // Called directly on the open table: the first callback answers each duplicate question with
    // false, and the last one receives each project name as it is read.
    const projects::ImportOutcome again = projects::importProjects(
        *table, old + "PROJEKTE.DBF", [](const QString &, const QString &, const QString &) { return false; },
        [](const QString &) { return false; }, [&heard](const QString &name) { heard.append(name); });
    EXPECT_EQ(again.status, projects::ImportOutcome::Status::Done);
    // imported counts only records taken over, so the refused Altbau leaves it at 0 and the table
    // at one record.
    EXPECT_EQ(again.imported, 0);
    EXPECT_EQ(heard, QStringList{"Altbau"});
    EXPECT_EQ(projectRecords().size(), 1);
}

using testsupport::writeRawZip;

TEST_F(ExchangeTest, HostileArchiveIsRefusedWithNothingWrittenOutsideItsTemporaryFolder)
{
    // The import unpacks below the temporary folder; give it a private one to watch.
    const QString temp = folder(QStringLiteral("tmp"));
    // Saved so the environment can be restored after the loop; a null value means TMPDIR was
    // unset.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    // On Unix, QDir::tempPath follows TMPDIR; the assertion makes sure the import will unpack into
    // the watched folder.
    ASSERT_EQ(QDir::tempPath(), QDir::cleanPath(temp));
    const QString outside = m_install.root() + QStringLiteral("/BOESE.DBF");
    // Two ways out of the folder: a relative path that climbs two levels, and an absolute path to
    // a file in the installation root.
    for (const QByteArray &hostile : {QByteArray("../../BOESE.DBF"), QFile::encodeName(outside)}) {
        SCOPED_TRACE(hostile.constData());
        const QString archive = folder(QStringLiteral("in")) + QStringLiteral("BOESE.PED");
        // Table and memo entries surround the hostile entry in the archive.
        writeRawZip(archive, {{"PROJEKTE.DBF", "x"}, {hostile, "boese"}, {"PROJEKTE.FPT", "y"}});
        platform::RecordingMessageService boxes;
        PROJEKTEXPLORER explorer(nullptr, m_shell);
        answerDialogWith(explorer, archive);
        explorer.IMPORTPROJECTS();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes().first().text.startsWith(QStringLiteral("Ich kann die Daten nicht importieren!\r\n")));
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << "the private folder was removed";
        EXPECT_TRUE(projectRecords().isEmpty());
    }
    // Puts TMPDIR back as it was, unsetting it if it had been unset.
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
}

TEST(CopyProgressDialog, ShowsTheCallersLineAndKeepsEventsFlowingWhileWorking)
{
    // This test runs without the fixture, so it creates the widget application itself.
    testsupport::ensureWidgetApplication();
    ui::WDLGANIMATION progress(nullptr, QStringLiteral("Projektinformationen exportieren"));
    progress.setINFO(QStringLiteral("Projektinformationen "));
    progress.SHOW();
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Projektinformationen exportieren"));
    EXPECT_EQ(progress.INFO(), QStringLiteral("Projektinformationen "));
    EXPECT_EQ(testsupport::cutTexts(progress), "");

    auto *animation = progress.findChild<platform::AnimationControl *>(QStringLiteral("ANIMATION"));
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->isVisible());
    EXPECT_GT(animation->frameCount(), 1);
    // Counts each frameChanged signal the animation emits.
    QSignalSpy frames(animation, &platform::AnimationControl::frameChanged);
    int ticks = 0;
    QTimer timer;
    // A 10 ms timer counts ticks; across 200 ms of work, at least 5 ticks show the event loop ran
    // during RUN.
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    progress.RUN([] { QThread::msleep(200); });
    EXPECT_GE(ticks, 5) << "the window thread kept running while the work ran";
    EXPECT_GE(frames.size(), 2) << "the copy animation moved while the work ran";
    // An exception thrown by the work passes out of RUN to the caller.
    EXPECT_THROW(progress.RUN([] { throw platform::ArchiveError(platform::ArchiveError::Kind::FileError, "x"); }),
                 platform::ArchiveError);
    progress.ENDDIALOG();
    // A second ENDDIALOG leaves the result at ENDED and the window hidden.
    progress.ENDDIALOG();
    EXPECT_EQ(progress.result(), ui::WDLGANIMATION::ENDED);
    EXPECT_FALSE(progress.isVisible());
}

} // namespace

TEST_F(ExchangeTest, AProjectTheTableCannotHoldIsRefusedWithoutALeftoverRecord)
{
    const QString other = folder(QStringLiteral("anderswo"));
    QString error;
    // The source table's P_NAME is 250 characters wide, wider than the project table's 200.
    ASSERT_TRUE(maker::MYSERVER::CREATE(other + "PROJEKTE.DBF",
                                        {{"P_NAME", "C", 250, 0}, {"Z_PFAD", "C", 200, 0}, {"INFO", "M", 10, 0}},
                                        "DBFCDX", &error))
        << error.toStdString();
    // 230 characters fit the source field but are 30 more than the target field holds.
    const QString longName = QString(230, QLatin1Char('n'));
    {
        maker::MYSERVER source(other + "PROJEKTE.DBF", false);
        ASSERT_TRUE(source.APPEND());
        ASSERT_TRUE(source.FIELDPUT("P_NAME", longName));
        ASSERT_TRUE(source.COMMIT());
    }
    auto table = projects::openProjectTable();
    // The duplicate callback answers true, but the project table is empty, so there is no
    // duplicate to ask about.
    const projects::ImportOutcome outcome = projects::importProjects(
        *table, other + "PROJEKTE.DBF", [](const QString &, const QString &, const QString &) { return true; },
        [](const QString &) { return false; });
    EXPECT_NE(outcome.status, projects::ImportOutcome::Status::Done);
    // The error names the project, then the field and its 200-character limit.
    EXPECT_EQ(outcome.error, "Das Projekt " + longName + " kann nicht übernommen werden.\r\nDer Text \"" + longName +
                                 "\" ist länger als die 200 Zeichen des Feldes P_NAME.");
    EXPECT_EQ(table->LASTREC(), 0u) << "no record, not even a deleted one";
}

// A project file written in another code page (DOS 437) can hold characters the project table
// (Windows-1252) cannot: such a project is refused whole with the character named, and no field
// of it reaches the table's files; none is taken over left empty.
TEST_F(ExchangeTest, AProjectWithACharacterTheTableLacksIsRefusedWhole)
{
    const QString other = folder(QStringLiteral("dos"));
    const struct
    {
        QString field;
        QString text;
        QString character;
    } cases[] = {
        {"INFO", "Eins\r\nC ≥ D", "≥"},
        {"INFO", "GRZ ≤ 0,4 für Süd", "≤"},
        {"Z_PFAD", "Plan ≥ Süd", "≥"},
    };
    auto table = projects::openProjectTable();
    // The memo file is the table path with its last three characters replaced by FPT, so
    // PROJEKTE.DBF gives PROJEKTE.FPT.
    const QString tableFile = table->FILESPEC();
    const QString memoFile = tableFile.chopped(3) + "FPT";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString error;
        // The source table is created again for each case, replacing the previous case's table.
        ASSERT_TRUE(maker::MYSERVER::CREATE(other + "PROJEKTE.DBF",
                                            {{"P_NAME", "C", 250, 0}, {"Z_PFAD", "C", 200, 0}, {"INFO", "M", 10, 0}},
                                            "DBFCDX", &error))
            << error.toStdString();
        // Marked before the record is written, so FIELDPUT encodes ≥ and ≤ in that code page.
        ASSERT_TRUE(testsupport::markAsDos437(other + "PROJEKTE.DBF"));
        {
            maker::MYSERVER source(other + "PROJEKTE.DBF", false);
            ASSERT_TRUE(source.USED()) << source.STATUS().toStdString();
            ASSERT_TRUE(source.APPEND());
            ASSERT_TRUE(source.FIELDPUT("P_NAME", "Süd"));
            ASSERT_TRUE(source.FIELDPUT(c.field, c.text)) << source.STATUS().toStdString();
            ASSERT_TRUE(source.COMMIT());
        }
        // Byte snapshots of the table and the memo, taken before the import and compared after it,
        // so any partial write would show.
        const QByteArray tableBefore = testsupport::fileBytes(tableFile);
        const QByteArray memoBefore = testsupport::fileBytes(memoFile);
        const projects::ImportOutcome outcome = projects::importProjects(
            *table, other + "PROJEKTE.DBF", [](const QString &, const QString &, const QString &) { return true; },
            [](const QString &) { return false; });
        EXPECT_NE(outcome.status, projects::ImportOutcome::Status::Done);
        // This message names the character but not the field, unlike the assistant's message for a
        // name.
        EXPECT_EQ(outcome.error, "Das Projekt Süd kann nicht übernommen werden.\r\nDas Zeichen „" + c.character +
                                     "“ lässt sich in dieser Tabelle nicht speichern (sie ist in Windows-1252 geschrieben).");
        EXPECT_EQ(table->LASTREC(), 0u);
        EXPECT_EQ(testsupport::fileBytes(tableFile), tableBefore);
        EXPECT_EQ(testsupport::fileBytes(memoFile), memoBefore);
    }
}

// A failed import of an archive tells the planner in German what failed and the cause: a
// damaged entry by name, a temporary folder the system refuses with the system's answer.
TEST_F(ExchangeTest, AFailedArchiveImportNamesTheCauseInGerman)
{
    addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    const auto before = projectRecords();
    const QString good = folder(QStringLiteral("import")) + QStringLiteral("GUT.PED");
    // A valid archive with a single entry whose content, ABCDEFGH, is easy to find in the raw
    // bytes.
    testsupport::writeRawZip(good, {{"PROJEKTE.DBF", "ABCDEFGH"}});
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    QByteArray bytes = goodFile.readAll();
    // Turning the first data byte into X keeps the headers intact but makes the checksum wrong.
    const qsizetype data = bytes.indexOf("ABCDEFGH");
    bytes[data] = 'X';
    const QString damaged = folder(QStringLiteral("import")) + QStringLiteral("DEFEKT.PED");
    QFile damagedFile(damaged);
    ASSERT_TRUE(damagedFile.open(QIODevice::WriteOnly));
    damagedFile.write(bytes);
    damagedFile.close();

    const QString temp = folder(QStringLiteral("tmp"));
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    // tempPath is read after TMPDIR is set, so the expected text names the private folder.
    const QString tempFolder = QDir::tempPath();
    const struct
    {
        const char *name;
        QString file;
        bool lockTemp;
        QString cause;
    } cases[] = {
        {"damaged entry", damaged, false,
         "Der Eintrag „PROJEKTE.DBF“ im Archiv " + damaged + " lässt sich nicht lesen. Die Prüfsumme stimmt nicht."},
        {"no temporary folder", good, true,
         "In " + tempFolder + " lässt sich kein temporärer Ordner anlegen. Die Berechtigung zum Schreiben fehlt."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The read-only lock is taken only in the lock case, and locked is destroyed at the end of
        // each pass.
        std::optional<testsupport::ReadOnlyFolder> locked;
        if (c.lockTemp) {
            locked.emplace(temp);
            // Asserts that the folder really refuses writes before the case relies on it.
            ASSERT_TRUE(locked->refuses());
        }
        platform::RecordingMessageService boxes;
        PROJEKTEXPLORER explorer(nullptr, m_shell);
        answerDialogWith(explorer, c.file);
        explorer.IMPORTPROJECTS();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes().first().text.toStdString(),
                  (QStringLiteral("Ich kann die Daten nicht importieren!\r\n") + c.cause).toStdString());
        EXPECT_EQ(projectRecords(), before);
        // Both failures leave the private temporary folder empty.
        EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
}
