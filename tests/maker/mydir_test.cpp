/*
 * Tests the wildcard listing of one folder. matchesMask compares a name with a DOS-style mask
 * ignoring case, and MyDir lists the files matching the mask at the end of a path, with attribute
 * letters, size, date and time. The listing is expected to be sorted by name ignoring case and to
 * skip subfolders even when their names match. It must also accept either kind of slash and a
 * folder name in any case.
 */
#include "maker/mydir.h"
#include "support/tempinstallation.h"

#include <QFile>
#include <gtest/gtest.h>

using maker::MyDir;

namespace {

// Reduces entries to their names so that a whole listing is compared in one expectation.
QStringList names(const QList<maker::MyDirEntry> &entries)
{
    QStringList result;
    for (const auto &entry : entries)
        result.append(entry.name);
    return result;
}

} // namespace

TEST(MyDir, MatchesMasksIgnoringCase)
{
    struct Case { QString name, mask; bool matches; };
    // "*" matches any run, dots included, and "?" exactly one character. "*.*" matches a name with
    // no dot while "*." does not, an empty mask matches nothing, and brackets are literal. Case
    // folding goes letter by letter, so "ß" does not equal "SS".
    const Case cases[] = {
        {"plan.dwg", "*.DWG", true},     {"PLAN.DWG", "*.dwg", true},     {"plan.dwg.bak", "*.DWG", false},
        {"README", "*.*", true},         {"README", "*.", false},         {"a.b.c", "*.C", true},
        {"x1.dwg", "X?.DWG", true},      {"x.dwg", "X?.DWG", false},      {"x12.dwg", "X?.DWG", false},
        {"abc", "a*b*c", true},          {"aXbYc", "A*B*C", true},        {"acb", "a*b*c", false},
        {"PROJEKTE.DBF", "projekte.dbf", true}, {"x", "", false},         {"Größe.txt", "GRÖSSE.TXT", false},
        {"größe.txt", "GRÖßE.TXT", true}, {"[a].txt", "[a].txt", true},   {"a.txt", "[a].txt", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maker::matchesMask(c.name, c.mask), c.matches) << c.name.toStdString() << " " << c.mask.toStdString();
}

TEST(MyDir, ListsTheMatchingFilesOfOneFolderWithTheirDetails)
{
    testsupport::TempInstallation inst;
    inst.writeFile("DBK/Plan2.dwg", "12345");
    inst.writeFile("DBK/plan1.DWG", "1");
    inst.writeFile("DBK/.versteckt.dwg", "");
    const QString readOnly = inst.writeFile("DBK/Alt.dwg", "xy");
    inst.writeFile("DBK/notiz.txt", "");
    inst.writeFile("DBK/sub.dwg/inner.dwg", "");     // a folder named like a match
    // Removing write permission makes Alt.dwg show "R"; the leading dot makes ".versteckt.dwg"
    // show "H".
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup));
    const QDateTime modified = QFileInfo(inst.dbk() + "/Plan2.dwg").lastModified();

    // The path uses backslashes and a lower-case "dbk", so both must resolve. The sort puts
    // ".versteckt.dwg" first.
    const auto entries = MyDir(inst.root() + "\\dbk\\*.DWG");
    EXPECT_EQ(names(entries), (QStringList{".versteckt.dwg", "Alt.dwg", "plan1.DWG", "Plan2.dwg"}));
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].attributes, "H");
    EXPECT_EQ(entries[1].attributes, "R");
    EXPECT_EQ(entries[2].attributes, "");
    EXPECT_EQ(entries[3].size, 5);
    EXPECT_EQ(entries[3].date, modified.date());
    // The time is kept as text in the form "hh:mm:ss".
    EXPECT_EQ(entries[3].time, modified.time().toString("hh:mm:ss"));

    // A mask without wildcards finds the one file of that name in any case; a missing folder or no
    // match gives an empty list.
    EXPECT_EQ(names(MyDir(inst.dbk() + "/PLAN2.DWG")), QStringList{"Plan2.dwg"});
    EXPECT_TRUE(MyDir(inst.root() + "/fehlt/*.*").isEmpty());
    EXPECT_TRUE(MyDir(inst.dbk() + "/*.dxf").isEmpty());
}
