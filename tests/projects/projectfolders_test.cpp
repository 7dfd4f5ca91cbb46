/*
 * Tests the folder helpers. withBaseFolder replaces the first folder below the root with a new
 * base and keeps the rest; a path with no deeper level is left unchanged. withTrailingSeparator
 * adds a separator only when one is missing. The folder fields also come in a fixed change order.
 */
#include "projects/projectfolders.h"

#include <gtest/gtest.h>

using namespace projects;

TEST(ProjectFolders, ANewBaseFolderReplacesTheFirstLevelBelowTheRoot)
{
    struct Case
    {
        QString field, base, result;
    };
    const QList<Case> cases{
        {"/data/P1/Z/", "/mnt/neu", "/mnt/neu/P1/Z/"},
        {"C:\\Projekte\\P1\\Z\\", "D:\\Neu", "D:\\Neu\\P1\\Z\\"},
        {"C:\\Projekte", "D:\\Neu", "C:\\Projekte"},           // directly below the root: unchanged
        {"/data", "/mnt/neu", "/data"},
        {"C:\\Projekte\\Z\\", "D:\\", "D:\\\\Z\\"},           // a drive root as base: two separators
        {"", "/mnt", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withBaseFolder(c.field, c.base), c.result) << c.field.toStdString();
}

TEST(ProjectFolders, FoldersEndWithASeparator)
{
    EXPECT_EQ(withTrailingSeparator("/data/Z"), "/data/Z/");
    EXPECT_EQ(withTrailingSeparator("/data/Z/"), "/data/Z/");
    EXPECT_EQ(withTrailingSeparator("C:\\Z\\"), "C:\\Z\\");
    // K_PFAD comes after M_PFAD here, unlike the order in which the fixture writes the fields.
    EXPECT_EQ(folderFieldsInChangeOrder(), (QStringList{"Z_PFAD", "R_PFAD", "S_PFAD", "T_PFAD", "M_PFAD", "K_PFAD"}));
}
