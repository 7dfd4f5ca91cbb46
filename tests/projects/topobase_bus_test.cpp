// The Topobase and prototype-drawing requests of a project window, with the CAD stand-in.

#include "projectfixture.h"

#include "acad/acadglobals.h"
#include "maker/globalstore.h"
#include "platform/recordingmessageservice.h"
#include "projects/projectdocument.h"
#include "projects/projectface.h"
#include "support/cadstandin.h"

#include <gtest/gtest.h>

using platform::MessageResult;
using platform::automation::Object;
using platform::automation::Value;

namespace {

// Drives the project window's automation face through the prototype-drawing and bridge requests,
// calling each by name through ProjectFace::invoke. SetUp adds project 1000, sets the CDBKPATH and
// CGFKPATH globals, and builds a ProjectDocument and a ProjectFace parented to m_window. The
// face's password callback counts each call in m_asked and returns m_password.
// attachWithTwoGfkDrawings must run before a prototype request, so that the GFK folder holds two
// drawings and the CAD program has an open document. Tests check the command lines and calls the
// CadStandin logged and the boxes m_messages recorded.
class TopobaseRequests : public ProjectTableTest
{
protected:
    void SetUp() override
    {
        ProjectTableTest::SetUp();
        testsupport::ensureCoreApplication();
        testsupport::usePrivateSessionBus();
        acad::globals() = acad::AcadGlobals{};
        addProject(1000, "Neubaugebiet Süd");
        maker::SetGlobal("CDBKPATH", dbk());
        maker::SetGlobal("CGFKPATH", m_install.folder("GFK") + "/");
        m_document = new projects::ProjectDocument("NEUBAUGEBIET SÜD", {}, &m_window);
        m_face = std::make_shared<projects::ProjectFace>(&m_window, m_document, [this] {
            ++m_asked;
            return m_password;
        });
    }
    void TearDown() override
    {
        acad::globals() = acad::AcadGlobals{};
        maker::AxitGlobal();
        ProjectTableTest::TearDown();
    }

    // Two drawings in the GFK folder, and a drawing active in the CAD program.
    void attachWithTwoGfkDrawings(testsupport::CadStandin &cad)
    {
        m_install.writeFile("GFK/Baum.dwg", "AC1015");
        m_install.writeFile("GFK/Strasse.dwg", "AC1015");
        acad::globals().goAcad = cad.application();
        // Opening proto.dwg gives the request an active drawing to insert into and save.
        cad.application()->get("Documents").object()->invoke("Open", {m_install.writeFile("USR/proto.dwg", "AC1015")});
    }

    platform::RecordingMessageService m_messages;
    QObject m_window;
    projects::ProjectDocument *m_document = nullptr;
    std::shared_ptr<projects::ProjectFace> m_face;
    QString m_password;
    int m_asked = 0;
};

TEST_F(TopobaseRequests, ThePrototypeRequestInsertsTheGfkDrawingsIntoTheActiveDrawing)
{
    testsupport::CadStandin cad;
    attachWithTwoGfkDrawings(cad);
    m_messages.script({MessageResult::Ok});

    EXPECT_EQ(m_face->invoke("CreateTBPrototyp", {}), Value(false));
    // Each GFK drawing is inserted at the origin through one _insert command line, and only after
    // both comes the single Save.
    EXPECT_EQ(cad.commandLines(),
              (QStringList{"(Command \"_insert\" \"Baum.dwg\" \"0,0,0\" 1 1 0 \"\" \"\" \"\" \"\" \"\" \"\") ",
                           "(Command \"_insert\" \"Strasse.dwg\" \"0,0,0\" 1 1 0 \"\" \"\" \"\" \"\" \"\" \"\") "}));
    EXPECT_EQ(cad.calls("Save").size(), 1);
}

TEST_F(TopobaseRequests, AFailedInsertNamesItsDrawingAndStopsBeforeTheSave)
{
    testsupport::CadStandin cad;
    attachWithTwoGfkDrawings(cad);
    // Tells the CadStandin to fail SendCommand; after the first insert fails, no further
    // SendCommand is logged and Save is skipped.
    cad.application()->invoke("StandinFail", {"SendCommand", qint64(1)});
    m_messages.script({MessageResult::Ok});

    EXPECT_EQ(m_face->invoke("CreateTBPrototyp", {}), Value(false));
    EXPECT_EQ(cad.calls("SendCommand").size(), 1);
    EXPECT_TRUE(cad.calls("Save").isEmpty());
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes()[1].caption, "TB-Brelvane Prototyp-Zeichnung erstellen");
    EXPECT_EQ(m_messages.boxes()[1].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(m_messages.boxes()[1].text,
              "Ich konnte die Zeichnung " + m_install.folder("GFK") + "/Baum.dwg nicht als Block einfügen!\r\n"
              "Die folgenden Zeichnungen sind nicht eingefügt, die aktuelle Zeichnung ist nicht gespeichert.");
}

TEST_F(TopobaseRequests, TopobaseRequestsAnswerTheWindowAndSayTheBridgeIsMissing)
{
    // A blank password ends Write2TB without any box, so it reaches no missing-bridge message.
    m_password = "   ";
    EXPECT_EQ(m_face->invoke("Write2TB", {}).object(), std::shared_ptr<Object>(m_face));
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    m_password = "geheim";
    EXPECT_EQ(m_face->invoke("Write2TB", {}).object(), std::shared_ptr<Object>(m_face));
    EXPECT_EQ(m_face->invoke("TBDWT", {}).object(), std::shared_ptr<Object>(m_face));
    // Two password calls, one for each Write2TB; TBDWT asks for none.
    EXPECT_EQ(m_asked, 2);
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes()[0].text, "Die Topobase-Anbindung ist nicht installiert!");
}

} // namespace
