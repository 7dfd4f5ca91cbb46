/*
 * Tests for the recent-projects list: how a newly opened name is put in front of the list, how the
 * list is read from and written to the settings store, and the status-bar text that counts open
 * projects.
 */
#include "projects/recentprojects.h"
#include "support/tempinstallation.h"

#include "maker/registry.h"

#include <gtest/gtest.h>

using namespace projects;

TEST(RecentProjects, TheOpenedNameComesFirstAndTheOthersMoveDown)
{
    struct Case
    {
        const char *what;
        QStringList before;
        QString name;
        QStringList after;
    };
    // A worked case: in "further down", C is taken from third place and put first, A and B each
    // move one down, and the blanks stay. Names are compared case-sensitively and as whole names,
    // so "a" and "Haus" stay beside "A" and "Hausbau". An empty name changes nothing, and an empty
    // list is padded to five.
    const QList<Case> cases{
        {"new name", {"A", "B", "C", "D", "E"}, "F", {"F", "A", "B", "C", "D"}},
        {"already first", {"A", "B", "", "", ""}, "A", {"A", "B", "", "", ""}},
        {"further down", {"A", "B", "C", "", ""}, "C", {"C", "A", "B", "", ""}},
        {"other case is another entry", {"a", "B", "", "", ""}, "A", {"A", "a", "B", "", ""}},
        {"a prefix of an entry", {"Hausbau", "B", "", "", ""}, "Haus", {"Haus", "Hausbau", "B", "", ""}},
        {"empty name", {"A", "B", "", "", ""}, "", {"A", "B", "", "", ""}},
        {"short list", {}, "A", {"A", "", "", "", ""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withProjectFirst(c.before, c.name), c.after) << c.what;
}

TEST(RecentProjects, TheListLivesInTheSettingsStoreFiveValuesWritten)
{
    testsupport::TempInstallation install;
    EXPECT_EQ(readRecentProjects(), (QStringList{"", "", "", "", ""}));
    // Value "2" holds the second entry. Remembering a name moves every entry one down, so the
    // blank first entry becomes second, "Alt" becomes third, and the new name is written under
    // value "1", which the last check reads straight from the store.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, recentProjectsKey(), "2", "Alt");
    rememberRecentProject("Neubaugebiet Süd");
    EXPECT_EQ(readRecentProjects(), (QStringList{"Neubaugebiet Süd", "", "Alt", "", ""}));
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER,
                                        "Software\\Talvoro\\Brelvane\\Morvellian5\\Projekte", "1"),
              "Neubaugebiet Süd");
}

TEST(RecentProjects, StatusTextCountsTheOpenProjects)
{
    // Only 1 takes the singular "Projekt"; 0 takes the plural like every other count.
    EXPECT_EQ(openProjectsStatusText(0), "0 Projekte geöffnet");
    EXPECT_EQ(openProjectsStatusText(1), "1 Projekt geöffnet");
    EXPECT_EQ(openProjectsStatusText(2), "2 Projekte geöffnet");
    EXPECT_EQ(openProjectsStatusText(10), "10 Projekte geöffnet");
}
