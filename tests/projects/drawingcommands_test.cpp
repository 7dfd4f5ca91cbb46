// Opening, creating, importing and attaching drawings against tools/cad-standin.

#include "acad/standinfixture.h"

#include "projects/drawingcommands.h"

#include "acad/acadsendcommand.h"
#include "maker/registry.h"
#include "platform/dwgpreview.h"

#include <QDir>
#include <QJsonArray>

#include <functional>
#include <QFile>

using namespace projects;
using namespace std::chrono_literals;
using platform::MessageResult;

namespace {

// Lines sent when an existing drawing is opened; a new drawing gets the extra F:STANDARD line as
// well.
const QStringList startLines{"(vl-load-all \"start.lsp\") ", "(F:NEU) "};
const QStringList newLines{"(vl-load-all \"start.lsp\") ", "(F:NEU) ", "(F:STANDARD) "};

class DrawingCommandsTest : public StandinTest
{
protected:
    // Each test starts with an empty drawing folder P1/ZEICHN below the installation root, where
    // write puts its files and returns their full paths.
    void SetUp() override
    {
        StandinTest::SetUp();
        m_folder = m_installation.root() + QStringLiteral("/P1/ZEICHN");
        QDir().mkpath(m_folder);
    }

    QString write(const QString &name, const QByteArray &bytes = "drawing\n") const
    {
        return m_installation.writeFile(QStringLiteral("P1/ZEICHN/") + name, bytes);
    }

    QString m_folder;
};

} // namespace

TEST_F(DrawingCommandsTest, OpeningAnExistingDrawing)
{
    attach();
    const QString plan = write("PLAN1.DWG");
    // An existing drawing is opened as it is: one Open call with its path, then br, and no save.
    EXPECT_TRUE(openDrawing(plan, nullptr));
    const auto opened = m_cad->calls("Open");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(argsOf(opened[0]), QStringList{plan});
    EXPECT_EQ(m_cad->commandLines(), startLines + QStringList{"br "});
    EXPECT_TRUE(m_cad->calls("SaveAs").isEmpty());
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(DrawingCommandsTest, ImportingADxfSavesItAsTheDrawingOfTheSameName)
{
    attach();
    // The name holds quotes, which the dxfin line must escape with backslashes inside its Lisp
    // string.
    const QString dxf = write("Lage \"alt\".dxf", "0\nSECTION\n");
    EXPECT_TRUE(openDrawing(dxf, nullptr));
    // The drawing takes the DXF's base name with an upper-case DWG extension, in the same folder.
    const QString drawing = m_folder + QStringLiteral("/Lage \"alt\".DWG");
    const QStringList expected = newLines + QStringList{"(command \"_dxfin\" \"" + QString(dxf).replace("\"", "\\\"") + "\") ",
                                                        "(command \"_zoom\" \"_e\") ", "global ", "br "};
    EXPECT_EQ(m_cad->commandLines(), expected);
    const auto saved = m_cad->calls("SaveAs");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(argsOf(saved[0]), QStringList{drawing});
    // Saved with a preview picture, as the CAD program saves drawings.
    const platform::DwgPreview preview = platform::readDwgPreview(drawing);
    EXPECT_EQ(preview.status, platform::DwgPreviewStatus::Image) << preview.reason.toStdString();
    // The DXF itself is kept.
    EXPECT_TRUE(QFile::exists(dxf));
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(DrawingCommandsTest, ImportingADxfAsksBeforeItReplacesAnExistingDrawing)
{
    attach();
    const QString dxf = write("X.DXF", "0\nSECTION\n");
    // x.dwg differs from X.DXF's base name only in case, yet counts as the same drawing; the 24 in
    // the message is its size, the length of its text.
    const QString drawing = write("x.dwg", "the drawing of yesterday");
    // The planner answers No the first time and Yes the second.
    m_messages.script({MessageResult::No, MessageResult::Yes});

    // Declining still returns true but saves nothing, so the old drawing keeps its content.
    EXPECT_TRUE(openDrawing(dxf, nullptr));
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, QStringLiteral("Datei überschreiben?"));
    EXPECT_TRUE(m_messages.boxes()[0].text.contains(QStringLiteral("x.dwg, 24 Bytes")));
    EXPECT_TRUE(m_cad->calls("SaveAs").isEmpty());
    QFile kept(drawing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the drawing of yesterday");

    EXPECT_TRUE(openDrawing(dxf, nullptr));
    const auto saved = m_cad->calls("SaveAs");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(argsOf(saved[0]), QStringList{drawing});   // the existing file, found ignoring case
}

TEST_F(DrawingCommandsTest, AFailedSaveOfTheImportIsReported)
{
    attach();
    const QString dxf = write("X.DXF");
    // Makes the CAD program's SaveAs fail, so the imported drawing cannot be saved.
    m_cad->application()->invoke("StandinFail", {"SaveAs", -1});
    EXPECT_FALSE(openDrawing(dxf, nullptr));
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, QStringLiteral("Zeichnung bearbeiten!"));
    EXPECT_TRUE(m_messages.boxes()[0].text.startsWith(
        QStringLiteral("Beim Start der Zeichnung ist ein Fehler aufgetreten.\r\n(")));
    EXPECT_TRUE(m_messages.boxes()[0].text.endsWith(QStringLiteral("versuchen Sie den Start der Zeichnung erneut!")));
    // Without a saved drawing, br is never sent.
    EXPECT_FALSE(m_cad->commandLines().contains("br "));
}

// Without a new drawing nothing of the import goes into the drawing AutoCAD shows.
TEST_F(DrawingCommandsTest, ADxfImportWithoutANewDrawingSendsNothing)
{
    attach();
    // Add fails on every try, so a short retry limit keeps the wait for a new drawing brief.
    acad::globals().retry.limit = 300ms;
    const QString dxf = write("X.DXF");
    m_cad->application()->invoke("StandinFail", {"Add", -1});
    EXPECT_FALSE(openDrawing(dxf, nullptr));
    // No command line at all, not even the start lines, reaches the drawing the CAD program shows.
    EXPECT_TRUE(m_cad->commandLines().isEmpty()) << m_cad->commandLines().join('|').toStdString();
    EXPECT_TRUE(m_cad->calls("SaveAs").isEmpty());
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_TRUE(m_messages.boxes()[0].text.contains("AutoCAD hat keine neue Zeichnung angelegt"));
}

TEST_F(DrawingCommandsTest, ARasterFileGoesToTheRasterAddOn)
{
    attach();
    const QString raster = write("Luftbild.tcd");
    EXPECT_TRUE(openDrawing(raster, nullptr));
    EXPECT_EQ(m_cad->commandLines(), QStringList({"(command \"ropenex&" + raster + "\") ", "br "}));
}

TEST_F(DrawingCommandsTest, CreatingADrawingFromAPrototype)
{
    attach();
    const QString prototype = m_installation.writeFile("SYS/plan.dwt", "template");
    // newDrawingFile trims the blanks and appends .DWG.
    const QString file = newDrawingFile(m_folder, QStringLiteral(" Plan2 "));
    EXPECT_EQ(file, m_folder + QStringLiteral("/Plan2.DWG"));

    EXPECT_TRUE(createDrawing(file, prototype, nullptr));
    const auto added = m_cad->calls("Add");
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(argsOf(added[0]), QStringList{prototype});
    EXPECT_EQ(argsOf(m_cad->calls("SaveAs").value(0)), QStringList{file});
    // For a new drawing br comes before global, the reverse of the DXF import.
    const QStringList expected = newLines + QStringList{"br ", "global "};
    EXPECT_EQ(m_cad->commandLines(), expected);
    EXPECT_TRUE(QFile::exists(file));

    // The same name again opens the drawing: no "global ".
    const qsizetype before = m_cad->commandLines().size();
    // createDrawing returns false when the file exists and opens the drawing instead.
    EXPECT_FALSE(createDrawing(file, prototype, nullptr));
    EXPECT_EQ(m_cad->commandLines().mid(before), startLines + QStringList{"br "});
}

// A drawing folder that is missing: AutoCAD refuses the save once, the planner is told why,
// and neither "br " nor "global " goes into whatever drawing AutoCAD shows.
TEST_F(DrawingCommandsTest, ANewDrawingAutoCadCannotSaveIsReportedAndNothingIsSent)
{
    attach();
    // Even with a long retry limit SaveAs is called only once, so a refused save is not tried
    // again.
    acad::globals().retry.limit = 20s;
    const QString file = newDrawingFile(m_installation.root() + QStringLiteral("/P2/ZEICHN"), QStringLiteral("Plan2"));
    EXPECT_FALSE(createDrawing(file, QString(), nullptr));
    EXPECT_EQ(m_cad->calls("SaveAs").size(), 1);
    // Only the lines that made the new drawing were sent.
    EXPECT_EQ(m_cad->commandLines(), newLines);
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, QStringLiteral("Zeichnung bearbeiten!"));
    EXPECT_EQ(m_messages.boxes()[0].text, QStringLiteral("Ich konnte die Zeichnung\r\n") + file +
                                              QStringLiteral("\r\nnicht erstellen.\r\nDas Verzeichnis ") +
                                              m_installation.root() + QStringLiteral("/P2/ZEICHN existiert nicht."));
}

TEST(NewDrawingFile, DwgIsAppendedUnlessTheNameEndsSo)
{
    const struct
    {
        const char *entered;
        const char *file;
    } cases[] = {{"Plan2", "/p/Plan2.DWG"}, {"Plan2.dwg", "/p/Plan2.dwg"}, {"Plan2.dwg.bak", "/p/Plan2.dwg.bak.DWG"}};
    for (const auto &c : cases)
        EXPECT_EQ(newDrawingFile("/p", QString::fromLatin1(c.entered)), QString::fromLatin1(c.file));
    // Without a folder there is no file.
    EXPECT_TRUE(newDrawingFile(QString(), "Plan2").isEmpty());
    // A name of blanks gives no file (before, a hidden ".DWG").
    EXPECT_TRUE(newDrawingFile("/p", "   ").isEmpty());
    // A name of only a blank and the extension would give a hidden .dwg file, so it gives none.
    EXPECT_TRUE(newDrawingFile("/p", " .dwg").isEmpty());
    EXPECT_TRUE(newDrawingFile("/p", "../Plan2").isEmpty());   // never a file outside the folder
}

TEST_F(DrawingCommandsTest, AttachingQuotesThePathForLisp)
{
    attach();
    const QString file = write("Plan \"1\".DWG");
    // The path goes into the Lisp call through lispString, which escapes each quote with a
    // backslash.
    attachDrawing(file);
    EXPECT_EQ(m_cad->commandLines(),
              QStringList({"(BR_MapAttach " + acad::lispString(file) + ") ", "(command \"_mapwspace\" \"_on\") "}));
    EXPECT_TRUE(acad::lispString(file).contains("\\\"1\\\""));
}

TEST_F(DrawingCommandsTest, HostileFileNamesStayInsideTheirLispStrings)
{
    attach();
    // The name holds quotes, parentheses, a backslash and a newline, so any line that let it end
    // its string would carry further Lisp expressions.
    const QString hostile = "x\") (command \"shell\" \"touch PWN\") (princ \"\\\n(\"y";
    const QString raster = write(hostile + ".tcd");
    const QString dxf = write(hostile + ".dxf", "0\nSECTION\n");
    const QString drawing = write(hostile + ".DWG");
    // The DXF import asks about the DWG of the same name written above, so Yes is scripted for it.
    const struct
    {
        std::function<void()> run;
        QString literal;   // the string the line must carry whole
    } builders[] = {
        {[&] { openDrawing(raster, nullptr); }, "ropenex&" + raster},
        {[&] { m_messages.script({MessageResult::Yes}); openDrawing(dxf, nullptr); }, dxf},
        {[&] { attachDrawing(drawing); }, drawing},
    };
    for (const auto &builder : builders) {
        const qsizetype before = m_cad->calls("SendCommand").size();
        builder.run();
        // Only the SendCommand calls this builder made are checked.
        const QList<QJsonObject> sent = m_cad->calls("SendCommand").mid(before);
        bool carried = false;
        for (const QJsonObject &entry : sent) {
            const QJsonArray inputs = entry.value("inputs").toArray();
            // Each call carries a single input, so the name cannot have split the line into
            // several commands.
            EXPECT_EQ(inputs.size(), 1) << argsOf(entry).value(0).toStdString();
            for (const QJsonValue &input : inputs)
                carried = carried || input.toObject().value("strings").toArray().contains(builder.literal);
        }
        // The whole literal must arrive as one string of some input, showing that the name stayed
        // inside it.
        EXPECT_TRUE(carried) << builder.literal.toStdString();
    }
}

TEST_F(DrawingCommandsTest, TheRasterAddOnIsLoadedWhenTheSettingsAskForIt)
{
    const QString extras = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras");
    // No add-on is loaded while the settings say nothing.
    EXPECT_TRUE(rasterModule().isEmpty());
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, "Zusatz-Rasterladen", qint32(1));
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, "Zusatz-CADRaster", "C:\\TESSEL\\CADRAS.ARX");
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, "Zusatz-CADOverlay", "/opt/overlay.arx");
    // The load flag and both module paths are not enough; the chosen program's name picks one
    // path.
    EXPECT_TRUE(rasterModule().isEmpty());   // neither add-on named
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, "Zusatz-Rasterprogramm", "Tessel CAD-Raster");
    // Each backslash of the stored path comes back doubled.
    EXPECT_EQ(rasterModule(), QStringLiteral("C:\\\\TESSEL\\\\CADRAS.ARX"));
    // Changing the program's name switches to the other module path.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, "Zusatz-Rasterprogramm", "Autodesk Overlay");
    EXPECT_EQ(rasterModule(), QStringLiteral("/opt/overlay.arx"));

    attach();
    const QString plan = write("PLAN1.DWG");
    openDrawing(plan, nullptr);
    // Opening a drawing loads the chosen module, with the path as stored.
    EXPECT_EQ(argsOf(m_cad->calls("LoadARX").value(0)), QStringList{"/opt/overlay.arx"});
}
