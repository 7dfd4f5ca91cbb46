// New and open drawing in both personalities, and the working folder.

#include "standinfixture.h"

#include "acad/acaddrawing.h"
#include "acad/workfolder.h"

#include <QDir>
#include <QFile>

using namespace acad;
using namespace std::chrono_literals;

namespace {

// Lines expected after a new drawing. An opened drawing gets only the first two lines, without
// "(F:STANDARD) ".
const QStringList newDrawingLines{"(vl-load-all \"start.lsp\") ", "(F:NEU) ", "(F:STANDARD) "};
const QStringList openDrawingLines{"(vl-load-all \"start.lsp\") ", "(F:NEU) "};

// Creates the parent folders first, so a drawing can be placed in a folder that does not exist
// yet. The path is returned unchanged so it can be compared with the argument Open receives.
QString writeDrawing(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("drawing\n");
    return path;
}

} // namespace

class DrawingTest : public StandinTest
{
protected:
    // Reads Documents.Count on the application object directly. It is only used where the
    // personality has a document list.
    qint64 documentCount() const
    {
        return m_cad->application()->get("Documents").object()->get("Count").integer();
    }
    QString caption() const { return ACADGETPROP(AcadProperty::CAPTION).text(); }
};

// The default personality adds through Documents.Add and ends with three documents: Drawing1 plus
// two new ones. "--sdi 1" replaces the drawing through Document.New and keeps one. R14 uses
// Document.New and has no list. In every case the second new drawing is Drawing3.
TEST_F(DrawingTest, ANewDrawingIsAddedOrReplacesTheActiveOneByPersonalityAndMode)
{
    struct Case
    {
        QStringList options;
        QString object;   // what was asked to create the drawing
        QString member;
        qint64 documents;   // afterwards; 0: the personality has no document list
    };
    const Case cases[] = {
        {{}, "Documents", "Add", 3},
        {{"--sdi", "1"}, "Document", "New", 1},
        {{"--personality", "r14"}, "Document", "New", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // Ends the previous case's AutoCAD before attach starts one with this case's options.
        m_cad.reset();
        attach(c.options);
        // Each template, including an empty one, is passed unchanged as the only argument. Each
        // ACADNEW appends exactly the three new-drawing lines to the lines already sent.
        for (const QString templateFile : {"/vorlagen/plan.dwt", ""}) {
            const qsizetype linesBefore = m_cad->commandLines().size();
            ACADNEW(templateFile);
            const auto created = m_cad->calls(c.member);
            ASSERT_FALSE(created.isEmpty());
            EXPECT_EQ(created.last().value("object").toString(), c.object);
            EXPECT_EQ(argsOf(created.last()), QStringList{templateFile});
            EXPECT_EQ(m_cad->commandLines().mid(linesBefore), newDrawingLines);
        }
        if (c.documents) {
            EXPECT_EQ(documentCount(), c.documents);
        }
        EXPECT_TRUE(caption().endsWith("[Drawing3.dwg]")) << caption().toStdString();
    }
}

// StandinFail with -1 makes every Add fail. With the 300 ms limit ACADNEW gives up, returns false
// and sends no command lines.
TEST_F(DrawingTest, NoDrawingNoLines)
{
    attach();
    globals().retry.limit = 300ms;
    m_cad->application()->invoke("StandinFail", {"Add", -1});
    EXPECT_FALSE(ACADNEW());
    EXPECT_TRUE(m_cad->commandLines().isEmpty());
}

TEST_F(DrawingTest, AMissingDrawingIsCreatedAndSavedUnderItsPath)
{
    for (const QStringList &options : {QStringList{}, QStringList{"--personality", "r14"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        m_cad.reset();
        attach(options);
        QTemporaryDir project;
        // The folder exists in upper case, while the path below asks for it in lower case.
        QDir(project.path()).mkdir("ZEICHN");
        // The folder is found ignoring case; the file keeps the name asked for.
        const QString path = project.filePath("zeichn/Plan1.dwg");

        const DrawingStart start = ACADOPENDWG(path, "/vorlagen/plan.dwt");
        EXPECT_TRUE(start.created);
        EXPECT_TRUE(start.failure.isEmpty());

        EXPECT_TRUE(QFile::exists(project.filePath("ZEICHN/Plan1.dwg")));
        EXPECT_EQ(m_cad->application()->get("Visible"), Value(true));
        EXPECT_EQ(m_cad->commandLines(), newDrawingLines);
        // SaveAs gets the folder as spelled on disk and the file name as asked for. No Open is
        // made, because the drawing did not exist.
        EXPECT_EQ(argsOf(m_cad->calls("SaveAs").last()), QStringList{project.filePath("ZEICHN/Plan1.dwg")});
        EXPECT_TRUE(caption().endsWith("[Plan1.dwg]")) << caption().toStdString();
        EXPECT_TRUE(m_cad->calls("Open").isEmpty());
    }
}

// A save AutoCAD refuses is not repeated (before, it was asked again without pause for the
// whole limit), and the reason names the missing folder.
TEST_F(DrawingTest, ARefusedSaveEndsAtOnceAndSaysWhy)
{
    attach();
    globals().retry.limit = 20s;
    QTemporaryDir project;
    const QString path = project.filePath("ZEICHN/Plan1.dwg");   // no ZEICHN folder
    const DrawingStart start = ACADOPENDWG(path, "");
    EXPECT_FALSE(start.created);
    // The failure text puts the path and the missing folder on lines of their own, joined with
    // CRLF.
    EXPECT_EQ(start.failure, "Ich konnte die Zeichnung\r\n" + path + "\r\nnicht erstellen.\r\nDas Verzeichnis " +
                                 project.filePath("ZEICHN") + " existiert nicht.");
    // Exactly one SaveAs, although a 20 s limit would have allowed many.
    EXPECT_EQ(m_cad->calls("SaveAs").size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

// A busy AutoCAD is still waited for: the save is repeated until AutoCAD takes it.
TEST_F(DrawingTest, ABusyAutoCadIsWaitedForUntilItSaves)
{
    attach();
    globals().retry.limit = 20s;
    QTemporaryDir project;
    QDir(project.path()).mkdir("ZEICHN");
    const QString path = project.filePath("ZEICHN/Plan1.dwg");
    m_cad->application()->invoke("StandinBusy", {1});
    const DrawingStart start = ACADOPENDWG(path, "");
    EXPECT_TRUE(start.created);
    EXPECT_TRUE(start.failure.isEmpty()) << start.failure.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    // At least one save was rejected while AutoCAD was busy, and the drawing was still created.
    EXPECT_GT(m_cad->application()->get("StandinRejectedCalls").integer(), 0);
}

TEST_F(DrawingTest, AnExistingDrawingIsOpened)
{
    for (const QStringList &options : {QStringList{}, QStringList{"--personality", "r14"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        m_cad.reset();
        attach(options);
        QTemporaryDir project;
        const QString path = writeDrawing(project.filePath("ZEICHN/PLAN1.DWG"));

        // created false means the drawing was opened, not made. Open gets the on-disk spelling
        // PLAN1.DWG although plan1.dwg was asked for, and the template is not used.
        EXPECT_FALSE(ACADOPENDWG(project.filePath("ZEICHN/plan1.dwg"), "/vorlagen/plan.dwt").created);

        ASSERT_EQ(m_cad->calls("Open").size(), 1);
        EXPECT_EQ(argsOf(m_cad->calls("Open")[0]), QStringList{path});
        EXPECT_EQ(m_cad->commandLines(), openDrawingLines);
        EXPECT_EQ(m_cad->application()->get("Visible"), Value(true));
        EXPECT_TRUE(caption().endsWith("[PLAN1.DWG]")) << caption().toStdString();
    }
}

TEST_F(DrawingTest, ADrawingOpenUnderItsFullPathIsActivatedAndOneOfTheSameNameElsewhereOpened)
{
    attach();
    QTemporaryDir project;
    const QString first = writeDrawing(project.filePath("P1/ZEICHN/PLAN1.DWG"));
    const QString second = writeDrawing(project.filePath("P2/ZEICHN/PLAN1.DWG"));
    EXPECT_FALSE(ACADOPENDWG(first, "").created);
    // Two documents: Drawing1 and the first PLAN1.DWG.
    ASSERT_EQ(documentCount(), 2);

    // Same name, other folder: another drawing.
    EXPECT_FALSE(ACADOPENDWG(second, "").created);
    EXPECT_EQ(m_cad->calls("Open").size(), 2);
    EXPECT_EQ(documentCount(), 3);
    EXPECT_EQ(m_cad->application()->get("ActiveDocument").object()->get("FullName"), Value(second));

    // The first again, asked for by another spelling: activated, not opened a second time.
    EXPECT_FALSE(ACADOPENDWG(project.filePath("P1/zeichn/./Plan1.dwg"), "").created);
    EXPECT_EQ(m_cad->calls("Open").size(), 2);
    EXPECT_EQ(documentCount(), 3);
    EXPECT_EQ(m_cad->application()->get("ActiveDocument").object()->get("FullName"), Value(first));
    // All three ACADOPENDWG calls send the open lines, including the one that only activated a
    // drawing that was already open.
    EXPECT_EQ(m_cad->commandLines(), openDrawingLines + openDrawingLines + openDrawingLines);
}

// The start folder is given with a trailing slash but reported without one. CHANGEWORKDIR trims
// spaces and finds folders ignoring case. A missing folder, a blank one and a ".." path to a
// missing folder each fail and keep the current work folder. The process folder never changes.
TEST(WorkFolder, ChangesTheWorkingFolderWithoutTouchingTheProcesssFolder)
{
    // The globals are reset before and after, because the work folder is kept in them.
    globals() = AcadGlobals{};
    QTemporaryDir root;
    QDir(root.path()).mkpath("Projekte/P1/ZEICHN");
    QDir(root.path()).mkpath("DBK");
    globals().environment.startFolder = root.filePath("DBK") + "/";
    const QString processFolder = QDir::currentPath();

    EXPECT_EQ(currentWorkFolder(), root.filePath("DBK"));
    EXPECT_TRUE(CHANGEWORKDIR("  " + root.filePath("projekte/P1/zeichn/") + "  "));
    EXPECT_EQ(currentWorkFolder(), root.filePath("Projekte/P1/ZEICHN"));

    for (const QString &missing : {root.filePath("Projekte/P2"), QString("   "), root.filePath("DBK/../fehlt")})
        EXPECT_FALSE(CHANGEWORKDIR(missing)) << missing.toStdString();
    EXPECT_EQ(currentWorkFolder(), root.filePath("Projekte/P1/ZEICHN"));

    EXPECT_TRUE(RESTOREWORKPATH());
    EXPECT_EQ(currentWorkFolder(), root.filePath("DBK"));
    EXPECT_EQ(QDir::currentPath(), processFolder);
    globals() = AcadGlobals{};
}
