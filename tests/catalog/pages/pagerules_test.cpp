// The rules of the catalogue's parameter pages without a window: colours, what each page
// enables for an object, the representation code, the layer name check and the hatch styles.

#include "catalog/pages/pagerules.h"

#include "catalog/blockfiles.h"

#include "platform/recordingmessageservice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace catalog;
using namespace catalog::pages;

namespace {

// The window's flags for a record of that kind (99: a group row) and mode.
RecordFlags flagsOf(int ntopo, const char *mode, const char *nsw = "0", const char *nf = "0", const char *symb = "0")
{
    // Kind 99 stands for a group row and becomes FLAECHE 0 with code 12000. Kind 0 keeps code
    // 12001, so a group row is told apart from a record with no kind by its code alone.
    FlagSource source;
    source.flaeche = ntopo == 99 ? 0 : ntopo;
    source.code = ntopo == 99 ? "12000" : "12001";
    source.mode = mode;
    source.darstNSw = nsw;
    source.darstNF = nf;
    source.mitSymb = symb;
    return recordFlags(source);
}

// Index 256 (VonLayer) passes only with byLayer, and index 0 (VonBlock) only with byBlock. A
// refused index yields 7 and one box naming it; 1 to 255 pass without a box.
TEST(ColorRules, MetaColoursAreRefusedUnlessAllowedAndBecomeSeven)
{
    struct Case
    {
        int index;
        bool byLayer, byBlock;
        int result;
        const char *refused;
    };
    const Case cases[] = {
        {256, false, false, 7, "VonLayer"}, {0, false, false, 7, "VonBlock"}, {256, true, false, 256, ""},
        {0, true, false, 7, "VonBlock"},    {0, false, true, 0, ""},          {256, false, true, 7, "VonLayer"},
        {256, true, true, 256, ""},         {0, true, true, 0, ""},           {7, false, false, 7, ""},
        {1, false, false, 1, ""},           {255, false, false, 255, ""},
    };
    for (const Case &c : cases) {
        // A new recorder for each case, so each case sees only the boxes it caused.
        platform::RecordingMessageService boxes;
        EXPECT_EQ(CHKCOLORINDEX(c.index, c.byLayer, c.byBlock), c.result) << c.index << c.byLayer << c.byBlock;
        if (*c.refused) {
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_EQ(boxes.boxes().first().caption, "Farbauswahl");
            EXPECT_EQ(boxes.boxes().first().text, QString::fromLatin1(c.refused)
                                                      + " ist keine gültige Auswahl!\r\nIch setze den Farbwert statt dessen auf 7");
        } else {
            EXPECT_TRUE(boxes.boxes().isEmpty());
        }
    }
}

TEST(ColorRules, StoredAndTypedLayerColours)
{
    // Stored layer colours are right-aligned to three characters.
    EXPECT_EQ(storedColor(7), "  7");
    EXPECT_EQ(storedColor(42), " 42");
    EXPECT_EQ(storedColor(256), "256");
    // Typed layer colours accept 1 to 255 with surrounding spaces. 0, 256, negatives, empty text,
    // words and decimals give no value.
    for (const auto &[text, value] : {std::pair{" 7", 7}, std::pair{"255", 255}, std::pair{"1", 1}})
        EXPECT_EQ(layerColor(text), value) << text;
    for (const char *text : {"0", "256", "-3", "", "rot", "7a", "1.5"})
        EXPECT_FALSE(layerColor(text).has_value()) << text;
}

TEST(TopologyRules, EnablingFollowsTheKindAndTheCommandBox)
{
    struct Case
    {
        int ntopo, shownKind;
        bool command;
        TopologyEnabling expected;
    };
    // Controls are off only for the group row. Area boxes need area as both stored and shown kind
    // (1 with 1). The command flag is set in the one case of a shown line with command passed, but
    // not for the group row even when command is passed.
    const Case cases[] = {
        {99, 1, true, {false, false, false}}, // group row: nothing
        {0, 0, false, {true, false, false}},  // no kind chosen yet: the page stays usable
        {1, 1, false, {true, true, false}},   {2, 2, true, {true, false, true}},
        {3, 3, false, {true, false, false}},  {1, 2, false, {true, false, false}}, // the group decides
    };
    for (const Case &c : cases) {
        const TopologyEnabling e = topologyEnabling(c.ntopo, c.shownKind, c.command);
        EXPECT_EQ(e.controls, c.expected.controls) << c.ntopo << c.shownKind;
        EXPECT_EQ(e.areaBoxes, c.expected.areaBoxes) << c.ntopo << c.shownKind;
        EXPECT_EQ(e.command, c.expected.command) << c.ntopo << c.shownKind;
    }
    // Picking a kind writes its default MODE: area HA_FL, line MARKI, point PUNKT.
    EXPECT_EQ(modeForKind(1), "HA_FL");
    EXPECT_EQ(modeForKind(2), "MARKI");
    EXPECT_EQ(modeForKind(3), "PUNKT");
}

TEST(AreaRules, ComposedModeKeepsAStoredHalfThatNoButtonShows)
{
    struct Case
    {
        const char *stored, *blackAndWhite, *colour, *mode;
    };
    // A half given by the buttons replaces its half of the stored MODE, and an empty half keeps
    // the stored one. With nothing stored, an empty colour half becomes KO: "KO_FL" with colour
    // "HA" gives "KO_HA", and "" with black-and-white "HA" gives "HA_KO".
    const Case cases[] = {
        {"FL_FL", "HA", "FL", "HA_FL"}, {"KO_FL", "", "HA", "KO_HA"}, {"XY_FL", "", "HF", "XY_HF"},
        {"HA_ZZ", "UM", "", "UM_ZZ"},   {"", "HA", "", "HA_KO"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(composeMode(c.stored, c.blackAndWhite, c.colour), c.mode) << c.stored;
    // Each half code maps to a picture number, and a code without a picture gives 0. The neutral
    // box is enabled for HA but not for UM or HF.
    EXPECT_EQ(pictureNumber("FL"), 1);
    EXPECT_EQ(pictureNumber("KO"), 10);
    EXPECT_EQ(pictureNumber("AR"), 0);
    EXPECT_FALSE(neutralBoxEnabled("UM"));
    EXPECT_FALSE(neutralBoxEnabled("HF"));
    EXPECT_TRUE(neutralBoxEnabled("HA"));
}

TEST(LayerRules, LineWeightsAreTheStandardSet)
{
    const QList<LineWeight> &weights = lineWeights();
    // The default "Vorgabe" comes first as -1, then values in hundredths of a millimetre, e.g. 9
    // shown as "0.09 mm" and 211 as "2.11 mm".
    ASSERT_EQ(weights.size(), 25);
    EXPECT_EQ(weights.first().caption, "Vorgabe");
    EXPECT_EQ(weights.first().value, -1);
    EXPECT_EQ(weights.at(1).caption, "0.00 mm");
    EXPECT_EQ(weights.at(3).caption, "0.09 mm");
    EXPECT_EQ(weights.at(3).value, 9);
    EXPECT_EQ(weights.last().caption, "2.11 mm");
    EXPECT_EQ(weights.last().value, 211);
}

TEST(LayerRules, SetsFollowKindRepresentationAndLineMode)
{
    struct Case
    {
        RecordFlags flags;
        bool boundaries, blackAndWhite, colour, neutral;
        const char *what;
    };
    // Boundaries apply to areas and to MARKI6 and MARKI9. Colour applies to areas with a colour
    // half other than UM, and to MARKI2 and MARKI9. Every line and point uses the neutral set, and
    // no case here enables the black-and-white set.
    const Case cases[] = {
        {flagsOf(99, ""), false, false, false, false, "group row"},
        {flagsOf(0, ""), false, false, false, false, "no kind"},
        {flagsOf(1, "KO_FL"), true, false, true, false, "area without black-and-white"},
        {flagsOf(1, "KO_FL", "0", "0", "1"), true, false, true, true, "area with symbol"},
        {flagsOf(1, "UM_UM", "0", "0", "1"), true, false, false, true, "boundary only, with symbol"},
        {flagsOf(1, "UM_UM", "1", "1", "0"), true, false, false, false, "boundary only, neutral, no symbol"},
        {flagsOf(1, "HA_FL", "1", "0", "0"), true, false, true, true, "black-and-white on the neutral layer"},
        {flagsOf(2, "MARKI"), false, false, false, true, "polyline"},
        {flagsOf(2, "MARKI2"), false, false, true, true, "double polyline"},
        {flagsOf(2, "MARKI6"), true, false, false, true, "edge signature"},
        {flagsOf(2, "MARKI9"), true, false, true, true, "triple polyline"},
        {flagsOf(2, "MARK10"), false, false, false, true, "parking spaces: blocks on the neutral layer"},
        {flagsOf(2, ""), false, false, false, true, "a line without a code is the plain polyline"},
        {flagsOf(2, "MARKI7"), false, false, false, true, "an unknown line code: as the plain polyline"},
        {flagsOf(3, "PUNKT"), false, false, false, true, "point"},
    };
    for (const Case &c : cases) {
        const LayerSets sets = layerEnabling(c.flags);
        EXPECT_EQ(sets.boundaries, c.boundaries) << c.what;
        EXPECT_EQ(sets.blackAndWhite, c.blackAndWhite) << c.what;
        EXPECT_EQ(sets.colour, c.colour) << c.what;
        EXPECT_EQ(sets.neutral, c.neutral) << c.what;
    }
}

TEST(LineRules, SubFormsFollowThePressedRepresentationOfALine)
{
    struct Case
    {
        int ntopo, pressed;
        LineSubForms shown;
        const char *what;
    };
    // LineSubForms compares in the order parking, blocks, double, triple, with {} meaning all
    // hidden. Triple shows the double form too, and only kind 2 shows any form.
    const Case cases[] = {
        {2, 1, {}, "polyline"},
        {2, 2, {false, false, true, false}, "double polyline"},
        {2, 5, {false, false, true, true}, "triple polyline: the double one too"},
        {2, 3, {false, true, false, false}, "start and end block"},
        {2, 4, {}, "edge signature: its own page"},
        {2, 6, {true, false, false, false}, "parking spaces"},
        {2, -1, {}, "no button pressed"},
        {1, 2, {}, "area"},
        {3, 6, {}, "point"},
        {99, 3, {}, "group row"},
        {0, 5, {}, "no kind"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lineSubForms(c.ntopo, c.pressed), c.shown) << c.what;
}

TEST(LayerRules, ForbiddenCharactersAreReportedInListOrder)
{
    struct Case
    {
        const char *name, *first;
    };
    // An allowed name gives the null QChar. An inner space is reported but a trailing one is not,
    // and the dot passes where the comma is reported; umlauts, ß, €, quote, @ and backslash are
    // refused.
    const Case cases[] = {
        {"bg-wohnen", ""},  {"bg wohnen", " "}, {"bg-wohnen ", ""}, {"a.b,c", ","}, {"grün", "ü"},
        {"x€", "€"},        {"a\"b", "\""},     {"a@b", "@"},       {"a\\b", "\\"}, {"Straße(1)", "ß"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(forbiddenLayerCharacter(QString::fromUtf8(c.name)), *c.first ? QString::fromUtf8(c.first).at(0) : QChar())
            << c.name;
}

TEST(HatchRules, OneStyleParserForEveryFormInAnyCase)
{
    struct Case
    {
        const char *name;
        HatchStyle style;
    };
    const Case cases[] = {
        {"ANSI31,_I", HatchStyle::Ignore}, {"ANSI31,_o", HatchStyle::Outer}, {"ANSI31,_N", HatchStyle::Normal},
        {"ANSI31,i", HatchStyle::Ignore},  {"ANSI31,A", HatchStyle::Outer},  {"ANSI31,a", HatchStyle::Outer},
        {"ANSI31,n", HatchStyle::Normal},  {"ANSI31", HatchStyle::None},     {"ANSI31,X", HatchStyle::None},
        {"", HatchStyle::None},            {",_O", HatchStyle::Outer},       {"ANSI31 , _I  ", HatchStyle::Ignore},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hatchStyle(c.name), c.style) << c.name;
    // withHatchStyle trims the pattern name and always writes the ",_X" form, so an empty name
    // becomes ",_N".
    EXPECT_EQ(withHatchStyle("ANSI31,_O", HatchStyle::Ignore), "ANSI31,_I");
    EXPECT_EQ(withHatchStyle("", HatchStyle::Normal), ",_N");
    EXPECT_EQ(withHatchStyle("  ZIEGEL  ,a", HatchStyle::Outer), "ZIEGEL,_O");
}

TEST(HatchRules, AngleListsAndEnabling)
{
    // Angles default to steps of 30 from 0, right-aligned to three characters: 12 texts up to
    // "330". A step of 15 gives 24 texts up to "345".
    const QStringList thirty = angleTexts();
    ASSERT_EQ(thirty.size(), 12);
    EXPECT_EQ(thirty.first(), "  0");
    EXPECT_EQ(thirty.at(1), " 30");
    EXPECT_EQ(thirty.last(), "330");
    const QStringList fifteen = angleTexts(15);
    ASSERT_EQ(fifteen.size(), 24);
    EXPECT_EQ(fifteen.last(), "345");

    const auto flags = [](int ntopo, bool sw, bool f) {
        RecordFlags r;
        r.NTOPO = ntopo;
        r.LSWSCHRAFF = sw;
        r.LFARBSCHRAFF = f;
        return r;
    };
    struct Case
    {
        RecordFlags flags;
        int column;
        bool controls, swRadio, fRadio, swColumn, fColumn;
    };
    // Hatch controls need an area with at least one hatch flag, and each radio follows its flag.
    // Column 1 can enable only the black-and-white column and column 2 only the colour one, so
    // with both flags and column 2 the black-and-white column stays off.
    const Case cases[] = {
        {flags(1, true, false), 1, true, true, false, true, false},   // HA_FL
        {flags(1, false, true), 1, true, false, true, false, false},  // FL_HA before "Farbe"
        {flags(1, false, true), 2, true, false, true, false, true},   // after "Farbe"
        {flags(1, true, true), 2, true, true, true, false, true},
        {flags(1, false, false), 1, false, false, false, false, false},
        {flags(2, true, true), 1, false, false, false, false, false},
        {flags(99, true, false), 1, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        const HatchEnabling e = hatchEnabling(c.flags, c.column);
        EXPECT_EQ(e.controls, c.controls);
        EXPECT_EQ(e.blackAndWhiteRadio, c.swRadio);
        EXPECT_EQ(e.colourRadio, c.fRadio);
        EXPECT_EQ(e.blackAndWhiteColumn, c.swColumn);
        EXPECT_EQ(e.colourColumn, c.fColumn);
    }
}

TEST(HatchRules, PatternFilesOfEveryFolderInOrderAndTheirItems)
{
    QTemporaryDir first, second;
    for (const QString &path : {first.filePath("Demo.PAT"), first.filePath("linien.lin"), first.filePath("b.pat"),
                                second.filePath("Demo.PAT")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file holds three headers: one with a description, one with a blank description and
        // one with no comma. Only the first and the last are followed by a definition line.
        file.write("*ZIEGEL, Mauerwerk\n0, 0,0, 0,2\n*LEER,   \n*OHNE\n45, 0,0, 0,1\n");
    }
    // Only .pat files in any capitals are listed, sorted ignoring case within a folder, with the
    // folders kept in the given order. The empty and the missing folder are skipped, and
    // linien.lin is left out.
    const QList<PatternFile> files = patternFiles({first.path(), "", "/does/not/exist", second.path()});
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files.at(0).fileName, "b.pat");
    EXPECT_EQ(files.at(1).fileName, "Demo.PAT");
    EXPECT_EQ(files.at(2).fileName, "Demo.PAT");
    // Folders come back absolute with a trailing slash, and path() joins folder and file name.
    EXPECT_EQ(files.at(2).folder, QDir(second.path()).absolutePath() + "/");
    EXPECT_EQ(files.at(2).path(), second.filePath("Demo.PAT"));
    // The name both folders hold shows its folder, so the two rows differ.
    EXPECT_EQ(patternFileTexts(files),
              (QStringList{"b.pat", "Demo.PAT (" + files.at(1).folder + ")", "Demo.PAT (" + files.at(2).folder + ")"}));
    // A folder named twice, in other capitals, is listed once.
    EXPECT_EQ(patternFiles({first.path(), first.path().toUpper()}).size(), 2);

    // A support folder spelled in other capitals than the disk's: listed from the folder the
    // block lookup finds.
    const QString otherCapitals = first.path().toUpper();
    // The check means something only if upper-casing changes the path.
    ASSERT_NE(otherCapitals, first.path());
    const QList<PatternFile> found = patternFiles({otherCapitals});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(1).fileName, "Demo.PAT");
    // The listed folder is the disk's spelling, the same one supportFolderOnDisk gives, and the
    // block lookup finds demo.PAT through the upper-cased folder.
    EXPECT_EQ(found.at(1).folder, first.path() + "/");
    EXPECT_EQ(catalog::supportFolderOnDisk(otherCapitals), found.at(1).folder);
    EXPECT_FALSE(catalog::FindFileInPaths({otherCapitals}, "demo", "PAT").isEmpty());

    const std::optional<platform::HatchPatternFile> parsed = platform::readHatchPatternFile(files.at(1).path());
    ASSERT_TRUE(parsed);
    // Every header becomes an item, even one without a definition line. A description shows in
    // parentheses after the name; a blank one is left out.
    const QList<PatternItem> items = patternItems(*parsed);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0).text, "ZIEGEL (Mauerwerk)");
    EXPECT_EQ(items.at(0).name, "ZIEGEL");
    EXPECT_EQ(items.at(1).text, "LEER");
    EXPECT_EQ(items.at(2).text, "OHNE");
}

TEST(SymbolRules, StoredAngleScalingAndTypedNames)
{
    // These cases fix which stored angle texts mean picking on screen, regardless of case and
    // surrounding spaces; empty text, numbers and fragments do not count.
    for (const char *screen : {"pause", " Pause ", "PAUSE", "xpaux"})
        EXPECT_TRUE(angleOnScreen(screen)) << screen;
    for (const char *angle : {"", "0", " 30", "PA", "Pa use"})
        EXPECT_FALSE(angleOnScreen(angle)) << angle;

    // Scaling choices are 0 to 2, with a trailing space allowed; blank or out of range gives -1.
    EXPECT_EQ(scalingChoice("0"), 0);
    EXPECT_EQ(scalingChoice("1"), 1);
    EXPECT_EQ(scalingChoice("2 "), 2);
    EXPECT_EQ(scalingChoice(" "), -1);
    EXPECT_EQ(scalingChoice("3"), -1);

    // Block names differ only when they still differ after trimming and ignoring case, and an
    // empty name differs from any name.
    EXPECT_FALSE(otherBlockName("TREE                ", "tree"));
    EXPECT_FALSE(otherBlockName("Baum", " BAUM "));
    EXPECT_TRUE(otherBlockName("BAUM", "BAUM1"));
    EXPECT_TRUE(otherBlockName("", "B"));
}

TEST(SymbolRules, EnablingFollowsKindSymbolAngleAndScaling)
{
    const auto flags = [](int ntopo, bool noSymbol) {
        RecordFlags r;
        r.NTOPO = ntopo;
        r.LNOSYMBOL = noSymbol;
        return r;
    };
    struct Case
    {
        RecordFlags flags;
        bool screen;
        int scaling;
        bool controls, options, angle, factors;
    };
    // Points always enable the controls, even without a symbol, but never the insert options;
    // areas enable both only with a symbol. Lines, no kind and group rows enable nothing. The
    // angle is enabled unless picked on screen, the factors only with scaling 0.
    const Case cases[] = {
        {flags(3, true), false, 0, true, false, true, true},     // a point: no insert options
        {flags(3, false), true, 1, true, false, false, false},
        {flags(1, false), false, 2, true, true, true, false},    // an area with its symbol
        {flags(1, false), true, 0, true, true, false, true},
        {flags(1, false), false, -1, true, true, true, false},   // no scaling stored
        {flags(1, true), false, 0, false, false, false, false},  // an area without symbol
        {flags(2, false), false, 0, false, false, false, false}, // a line
        {flags(0, false), false, 0, false, false, false, false}, // no kind chosen
        {flags(99, false), false, 0, false, false, false, false},
    };
    for (const Case &c : cases) {
        const SymbolEnabling e = symbolEnabling(c.flags, c.screen, c.scaling);
        // Label of kind and missing symbol for the failure messages.
        const std::string at = std::to_string(c.flags.NTOPO) + (c.flags.LNOSYMBOL ? " no symbol" : "");
        EXPECT_EQ(e.controls, c.controls) << at;
        EXPECT_EQ(e.insertOptions, c.options) << at;
        EXPECT_EQ(e.angle, c.angle) << at;
        EXPECT_EQ(e.factors, c.factors) << at;
    }
}

TEST(ColumnRules, OffsetAndWideNarrowColumnsFollowTheirCodes)
{
    struct Case
    {
        int ntopo;
        const char *mode;
        bool offsetSw, offsetF, wideSw, wideF;
    };
    // Offset columns open for PO or US and wide/narrow columns for BS, each half governing its own
    // column, for areas only: BS_PO gives the wide/narrow black-and-white column and the offset
    // colour column.
    const Case cases[] = {
        {1, "PO_HA", true, false, false, false},  {1, "HA_US", false, true, false, false},
        {1, "US_PO", true, true, false, false},   {1, "BS_FL", false, false, true, false},
        {1, "FL_BS", false, false, false, true},  {1, "BS_PO", false, true, true, false},
        {1, "HA_FL", false, false, false, false}, {0, "PO_BS", false, false, false, false},
        {2, "MARKI", false, false, false, false}, {3, "PUNKT", false, false, false, false},
        {99, "BS_PO", false, false, false, false},
    };
    for (const Case &c : cases) {
        const RecordFlags flags = flagsOf(c.ntopo, c.mode);
        const VersionColumns offset = offsetPolylineEnabling(flags);
        const VersionColumns wide = wideNarrowEnabling(flags);
        EXPECT_EQ(offset.blackAndWhite, c.offsetSw) << c.mode;
        EXPECT_EQ(offset.colour, c.offsetF) << c.mode;
        EXPECT_EQ(wide.blackAndWhite, c.wideSw) << c.mode;
        EXPECT_EQ(wide.colour, c.wideF) << c.mode;
    }
}

TEST(LegendRules, EveryObjectButAGroupRowAndTheSwitchesDependents)
{
    struct Case
    {
        int ntopo;
        bool statuteChecked, blockChecked, controls, statute, block;
    };
    // Every kind but the group row enables the controls, kind 0 included. Only then do the statute
    // text and the block follow their boxes.
    const Case cases[] = {
        {99, true, true, false, false, false}, {0, false, true, true, false, true}, {1, true, false, true, true, false},
        {2, true, true, true, true, true},     {3, false, false, true, false, false},
    };
    for (const Case &c : cases) {
        const LegendEnabling e = legendEnabling(c.ntopo, c.statuteChecked, c.blockChecked);
        EXPECT_EQ(e.controls, c.controls) << c.ntopo;
        EXPECT_EQ(e.statuteText, c.statute) << c.ntopo;
        EXPECT_EQ(e.block, c.block) << c.ntopo;
    }
}

TEST(LegendRules, WeightsAreWholeNumbersTheFieldHolds)
{
    struct Case
    {
        const char *text;
        int length;
        std::optional<qint64> value;
    };
    // Length is the field's width: 3 allows -99 to 999, 1 allows 0 to 9 and 5 allows -9999 to
    // 99999. Blank means 0 and leading zeros pass. A plus sign, decimals, exponents, inner spaces
    // and a number too long for any integer give no value.
    const Case cases[] = {
        {"", 3, 0},           {"  ", 3, 0},         {" 12 ", 3, 12},         {"999", 3, 999},   {"-99", 3, -99},
        {"007", 3, 7},        {"1000", 3, {}},      {"-100", 3, {}},         {"12.5", 3, {}},   {"12.", 3, {}},
        {"1,5", 3, {}},       {"1e2", 3, {}},       {"+5", 3, {}},           {"1 2", 3, {}},    {"-", 3, {}},
        {"zwölf", 3, {}},     {"9", 1, 9},          {"-1", 1, {}},           {"10", 1, {}},
        {"99999", 5, 99999},  {"-9999", 5, -9999},  {"99999999999999999999", 3, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(weightValue(QString::fromUtf8(c.text), c.length), c.value) << c.text << " in " << c.length;
    // The message states the same range that weightValue checks for that width.
    EXPECT_EQ(weightMessage(3), "Die Wertigkeit muß eine ganze Zahl von -99 bis 999 sein!");
    EXPECT_EQ(weightMessage(1), "Die Wertigkeit muß eine ganze Zahl von 0 bis 9 sein!");
}

// The columns of both edge signature pages, from the kind and the representation as the
// window derives its flags from a record.
TEST(EdgeSignatureRules, ColumnsFollowKindAndRepresentation)
{
    struct Case
    {
        int ntopo;
        const char *mode;
        bool signatureSw, signatureF, polylineSw, polylineF;
    };
    // RS, US and BS in a half open that half's edge signature column, and PS its polyline
    // signature column. Lines get only the black-and-white edge column, for MARKI6 (with trailing
    // spaces too) and for RS_RS. Points, no kind and group rows get none.
    const Case cases[] = {
        {1, "RS_RS", true, true, false, false},   {1, "US_FL", true, false, false, false},
        {1, "HA_BS", false, true, false, false},  {1, "BS_US", true, true, false, false},
        {1, "PS_PS", false, false, true, true},   {1, "PS_FL", false, false, true, false},
        {1, "HA_PS", false, false, false, true},  {1, "HA_FL", false, false, false, false},
        {2, "MARKI6", true, false, false, false}, {2, "MARKI6  ", true, false, false, false},
        {2, "MARKI", false, false, false, false}, {2, "RS_RS", true, false, false, false},
        {2, "PS_PS", false, false, false, false}, {3, "PUNKT", false, false, false, false},
        {3, "RS_RS", false, false, false, false}, {0, "RS_RS", false, false, false, false},
        {99, "RS_RS", false, false, false, false}, {99, "PS_PS", false, false, false, false},
    };
    for (const Case &c : cases) {
        const RecordFlags flags = flagsOf(c.ntopo, c.mode);
        const VersionColumns signature = edgeSignatureColumns(flags);
        const VersionColumns polyline = polylineSignatureColumns(flags);
        EXPECT_EQ(signature.blackAndWhite, c.signatureSw) << c.ntopo << " " << c.mode;
        EXPECT_EQ(signature.colour, c.signatureF) << c.ntopo << " " << c.mode;
        EXPECT_EQ(polyline.blackAndWhite, c.polylineSw) << c.ntopo << " " << c.mode;
        EXPECT_EQ(polyline.colour, c.polylineF) << c.ntopo << " " << c.mode;
    }
}

TEST(EdgeSignatureRules, ContourAsStoredAndAsChosen)
{
    struct Case
    {
        const char *closed;
        int cornerElement;
        Contour contour;
        bool open;
    };
    // "T" is closed whatever the corner element. "F" with 1 or 0 is open with or without corner,
    // and with 2 it is open but has no contour. Anything else, lower-case "t" included, is no
    // contour and not open.
    const Case cases[] = {
        {"T", 0, Contour::Closed, false},
        {"T", 1, Contour::Closed, false},
        {"F", 1, Contour::OpenWithCorner, true},
        {"F", 0, Contour::OpenWithoutCorner, true},
        {"F", 2, Contour::None, true}, // open, but no representation of the three
        {"", 0, Contour::None, false}, // never chosen: nothing pressed, the minimum distance applies
        {" ", 1, Contour::None, false},
        {"t", 0, Contour::None, false},
    };
    for (const Case &c : cases) {
        const ContourShown shown = contourShown(c.closed, c.cornerElement);
        EXPECT_EQ(shown.contour, c.contour) << c.closed << c.cornerElement;
        EXPECT_EQ(shown.open, c.open) << c.closed << c.cornerElement;
    }
    // contourFields writes "T" with 0 for closed, and "F" with 1 or 0 for the two open contours.
    EXPECT_EQ(contourFields(Contour::Closed).closed, "T");
    EXPECT_EQ(contourFields(Contour::Closed).cornerElement, 0);
    EXPECT_EQ(contourFields(Contour::OpenWithCorner).closed, "F");
    EXPECT_EQ(contourFields(Contour::OpenWithCorner).cornerElement, 1);
    EXPECT_EQ(contourFields(Contour::OpenWithoutCorner).closed, "F");
    EXPECT_EQ(contourFields(Contour::OpenWithoutCorner).cornerElement, 0);
    // The fields written for each contour, None included, read back as the same contour.
    for (Contour contour : {Contour::None, Contour::Closed, Contour::OpenWithCorner, Contour::OpenWithoutCorner}) {
        const ContourFields fields = contourFields(contour);
        EXPECT_EQ(contourShown(fields.closed, fields.cornerElement).contour, contour) << int(contour);
    }
}

} // namespace
