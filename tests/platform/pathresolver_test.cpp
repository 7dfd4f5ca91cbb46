/*
 * Tests case-insensitive path handling. resolvePath walks a path one component at a time and swaps
 * each component for its spelling on disk. It accepts backslashes as separators and stops
 * resolving at the first missing component. presence reports There, Missing or Unknown, and when
 * it cannot tell it can return a reason. The file also checks isPlainFileName, which accepts only
 * names that stay inside their folder, and FULLFOLDERPATH, which makes a folder absolute and ends
 * it with one separator.
 */
#include "platform/pathresolver.h"
#include "support/descriptorlimit.h"
#include "support/tempinstallation.h"

#include <gtest/gtest.h>

using platform::resolvePath;

TEST(PathResolver, FindsEachComponentIgnoringCase)
{
    testsupport::TempInstallation inst;
    inst.writeFile("INI/Brelvane.ini", "[System]\r\n");
    inst.writeFile("DBK/Projekte.dbf", "x");

    struct Case { QString asked; QString expected; };
    // Backslashes in the question come back as slashes, and each component takes the spelling
    // found on disk: ini becomes INI, brelvane.INI becomes Brelvane.ini.
    const Case cases[] = {
        {inst.root() + "/INI/BRELVANE.INI", inst.root() + "/INI/Brelvane.ini"},
        {inst.root() + "/ini/brelvane.INI", inst.root() + "/INI/Brelvane.ini"},
        {inst.root() + "\\dbk\\PROJEKTE.DBF", inst.root() + "/DBK/Projekte.dbf"},
        // a missing file keeps its spelling below the resolved folder: ready for creation
        {inst.root() + "/dbk/NEU.DBF", inst.root() + "/DBK/NEU.DBF"},
        // nothing after a missing component is guessed
        {inst.root() + "/nix/brelvane.ini", inst.root() + "/nix/brelvane.ini"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolvePath(c.asked), c.expected) << c.asked.toStdString();
}

TEST(PathResolver, PrefersTheExactSpellingWhenSeveralMatch)
{
    testsupport::TempInstallation inst;
    // On a case-sensitive file system two names can differ only in case. An exact match wins over
    // a case-insensitive one, and pathExists is true when any spelling matches.
    inst.writeFile("SYS/a.txt", "1");
    inst.writeFile("SYS/A.TXT", "2");
    EXPECT_EQ(resolvePath(inst.root() + "/SYS/A.TXT"), inst.root() + "/SYS/A.TXT");
    EXPECT_EQ(resolvePath(inst.root() + "/SYS/a.txt"), inst.root() + "/SYS/a.txt");
    EXPECT_TRUE(platform::pathExists(inst.root() + "/sys/A.txt"));
    EXPECT_FALSE(platform::pathExists(inst.root() + "/sys/b.txt"));
}

// A name is missing only when its folder could be searched for it: without a file descriptor to
// read the folder with, a name spelled otherwise than on disk, or one not there, cannot be told.
TEST(PathResolver, TellsANameMissingOnlyWhenItsFolderCouldBeSearched)
{
    using platform::Presence;
    testsupport::TempInstallation inst;
    inst.writeFile("DBK/Plan.dbf", "x");
    const QString dbk = inst.root() + "/DBK/";
    // While descriptors are free, a different spelling is found, and an absent name is reported as
    // Missing.
    EXPECT_EQ(platform::presence(dbk + "PLAN.DBF"), Presence::There);
    EXPECT_EQ(platform::presence(inst.root() + "/dbk/fehlt.dbf"), Presence::Missing);
    QString exact, otherwise, missing;
    Presence presences[3];
    {
        // While usedUp lives no descriptor can be opened, so no folder can be listed. The exact
        // spelling still reports There and leaves its message empty. The other spelling and the
        // absent name both report Unknown with the same German reason.
        const testsupport::DescriptorsUsedUp usedUp;
        presences[0] = platform::presence(dbk + "Plan.dbf", &exact);
        presences[1] = platform::presence(dbk + "PLAN.DBF", &otherwise);
        presences[2] = platform::presence(dbk + "fehlt.dbf", &missing);
    }
    EXPECT_EQ(presences[0], Presence::There);
    EXPECT_EQ(presences[1], Presence::Unknown);
    EXPECT_EQ(presences[2], Presence::Unknown);
    EXPECT_EQ(otherwise, "Es sind zu viele Dateien geöffnet.");
    EXPECT_EQ(missing, otherwise);
    EXPECT_EQ(exact, "");
}

TEST(PlainFileNames, OnlyNamesThatStayInTheirFolderPass)
{
    // Plain names may hold blanks, dots, hyphens, underscores and umlauts. Rejected are empty or
    // blank-only names, any slash or backslash, "..", control characters, NUL and absolute paths.
    for (const char *good : {"Plan 1", "FL", "B-Plan_ä.2", "KUNDEN.DBF"})
        EXPECT_TRUE(platform::isPlainFileName(QString::fromUtf8(good))) << good;
    for (const QString &bad : {QString(""), QString("  "), QString("../x"), QString("a/b"), QString("a\\b"),
                               QString(".."), QString("x\x01"), QString("x\n"), QString("a") + QChar(0) + "b",
                               QString("/tmp/x.DBF")})
        EXPECT_FALSE(platform::isPlainFileName(bad)) << bad.toStdString();
}

TEST(FullFolderPath, MakesFoldersAbsoluteWithOneTrailingSeparator)
{
    // A separator is added only when one is missing. A drive-letter path keeps backslashes and
    // gets a backslash, and an empty path becomes "/".
    const std::pair<const char *, const char *> cases[] = {
        {"/daten", "/daten/"}, {"/daten/", "/daten/"}, {"daten/CAD", "/daten/CAD/"}, {"", "/"},
        {"D:\\Daten", "D:\\Daten\\"}, {"D:\\Daten\\", "D:\\Daten\\"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(platform::FULLFOLDERPATH(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}
