#pragma once

#include "catalog/catalogrecord.h"
#include "platform/hatchpattern.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the catalogue window's parameter pages that need no window: what a page
// enables for the current object, what its choices write, and the checks of typed values.
namespace catalog::pages {

// ---- colours -------------------------------------------------------------------------------

// The name of a meta colour the caller does not allow ("VonLayer" for 256, "VonBlock" for
// 0); empty for every other index.
QString refusedColorName(int index, bool allowByLayer, bool allowByBlock);
// The index, or 7 after the warning "Farbauswahl" for a meta colour that is not allowed.
int CHKCOLORINDEX(int index, bool allowByLayer, bool allowByBlock);
// A colour as the catalogue stores it: three characters, right-aligned ("  7", "256").
QString storedColor(int index);
// The colour a layer colour edit holds: a whole number of 1 to 255, blanks around it allowed;
// nothing for any other text.
std::optional<int> layerColor(const QString &text);

// ---- topology page ---------------------------------------------------------------------------

// MODE of a freshly chosen kind: "HA_FL" area, "MARKI" line, "PUNKT" point.
QString modeForKind(int kind);

struct TopologyEnabling
{
    bool controls = false;  // every control of the page
    bool areaBoxes = false; // symbol, islands, overlay: only areas have them
    bool command = false;   // the label "Befehl:" and the command edit
};
// From the window's NTOPO, the kind the kind group shows (0 none) and the command box.
TopologyEnabling topologyEnabling(int ntopo, int shownKind, bool commandChecked);

// ---- area representation page ------------------------------------------------------------------

// The representation codes of an area in the order of their pictures (1 to 10).
const QStringList &areaCodes();
// The picture of a code: its position in areaCodes(), 0 for any other text.
int pictureNumber(const QString &code);
// The MODE composed from the two groups: a group without a pressed button keeps the stored
// code's half ("KO", none, where the stored code has no half).
QString composeMode(const QString &storedMode, const QString &blackAndWhite, const QString &colour);
// The neutral-layer box of a version is off for "nur Umgrenzung" and fill with hatch.
bool neutralBoxEnabled(const QString &code);
// Every control of the page applies to areas only.
inline bool areaPageEnabled(int ntopo) { return ntopo == 1; }

// ---- layer page --------------------------------------------------------------------------------

struct LineWeight
{
    QString caption;
    int value; // hundredths of a millimetre, -1 the CAD program's default
};
// "Vorgabe", "0.00 mm" to "2.11 mm": the standard line weights.
const QList<LineWeight> &lineWeights();

// Which of the four layer sets apply. The parking-space line draws its spaces and tree discs
// as blocks beside the polyline, as the line with start and end block does: neutral layer
// only. A line whose mode is no line representation the program knows (LINIENTYP 0) is
// treated as the plain polyline, so the sets never depend on the record shown before.
struct LayerSets
{
    bool boundaries = false, blackAndWhite = false, colour = false, neutral = false;
};
LayerSets layerEnabling(const RecordFlags &flags);

// The first character of a layer name (taken trimmed) that layer names may not hold, in the
// order the check reports them; a null character when there is none.
QChar forbiddenLayerCharacter(const QString &name);

// ---- line representation page ------------------------------------------------------------------

// The sub-forms the line page shows for the representation its choice shows pressed (its
// number in catalog::lineModes(), 0 none); sub-forms belong to lines only.
struct LineSubForms
{
    bool parkingSpaces = false, blocks = false, doublePolyline = false, triplePolyline = false;
    friend bool operator==(const LineSubForms &, const LineSubForms &) = default;
};
LineSubForms lineSubForms(int ntopo, int pressedMode);

// The picture of a line representation (its number in catalog::lineModes()); the double
// polyline's picture shows its second line on the right for the side +1, else on the left.
// Empty for a number of no representation.
QString linePictureName(int lineMode, double side);

// ---- hatch page --------------------------------------------------------------------------------

enum class HatchStyle { None, Ignore, Outer, Normal };
// The island style of a stored pattern name, read after its first comma, in any case:
// ",_I" or ",I" ignore; ",_O" or ",A" outer; ",_N" or ",N" normal; anything else none.
HatchStyle hatchStyle(const QString &name);
// ",_I", ",_O", ",_N"; empty for none.
QString hatchStyleSuffix(HatchStyle style);
// The pattern name cut before its first comma, trimmed, with the style's suffix.
QString withHatchStyle(const QString &name, HatchStyle style);

// The angle list of WINKELCOMBO: 0, step, 2 x step, ... below 360, each as three
// right-aligned characters.
QStringList angleTexts(int step = 30);

struct HatchEnabling
{
    bool controls = false;         // every control of the page
    bool blackAndWhiteRadio = false, colourRadio = false;
    bool blackAndWhiteColumn = false, colourColumn = false;
};
// From the window's flags and the chosen column (1 black-and-white, 2 colour).
HatchEnabling hatchEnabling(const RecordFlags &flags, int column);

// A pattern file found in a support folder: shown by its name, found in its folder.
struct PatternFile
{
    QString fileName;
    QString folder;
    QString path() const;
};
// The files whose names end in ".pat" (any case) in each of the support folders (found as
// supportFolderOnDisk finds them), folder by folder, each folder's in name order ignoring
// case; empty entries, folders that do not exist and folders listed before (entries that
// differ only in case may name the same folder) are skipped.
QList<PatternFile> patternFiles(const QStringList &folders);
// What the file list shows of each file: its name, and where another file of the list has
// the same name (any case), the name followed by its folder in parentheses, so the rows can
// be told apart.
QStringList patternFileTexts(const QList<PatternFile> &files);

// A pattern as the pattern list shows it: "<name> (<description>)", or the bare name.
struct PatternItem
{
    QString text;
    QString name;
};
QList<PatternItem> patternItems(const platform::HatchPatternFile &file);

// ---- symbol page -------------------------------------------------------------------------------

// A stored insertion angle that means "determined on the screen": it holds "PAU" in any case
// ("pause", " Pause ").
bool angleOnScreen(const QString &storedAngle);

// The scaling choice a stored M_SCAL stands for: 0 numeric factors, 1 dependent on the
// drawing scale, 2 determined on the screen; -1 for any other text (no choice shown).
int scalingChoice(const QString &storedScaling);

struct SymbolEnabling
{
    bool controls = false;      // name, chooser, preview, angle and scaling groups
    bool insertOptions = false; // the insert options: only an area's symbol is asked for
    bool angle = false;         // the angle box and its label: off while the angle is set on the screen
    bool factors = false;       // the factor edits and their labels: only for numeric scaling
};
// From the window's flags (an area applies only while it has its symbol, a point always),
// whether the angle is set on the screen and the scaling choice shown (scalingChoice).
SymbolEnabling symbolEnabling(const RecordFlags &flags, bool angleOnScreen, int scaling);

// Whether a typed block name names another block than the stored one: both are compared
// trimmed and in upper case, as drawing names do not heed case.
bool otherBlockName(const QString &stored, const QString &typed);

// ---- offset polylines and wide/narrow representation pages -------------------------------------

// Which of a page's two columns (black-and-white and colour version) apply to the current
// object.
struct VersionColumns
{
    bool blackAndWhite = false, colour = false;
};
// Offset polylines: the version of an area is drawn with an offset polyline ("PO") or a
// boundary signature ("US").
VersionColumns offsetPolylineEnabling(const RecordFlags &flags);
// Wide and narrow representation: the version of an area uses it ("BS").
VersionColumns wideNarrowEnabling(const RecordFlags &flags);

// ---- legend and balance page -------------------------------------------------------------------

struct LegendEnabling
{
    bool controls = false;    // every control of the page: any object, no group row
    bool statuteText = false; // the statute text edit: its box is checked
    bool block = false;       // the block edit, its chooser and the preview: their box is checked
};
LegendEnabling legendEnabling(int ntopo, bool statuteChecked, bool blockChecked);

// The weights a number field of that width without decimals holds: -99 to 999 for three places.
struct WeightRange
{
    qint64 lowest = 0, highest = 0;
};
WeightRange weightRange(int fieldLength);
// A typed weight: a whole number of the field's range, blanks around it allowed, the empty
// text standing for 0; nothing for any other text.
std::optional<qint64> weightValue(const QString &text, int fieldLength);
// What the user is told when weightValue refuses a text.
QString weightMessage(int fieldLength);

// ---- edge signature pages ------------------------------------------------------------------------

// The edge signature page: the black-and-white column for an area drawn in black and white
// with edge signature blocks, boundary signature or wide/narrow representation, and for a
// line with edge signature; the colour column for an area with one of the three in colour.
VersionColumns edgeSignatureColumns(const RecordFlags &flags);
// The edge signature with polyline page: each column for an area drawn with polyline sections
// in its version.
VersionColumns polylineSignatureColumns(const RecordFlags &flags);

// How the edge signature treats the contour: the representation buttons 1 closed, 2 open
// with a corner element, 3 open without one.
enum class Contour { None = 0, Closed = 1, OpenWithCorner = 2, OpenWithoutCorner = 3 };
// The representation a column shows for its stored "contour closed" text ("T", "F") and
// corner element number (1, 0). A contour that is neither closed nor one of the two open ones
// shows no representation; only an open contour takes the minimum distance away.
struct ContourShown
{
    Contour contour = Contour::None;
    bool open = false;
};
ContourShown contourShown(const QString &closed, int cornerElement);
// What choosing a representation stores: the "contour closed" text and the corner element
// (no representation: an empty text and 0, which shows as none again).
struct ContourFields
{
    QString closed;
    int cornerElement = 0;
};
ContourFields contourFields(Contour contour);

} // namespace catalog::pages
