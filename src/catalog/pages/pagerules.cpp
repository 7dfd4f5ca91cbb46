/*
 * Holds the rules of the catalogue pages as free functions: enabling decisions from NTOPO and the
 * RecordFlags, conversions between stored texts and the choices a page shows, and the checks of
 * typed values. Apart from CHKCOLORINDEX, which shows a warning, and patternFiles, which lists
 * folders on disk, each function only computes its result from its arguments.
 */
#include "catalog/pages/pagerules.h"

#include "catalog/blockfiles.h"
#include "maker/mydir.h"
#include "platform/acadcolors.h"
#include "platform/messageservice.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace catalog::pages {

QString refusedColorName(int index, bool allowByLayer, bool allowByBlock)
{
    // Example: index 256 with allowByLayer false yields "VonLayer"; with allowByLayer true it
    // yields the empty text.
    if (index == platform::kColorByLayer && !allowByLayer)
        return QStringLiteral("VonLayer");
    if (index == platform::kColorByBlock && !allowByBlock)
        return QStringLiteral("VonBlock");
    return {};
}

int CHKCOLORINDEX(int index, bool allowByLayer, bool allowByBlock)
{
    const QString refused = refusedColorName(index, allowByLayer, allowByBlock);
    if (refused.isEmpty())
        return index;
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Farbauswahl");
    box.text = refused + QStringLiteral(" ist keine gültige Auswahl!") + QStringLiteral("\r\n")
               + QStringLiteral("Ich setze den Farbwert statt dessen auf ") + QString::number(7);
    box.icon = platform::MessageIcon::Warning;
    platform::messageService().showMessage(box);
    // The same 7 that the warning names is returned in place of the refused index.
    return 7;
}

QString storedColor(int index)
{
    // A field width of 3 right-aligns: 7 gives "  7". The width is a minimum, so a longer number
    // is not cut.
    return QStringLiteral("%1").arg(index, 3);
}

std::optional<int> layerColor(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // "  12 " gives 12; empty text, 0, 256 and "12a" give nothing.
    if (!ok || value < 1 || value > 255)
        return std::nullopt;
    return value;
}

QString modeForKind(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("HA_FL");
    case 2:
        return QStringLiteral("MARKI");
    case 3:
        return QStringLiteral("PUNKT");
    default:
        return {};
    }
}

TopologyEnabling topologyEnabling(int ntopo, int shownKind, bool commandChecked)
{
    // NTOPO 99 leaves every member false.
    if (ntopo == 99)
        return {};
    // The area boxes follow the kind the group shows, not NTOPO.
    return {true, shownKind == 1, commandChecked};
}

const QStringList &areaCodes()
{
    static const QStringList codes = {"FL", "HA", "HF", "RS", "PO", "BS", "US", "UM", "PS", "KO"};
    return codes;
}

int pictureNumber(const QString &code)
{
    // indexOf gives -1 for an unknown code, so the result is 0; "FL" gives 1 and "KO" gives 10.
    return int(areaCodes().indexOf(code)) + 1;
}

QString composeMode(const QString &storedMode, const QString &blackAndWhite, const QString &colour)
{
    const auto half = [](const QString &chosen, const QString &stored) {
        if (!chosen.isEmpty())
            return chosen;
        return stored.trimmed().isEmpty() ? QStringLiteral("KO") : stored;
    };
    // The stored halves are characters 0-1 and 3-4: for "HA_FL", an empty black-and-white choice
    // and the colour choice "RS" compose "HA_RS". An empty or short stored mode yields empty
    // halves, which become "KO": "KO_RS".
    return half(blackAndWhite, storedMode.left(2)) + u'_' + half(colour, storedMode.mid(3, 2));
}

bool neutralBoxEnabled(const QString &code)
{
    return code != u"UM" && code != u"HF";
}

const QList<LineWeight> &lineWeights()
{
    static const QList<LineWeight> weights = [] {
        QList<LineWeight> list{{QStringLiteral("Vorgabe"), -1}};
        for (int value : {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158,
                          200, 211})
            list.append({QStringLiteral("%1.%2 mm").arg(value / 100).arg(value % 100, 2, 10, QLatin1Char('0')), value});
        return list;
    }();
    return weights;
}

LayerSets layerEnabling(const RecordFlags &flags)
{
    LayerSets sets;
    switch (flags.NTOPO) {
    case 1:
        // Areas: a version's set is off as soon as any of its KO, UM or neutral flags is set.
        sets.blackAndWhite = !(flags.LSWKO || flags.LSWUM || flags.LSWNEUTRAL);
        sets.colour = !(flags.LFARBKO || flags.LFARBUM || flags.LFARBNEUTRAL);
        // Neutral is off only for an area without symbol whose versions both use UM, or neither of
        // which is neutral. Example: LNOSYMBOL with both neutral flags clear turns it off.
        sets.neutral = !(flags.LNOSYMBOL
                         && ((flags.LSWUM && flags.LFARBUM) || (!flags.LSWNEUTRAL && !flags.LFARBNEUTRAL)));
        sets.boundaries = true;
        break;
    case 2:
        sets.blackAndWhite = false;
        // Lines: LINIENTYP 5 enables both colour and boundaries, 2 only colour, 4 only boundaries.
        sets.colour = flags.LINIENTYP == 2 || flags.LINIENTYP == 5;
        sets.boundaries = flags.LINIENTYP == 4 || flags.LINIENTYP == 5;
        sets.neutral = true;
        break;
    case 3:
        // The members in order are boundaries, blackAndWhite, colour and neutral, so points get
        // the neutral set only.
        sets = {false, false, false, true};
        break;
    default: // no object, or no kind chosen
        sets = {false, false, false, false};
        break;
    }
    return sets;
}

LineSubForms lineSubForms(int ntopo, int pressedMode)
{
    LineSubForms shown;
    // Any object but a line shows no sub-form.
    if (ntopo != 2)
        return shown;
    shown.doublePolyline = pressedMode == 2 || pressedMode == 5;
    shown.blocks = pressedMode == 3;
    // Mode 5 shows the double and the triple polyline forms together.
    shown.triplePolyline = pressedMode == 5;
    shown.parkingSpaces = pressedMode == 6;
    return shown;
}

QString linePictureName(int lineMode, double side)
{
    switch (lineMode) {
    case 1:
        return QStringLiteral("BMPOVDARSTLINIE");
    case 2:
        // Only a side of exactly 1 picks the right-hand picture; 0 and -1 pick the left one.
        return side == 1 ? QStringLiteral("BMPOVDARSTDOPPPOLY") : QStringLiteral("BMPOVDARSTDOPPPOLYLI");
    case 3:
        return QStringLiteral("BMPOVDARSTPOLYBLOCK");
    case 4:
        return QStringLiteral("BMPOVDARSTLINIEBLOCK");
    case 5:
        return QStringLiteral("BMPOVDARSTDREIPOLYLI");
    case 6:
        return QStringLiteral("BMPOVDARSTLINIESTP");
    default:
        return {};
    }
}

QChar forbiddenLayerCharacter(const QString &name)
{
    static const QString forbidden = QStringLiteral(" äöüÄÖÜß<>|,;.:#'+*~`´^°!§$%&/()=²³{[]}\\@€\"");
    const QString trimmed = name.trimmed();
    // The forbidden list is walked in order, not the name: for "a.b c" the blank is reported,
    // since it comes before "." in the list.
    for (QChar c : forbidden) {
        if (trimmed.contains(c))
            return c;
    }
    return {};
}

HatchStyle hatchStyle(const QString &name)
{
    const qsizetype comma = name.indexOf(u',');
    if (comma < 0)
        return HatchStyle::None;
    // Only the text after the first comma counts, trimmed and upper-cased: "ANSI31, _o" reads
    // "_O", which is Outer.
    const QString suffix = name.mid(comma + 1).trimmed().toUpper();
    if (suffix == u"_I" || suffix == u"I")
        return HatchStyle::Ignore;
    if (suffix == u"_O" || suffix == u"A")
        return HatchStyle::Outer;
    if (suffix == u"_N" || suffix == u"N")
        return HatchStyle::Normal;
    return HatchStyle::None;
}

QString hatchStyleSuffix(HatchStyle style)
{
    switch (style) {
    case HatchStyle::Ignore:
        return QStringLiteral(",_I");
    case HatchStyle::Outer:
        return QStringLiteral(",_O");
    case HatchStyle::Normal:
        return QStringLiteral(",_N");
    case HatchStyle::None:
        break;
    }
    return {};
}

QString withHatchStyle(const QString &name, HatchStyle style)
{
    // "ANSI31,_I" with Normal gives "ANSI31,_N"; with None it gives "ANSI31".
    return name.section(u',', 0, 0).trimmed() + hatchStyleSuffix(style);
}

QStringList angleTexts(int step)
{
    QStringList angles;
    // A step of zero or less returns the empty list, as the loop would otherwise not end.
    if (step <= 0)
        return angles;
    for (int angle = 0; angle < 360; angle += step)
        angles.append(QStringLiteral("%1").arg(angle, 3));
    return angles;
}

HatchEnabling hatchEnabling(const RecordFlags &flags, int column)
{
    // Only areas that hatch in at least one version enable the page.
    if (flags.NTOPO != 1 || !(flags.LSWSCHRAFF || flags.LFARBSCHRAFF))
        return {};
    HatchEnabling enabling;
    enabling.controls = true;
    enabling.blackAndWhiteRadio = flags.LSWSCHRAFF;
    enabling.colourRadio = flags.LFARBSCHRAFF;
    // A column is enabled only when it is the chosen one and its version hatches.
    enabling.blackAndWhiteColumn = flags.LSWSCHRAFF && column == 1;
    enabling.colourColumn = flags.LFARBSCHRAFF && column == 2;
    return enabling;
}

QString PatternFile::path() const
{
    return QDir(folder).filePath(fileName);
}

QList<PatternFile> patternFiles(const QStringList &folders)
{
    QList<PatternFile> files;
    QStringList listed;
    for (const QString &entry : folders) {
        if (entry.trimmed().isEmpty())
            continue;
        const QString folder = supportFolderOnDisk(entry.trimmed());
        // Duplicates are found after supportFolderOnDisk has resolved the entry, by exact text, so
        // two entries resolving to the same folder are listed once.
        if (listed.contains(folder))
            continue;
        listed.append(folder);
        for (const maker::MyDirEntry &file : maker::MyDir(folder + QStringLiteral("*.PAT")))
            files.append({file.name, folder});
    }
    return files;
}

QStringList patternFileTexts(const QList<PatternFile> &files)
{
    QStringList texts;
    for (const PatternFile &file : files) {
        const auto sameName = [&file](const PatternFile &other) {
            return other.fileName.compare(file.fileName, Qt::CaseInsensitive) == 0;
        };
        // Counts matches over the whole list for each file, ignoring case: two "acad.pat" in
        // different folders both get their folder appended, and a file unique by name keeps the
        // bare name.
        const bool repeated = std::count_if(files.begin(), files.end(), sameName) > 1;
        texts.append(repeated ? file.fileName + QStringLiteral(" (") + file.folder + u')' : file.fileName);
    }
    return texts;
}

QList<PatternItem> patternItems(const platform::HatchPatternFile &file)
{
    QList<PatternItem> items;
    for (const platform::HatchPattern &pattern : file.patterns) {
        // The bare name is kept apart as the item's name, whatever the shown text.
        const QString text = pattern.description.isEmpty() ? pattern.name
                                                           : pattern.name + QStringLiteral(" (") + pattern.description + u')';
        items.append({text, pattern.name});
    }
    return items;
}

bool angleOnScreen(const QString &storedAngle)
{
    // "Pause" becomes "PAUSE", which contains "PAU".
    return storedAngle.trimmed().toUpper().contains(QLatin1String("PAU"));
}

int scalingChoice(const QString &storedScaling)
{
    static const QStringList choices = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    // " 1 " gives 1; "3" or an empty text gives -1.
    return int(choices.indexOf(storedScaling.trimmed()));
}

SymbolEnabling symbolEnabling(const RecordFlags &flags, bool angleOnScreen, int scaling)
{
    const bool area = flags.NTOPO == 1 && !flags.LNOSYMBOL;
    // A line, or an area without its symbol, leaves every member false.
    if (!area && flags.NTOPO != 3)
        return {};
    return {true, area, !angleOnScreen, scaling == 0};
}

bool otherBlockName(const QString &stored, const QString &typed)
{
    // " abc" and "ABC" name the same block, so this returns false.
    return stored.trimmed().toUpper() != typed.trimmed().toUpper();
}

VersionColumns offsetPolylineEnabling(const RecordFlags &flags)
{
    const bool area = flags.NTOPO == 1;
    return {area && (flags.LSWPO || flags.LSWUS), area && (flags.LFARBPO || flags.LFARBUS)};
}

VersionColumns wideNarrowEnabling(const RecordFlags &flags)
{
    const bool area = flags.NTOPO == 1;
    return {area && flags.LSWBS, area && flags.LFARBBS};
}

LegendEnabling legendEnabling(int ntopo, bool statuteChecked, bool blockChecked)
{
    if (ntopo == 99)
        return {};
    return {true, statuteChecked, blockChecked};
}

WeightRange weightRange(int fieldLength)
{
    const int places = std::clamp(fieldLength, 1, 18);
    qint64 highest = 9;
    // The place count is clamped to 1..18; eighteen nines still fit in qint64.
    for (int i = 1; i < places; ++i)
        highest = highest * 10 + 9;
    // One place holds the minus sign.
    return {-(highest / 10), highest};
}

std::optional<qint64> weightValue(const QString &text, int fieldLength)
{
    const QString trimmed = text.trimmed();
    // Empty or blank text stands for 0.
    if (trimmed.isEmpty())
        return 0;
    static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]+$"));
    // Refuses "+5", "1.0" and inner blanks before conversion.
    if (!wholeNumber.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    const WeightRange range = weightRange(fieldLength);
    // toLongLong fails beyond qint64, and the range check catches values too wide for the field.
    if (!ok || value < range.lowest || value > range.highest)
        return std::nullopt;
    return value;
}

QString weightMessage(int fieldLength)
{
    const WeightRange range = weightRange(fieldLength);
    return QStringLiteral("Die Wertigkeit muß eine ganze Zahl von %1 bis %2 sein!").arg(range.lowest).arg(range.highest);
}

VersionColumns edgeSignatureColumns(const RecordFlags &flags)
{
    if (flags.NTOPO == 1)
        return {flags.LSWRS || flags.LSWUS || flags.LSWBS, flags.LFARBRS || flags.LFARBUS || flags.LFARBBS};
    // A line uses the black-and-white column only, and only for edge signature.
    if (flags.NTOPO == 2)
        return {flags.LSWRS, false};
    return {};
}

VersionColumns polylineSignatureColumns(const RecordFlags &flags)
{
    if (flags.NTOPO != 1)
        return {};
    return {flags.LSWPS, flags.LFARBPS};
}

ContourShown contourShown(const QString &closed, int cornerElement)
{
    const QString stored = closed.trimmed();
    // "T" means closed whatever the corner element, and the minimum distance stays off.
    if (stored == u"T")
        return {Contour::Closed, false};
    // Any text other than "T" or "F", including the empty one, shows nothing.
    if (stored != u"F")
        return {};
    switch (cornerElement) {
    case 1:
        return {Contour::OpenWithCorner, true};
    case 0:
        return {Contour::OpenWithoutCorner, true};
    default:
        // "F" with an unknown corner element shows no button but still counts as open.
        return {Contour::None, true};
    }
}

ContourFields contourFields(Contour contour)
{
    switch (contour) {
    case Contour::Closed:
        return {QStringLiteral("T"), 0};
    case Contour::OpenWithCorner:
        return {QStringLiteral("F"), 1};
    case Contour::OpenWithoutCorner:
        return {QStringLiteral("F"), 0};
    case Contour::None:
        break;
    }
    // None stores an empty text and 0; contourShown reads these back as None.
    return {};
}

} // namespace catalog::pages
