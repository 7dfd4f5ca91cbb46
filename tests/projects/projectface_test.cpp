/*
 * Tests the automation face of a project window. Requests are reached by name in any case and
 * answer with typed values. Properties read the project's record and window. Wrongly typed
 * arguments are refused before a request runs or logs. A face whose window is gone throws on every
 * call. The fixture builds the document under a plain QObject standing as the window, and the face
 * is made from that window and that document.
 */
#include "projectfixture.h"

#include "platform/automation/error.h"
#include "platform/recordingmessageservice.h"
#include "projects/projectdocument.h"
#include "projects/projectface.h"

using namespace projects;
using platform::automation::AutomationError;
using platform::automation::Object;
using platform::automation::Value;

namespace {

// The document is looked up by the upper-case spelling of the stored name, so the lookup ignores
// case; the log hook collects the lines each request writes.
class ProjectFaceTest : public ProjectTableTest
{
protected:
    void SetUp() override
    {
        ProjectTableTest::SetUp();
        addProject(1000, "Neubaugebiet Süd");
        m_window.setProperty("windowTitle", "Neubaugebiet Süd");
        ProjectRequests::Hooks hooks;
        hooks.log = [this](const QString &l) { m_log << l; };
        m_document = new ProjectDocument("NEUBAUGEBIET SÜD", hooks, &m_window);
        // m_face is declared after m_window, so it is destroyed before the window it refers to.
        m_face = std::make_shared<ProjectFace>(&m_window, m_document);
    }

    platform::RecordingMessageService m_messages;
    QStringList m_log;
    QObject m_window;
    ProjectDocument *m_document = nullptr;
    std::shared_ptr<ProjectFace> m_face;
};

} // namespace

TEST_F(ProjectFaceTest, RequestsAnswerWithTheirTypes)
{
    // The answer "1" comes back as text, while NumDB and GetLfdNum answer integers.
    EXPECT_EQ(m_face->invoke("CreateDB", {"Plan", "2", "FL"}), Value("1"));
    EXPECT_EQ(m_face->invoke("writedb", {"WA1", "Wohngebiet", 120.5, "1F"}), Value("1"));
    // WriteDB takes four to nine arguments; the area may arrive as a double or as numeric text
    // such as "40".
    EXPECT_EQ(m_face->invoke("WriteDB", {"B2", "Baugebiet", "40", "2A", "Reihenhaus", qint64(3), Value(), 1, 2}),
              Value("1"));
    EXPECT_EQ(m_face->invoke("NumDB", {}), Value(2));
    EXPECT_EQ(m_face->invoke("GoTopDB", {}), Value("1"));
    EXPECT_EQ(m_face->invoke("FieldGetDB", {"TYPUS"}), Value("Reihenhaus"));
    EXPECT_EQ(m_face->invoke("FieldGetDB", {"WERT1"}), Value("0"));   // passed empty: taken, no designation table
    EXPECT_EQ(m_face->invoke("FieldGetDB", {"WERT2"}), Value("1"));
    EXPECT_EQ(m_face->invoke("FieldGetDB", {"NOFIELD"}), Value());
    // Requests with no answer of their own return the face itself.
    EXPECT_EQ(m_face->invoke("SkipDB", {}).object(), std::shared_ptr<Object>(m_face));
    EXPECT_EQ(m_face->invoke("GetHandle", {}), Value("1F"));
    EXPECT_EQ(m_face->invoke("GetLfdNum", {}), Value(2));
    EXPECT_EQ(m_face->invoke("NextCodeDB", {}), Value(""));
    EXPECT_EQ(m_face->invoke("ShowFlBil", {"Plan"}), Value(0));
    EXPECT_EQ(m_face->invoke("HideFlBil", {}).object(), std::shared_ptr<Object>(m_face));
    EXPECT_EQ(m_face->invoke("RefreshFlBil", {}).object(), std::shared_ptr<Object>(m_face));
    EXPECT_EQ(m_face->invoke("CloseDB", {}), Value("1"));
    // Of the seventeen calls above, eleven write a line.
    EXPECT_EQ(m_log.size(), 11);   // FieldGetDB, HideFlBil and RefreshFlBil write none
}

TEST_F(ProjectFaceTest, PropertiesOfTheRecordAndTheWindow)
{
    // Property names ignore case; the folder properties return the stored field, written by the
    // fixture with a trailing slash.
    EXPECT_EQ(m_face->get("s_pfad"), Value(projectFolder(1000, "S")));
    EXPECT_EQ(m_face->get("K_PFAD"), Value(projectFolder(1000, "K")));
    EXPECT_EQ(m_face->get("TESTSTRING"), Value("Ich bin das Projekt Neubaugebiet Süd"));
    m_face->set("CZEICHNUNG", "Plan 7");
    EXPECT_EQ(m_face->get("CZEICHNUNG"), Value("Plan 7"));
    // LPROTOTYP sets the document member of that name, while LDWGSTART sets drawingStart and can
    // only be written.
    m_face->set("LPROTOTYP", true);
    EXPECT_TRUE(m_document->LPROTOTYP);
    m_face->set("LDWGSTART", true);
    EXPECT_TRUE(m_document->drawingStart);
    EXPECT_THROW(m_face->get("LDWGSTART"), AutomationError);
}

TEST_F(ProjectFaceTest, ArgumentsOfTheWrongTypeAreRefusedBeforeTheRequestRuns)
{
    // Transport stands for a call that went through; no case expects it.
    const auto kindOf = [&](const QString &member, const platform::automation::Arguments &args) {
        try {
            m_face->invoke(member, args);
        } catch (const AutomationError &e) {
            return e.kind();
        }
        return AutomationError::Kind::Transport;   // nothing thrown
    };
    // The drawing kind must be text, so the integer 2 is refused. Three arguments to WriteDB is a
    // count error, reported apart from a type error.
    EXPECT_EQ(kindOf("CreateDB", {"Plan", 2, "FL"}), AutomationError::Kind::BadArgument);
    EXPECT_EQ(kindOf("WriteDB", {"A", "B", "viel", "1"}), AutomationError::Kind::BadArgument);
    EXPECT_EQ(kindOf("WriteDB", {"A", "B", 1}), AutomationError::Kind::BadArgumentCount);
    // No refused call left a log line.
    EXPECT_TRUE(m_log.isEmpty());
}

TEST_F(ProjectFaceTest, AClosedWindowAnswersAnError)
{
    auto *window = new QObject;
    auto face = std::make_shared<ProjectFace>(window, new ProjectDocument("Neubaugebiet Süd", {}, window));
    EXPECT_EQ(face->get("Z_PFAD"), Value(projectFolder(1000, "Z")));
    // Once the window is deleted the face is dead: property reads and invokes throw, even for
    // requests that would answer with the face itself.
    delete window;
    EXPECT_FALSE(face->isAlive());
    EXPECT_THROW(face->get("Z_PFAD"), AutomationError);
    EXPECT_THROW(face->invoke("HideFlBil", {}), AutomationError);
}

TEST_F(ProjectFaceTest, AProjectNotInTheTableStandsOnNoRecord)
{
    // The upper-case prefix of the stored name matches no record, so the name and folders of this
    // document read empty.
    ProjectDocument missing("NEUBAUGEBIET", {});
    EXPECT_FALSE(missing.found());
    EXPECT_EQ(missing.projectName(), "");
    EXPECT_EQ(missing.folder("S_PFAD"), "");
    EXPECT_TRUE(m_document->found());
    EXPECT_EQ(m_document->projectName(), "Neubaugebiet Süd");
}
