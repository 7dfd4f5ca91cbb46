/*
 * Checks the list of open projects: a name matches only as a whole, after trimming and in any
 * case; an entry leaves the list when its window object is destroyed; and removing an unknown
 * window leaves the count as it was.
 */
#include "projects/openprojectlist.h"

#include <gtest/gtest.h>

#include <memory>

using namespace projects;

TEST(OpenProjectList, ProjectsAreFoundByWholeNameInAnyCaseAndLeaveByTheirWindow)
{
    OpenProjectList list;
    QObject nord, sued;
    auto gone = std::make_unique<QObject>();
    list.ADDPROJEKT("Bebauungsplan Nord", &nord);
    list.ADDPROJEKT("Straße Süd", &sued);
    list.ADDPROJEKT("Hausbau", gone.get());
    EXPECT_EQ(list.count(), 3);

    EXPECT_TRUE(list.ISOPENPROJEKT("BEBAUUNGSPLAN NORD"));
    EXPECT_EQ(list.windowOf(" straße süd "), &sued);
    EXPECT_FALSE(list.ISOPENPROJEKT("Bebauungsplan"));   // a prefix is not the project
    // ß is not treated as SS: the upper-case comparison keeps the sharp s as one letter, so this
    // spelling never matches.
    EXPECT_FALSE(list.ISOPENPROJEKT("STRASSE SÜD"));

    gone.reset();   // a destroyed window leaves the list
    EXPECT_FALSE(list.ISOPENPROJEKT("Hausbau"));
    EXPECT_EQ(list.count(), 2);

    QObject other;
    EXPECT_EQ(list.REMOVEPROJEKT(&other), 2);   // not in the list: nothing changes
    EXPECT_EQ(list.REMOVEPROJEKT(&nord), 1);
    EXPECT_EQ(list.names(), QStringList{"Straße Süd"});
}
