#include "core/openprojects.h"
#include "core/projectkey.h"
#include "testshell.h"

#include "platform/automation/error.h"

#include <gtest/gtest.h>

using namespace core;
using platform::automation::AutomationError;
using platform::automation::Value;
using testsupport::TestShell;

TEST(ProjectKey, SpellsOutUmlautsReplacesBlanksAndUpperCases)
{
    const struct
    {
        const char *name;
        const char *key;
    } cases[] = {
        {"Neubaugebiet Süd", "NEUBAUGEBIET_SUED"},
        {"Grünfläche Ost", "GRUENFLAECHE_OST"},
        {"Straße  Öde", "STRASSE__OEDE"},          // ß spelled out before upper case; each blank counts
        {"BEBAUUNGSPLAN NORD", "BEBAUUNGSPLAN_NORD"},
        {"GRÜNFLÄCHE OST", "GRUENFLAECHE_OST"},    // the stored upper-case name gives the caption's key
        {"café é", "CAFé_é"},                       // other accented letters keep their case, as UPPER does
        {"Plan ∑ 1", "PLAN_∑_1"},                   // outside Windows-1252: kept
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(projectKey(QString::fromUtf8(c.name)), QString::fromUtf8(c.key)) << c.name;
    EXPECT_EQ(UMLAUTSTOASCII(QStringLiteral("ÄÖÜäöüß")), QStringLiteral("AeOeUeaeoeuess"));
}

TEST(OpenProjects, ActiveDocumentIsTheWindowOfTheNameWrittenLast)
{
    TestShell shell;
    OpenProjects &projects = shell.openProjects();
    EXPECT_EQ(projects.ACTIVEDOCUMENT(), nullptr);
    EXPECT_EQ(projects.count(), 0);

    QObject *nord = testsupport::openTestProject(shell, "Bebauungsplan Nord");
    EXPECT_EQ(projects.activeDocumentName(), "BEBAUUNGSPLAN NORD");
    ASSERT_NE(projects.item("BEBAUUNGSPLAN_NORD"), nullptr);
    EXPECT_EQ(projects.ACTIVEDOCUMENT()->window(), nord);

    QObject *ost = testsupport::openTestProject(shell, QString::fromUtf8("Grünfläche Ost"));
    EXPECT_EQ(projects.ACTIVEDOCUMENT()->window(), ost);
    projects.setActiveDocumentName("bebauungsplan nord");
    EXPECT_EQ(projects.ACTIVEDOCUMENT()->window(), nord);
    EXPECT_EQ(projects.count(), 2);

    // A key taken by a live window stays with it.
    QObject twin;
    projects.REGISTERPROJECT("Bebauungsplan  Nord", std::make_shared<testsupport::TestProjectFace>(&twin));
    projects.REGISTERPROJECT("Bebauungsplan Nord", std::make_shared<testsupport::TestProjectFace>(&twin));
    EXPECT_EQ(projects.item("BEBAUUNGSPLAN_NORD")->window(), nord);
    EXPECT_EQ(projects.count(), 3);
    projects.UNREGISTERPROJECT(&twin);

    // Closing any window clears the name, though another stays open.
    testsupport::closeTestProject(shell, ost, true);
    EXPECT_EQ(projects.activeDocumentName(), "");
    EXPECT_EQ(projects.ACTIVEDOCUMENT(), nullptr);
    EXPECT_EQ(projects.count(), 1);
    testsupport::closeTestProject(shell, nord, true);
    EXPECT_EQ(projects.count(), 0);
}

TEST(OpenProjects, WindowsLeaveByIdentityAndClosedWindowsAreNeverHandedOut)
{
    TestShell shell;
    OpenProjects &projects = shell.openProjects();
    QObject *plan = testsupport::openTestProject(shell, "Plan A");
    plan->setObjectName("Plan B");   // the caption changed after registering
    projects.UNREGISTERPROJECT(plan);
    EXPECT_EQ(projects.count(), 0);

    plan->setObjectName("Plan A");
    projects.REGISTERPROJECT("Plan A", std::make_shared<testsupport::TestProjectFace>(plan));
    const auto held = projects.ACTIVEDOCUMENT();   // a client holds the window
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->get("caption"), Value("Plan A"));
    testsupport::closeTestProject(shell, plan, false);   // gone without deregistering
    EXPECT_EQ(projects.activeDocumentName(), "PLAN A");
    EXPECT_EQ(projects.ACTIVEDOCUMENT(), nullptr);
    EXPECT_EQ(projects.count(), 0);
    EXPECT_THROW(held->get("CAPTION"), AutomationError);

    // A new window may take the key of one that is gone.
    QObject *again = testsupport::openTestProject(shell, "Plan A");
    EXPECT_EQ(projects.ACTIVEDOCUMENT()->window(), again);
}
