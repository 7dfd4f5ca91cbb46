// Draw lines of catalogue objects, as the CAD stand-in receives them, and the line types read
// from the support folders.

#include "catalog/drawcommand.h"

#include "acad/standinfixture.h"

#include <QDir>
#include <QFile>

using namespace catalog;

namespace {

// Each case runs one DrawSource through buildDrawLine and checks the exact line and whether an
// error came back. A refused record always yields an empty line. With "1" in the first field, the
// trimmed own command wraps the trimmed code in quotes, so "  C:MYCMD  " and " 0815" give (C:MYCMD
// "0815"). Otherwise the last field picks the command word: 3 br-punkt, 1 br-fläche, 2
// br-markierung, and 0 gives an empty line without error.
TEST(DrawLineTest, BuiltFromKindOrOwnCommand)
{
    struct Case
    {
        DrawSource record;
        QString line;
        bool refused;
    };
    const Case cases[] = {
        {{"0", "", "4711", 3}, "br-punkt 4711 ", false},
        {{"", "", "01101", 1}, "br-fläche 01101 ", false},
        {{"0", "", "02101", 2}, "br-markierung 02101 ", false},
        {{"1", "  C:MYCMD  ", " 0815", 1}, "(C:MYCMD \"0815\") ", false},
        {{"0", "", "12000", 0}, "", false},           // a group row sends nothing
        {{"0", "", "01\"101", 1}, "", true},          // a quote in the code
        {{"1", "C:MY(CMD", "0815", 1}, "", true},     // a parenthesis in the command
        {{"1", "C:A B", "0815", 1}, "", true},
        {{"1", "C:A;(command \"erase\")", "0815", 1}, "", true},
        {{"1", "C:A\nB", "0815", 1}, "", true},
        {{"1", "", "0815", 1}, "", true},
    };
    for (const Case &c : cases) {
        const DrawLine draw = buildDrawLine(c.record);
        EXPECT_EQ(draw.line, c.line) << c.record.code.toStdString() << " " << c.record.befehl.toStdString();
        // Refusal is read only from a non-empty error text, never from an empty line, because a
        // kind-0 row also gives an empty line.
        EXPECT_EQ(!draw.error.isEmpty(), c.refused) << c.record.code.toStdString();
    }
}

class DrawStandinTest : public StandinTest
{
};

TEST_F(DrawStandinTest, DrawLinesReachTheCommandLineAndRefusedOnesDoNot)
{
    attach();
    EXPECT_EQ(drawObject({"0", "", "4711", 3}), QString());
    EXPECT_EQ(drawObject({"1", "C:MYCMD", "0815", 1}), QString());
    EXPECT_FALSE(drawObject({"0", "", "47\"11", 3}).isEmpty());
    EXPECT_FALSE(drawObject({"1", "C:MY(CMD", "0815", 1}).isEmpty());
    EXPECT_EQ(drawObject({"0", "", "12000", 0}), QString());
    // Only the two accepted lines arrive, in call order; the refused records and the kind-0 row
    // send nothing.
    EXPECT_EQ(m_cad->commandLines(), (QStringList{"br-punkt 4711 ", "(C:MYCMD \"0815\") "}));
    // AutoCAD was made visible before each line.
    EXPECT_EQ(m_cad->calls("Visible").size() >= 2, true);
}

TEST_F(DrawStandinTest, WithoutAutoCadTheDrawSaysSo)
{
    // Without attach there is no CAD to send to, so even a valid record comes back with a message.
    EXPECT_FALSE(drawObject({"0", "", "4711", 3}).isEmpty());
}

TEST(LineTypesTest, NamesFromDefinitionLines)
{
    const QString text = "; comment\r\n*DASHED,Dashed __ __\r\nA,.5,-.25\r\n*BORDER\r\n* SPACED ,x\r\n*DASHED,again\r\n";
    // Only lines that start with "*" count. The name runs untrimmed up to the first comma, so
    // "*BORDER" without a comma gives nothing and a repeated name is kept twice.
    EXPECT_EQ(lineTypeNames(text), (QStringList{"DASHED", " SPACED ", "DASHED"}));
}

TEST(LineTypesTest, MetricOrImperialStandardFile)
{
    testsupport::TempInstallation installation;
    const QString a = installation.writeFile("support/a/acad.lin", "*IMPERIAL,x\r\n");
    installation.writeFile("support/a/ACADISO.LIN", "*METRIC,x\r\n");
    installation.writeFile("support/b/own.lin", "*OWN,x\r\n");
    const QString folderA = QFileInfo(a).path();
    const QString folderB = installation.root() + "/support/b";
    // The second argument picks the standard file (0 acad.lin, 1 ACADISO.LIN). Every other .lin
    // file found is read as well, "continuous" always comes first, and empty or missing folders
    // add nothing.
    EXPECT_EQ(READLINETYPES({folderA, "", folderB}, 0), (QStringList{"continuous", "IMPERIAL", "OWN"}));
    EXPECT_EQ(READLINETYPES({folderA + "/", folderB}, 1), (QStringList{"continuous", "METRIC", "OWN"}));
    EXPECT_EQ(READLINETYPES({installation.root() + "/missing"}, 1), QStringList{"continuous"});
}

} // namespace
