#include "catalog/pages/pagerules.h"

#include "platform/acadcolors.h"
#include "platform/messageservice.h"

#include <QDir>

namespace catalog::pages {

QString refusedColorName(int index, bool allowByLayer, bool allowByBlock)
{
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
    return 7;
}

QString storedColor(int index)
{
    return QStringLiteral("%1").arg(index, 3);
}

std::optional<int> layerColor(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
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
    if (ntopo == 99)
        return {};
    return {true, shownKind == 1, commandChecked};
}

const QStringList &areaCodes()
{
    static const QStringList codes = {"FL", "HA", "HF", "RS", "PO", "BS", "US", "UM", "PS", "KO"};
    return codes;
}

int pictureNumber(const QString &code)
{
    return int(areaCodes().indexOf(code)) + 1;
}

QString composeMode(const QString &storedMode, const QString &blackAndWhite, const QString &colour)
{
    const auto half = [](const QString &chosen, const QString &stored) {
        if (!chosen.isEmpty())
            return chosen;
        return stored.trimmed().isEmpty() ? QStringLiteral("KO") : stored;
    };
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
        sets.blackAndWhite = !(flags.LSWKO || flags.LSWUM || flags.LSWNEUTRAL);
        sets.colour = !(flags.LFARBKO || flags.LFARBUM || flags.LFARBNEUTRAL);
        sets.neutral = !(flags.LNOSYMBOL
                         && ((flags.LSWUM && flags.LFARBUM) || (!flags.LSWNEUTRAL && !flags.LFARBNEUTRAL)));
        sets.boundaries = true;
        break;
    case 2:
        if (flags.LINIENTYP >= 1 && flags.LINIENTYP <= 5) {
            sets.blackAndWhite = false;
            sets.colour = flags.LINIENTYP == 2 || flags.LINIENTYP == 5;
        }
        sets.boundaries = flags.LINIENTYP == 4 || flags.LINIENTYP == 5;
        sets.neutral = true;
        break;
    case 3:
        sets = {false, false, false, true};
        break;
    default: // no object, or no kind chosen
        sets = {false, false, false, false};
        break;
    }
    return sets;
}

QChar forbiddenLayerCharacter(const QString &name)
{
    static const QString forbidden = QStringLiteral(" äöüÄÖÜß<>|,;.:#'+*~`´^°!§$%&/()=²³{[]}\\@€\"");
    const QString trimmed = name.trimmed();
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
    return name.section(u',', 0, 0).trimmed() + hatchStyleSuffix(style);
}

QStringList angleTexts(int step)
{
    QStringList angles;
    if (step <= 0)
        return angles;
    for (int angle = 0; angle < 360; angle += step)
        angles.append(QStringLiteral("%1").arg(angle, 3));
    return angles;
}

HatchEnabling hatchEnabling(const RecordFlags &flags, int column)
{
    if (flags.NTOPO != 1 || !(flags.LSWSCHRAFF || flags.LFARBSCHRAFF))
        return {};
    HatchEnabling enabling;
    enabling.controls = true;
    enabling.blackAndWhiteRadio = flags.LSWSCHRAFF;
    enabling.colourRadio = flags.LFARBSCHRAFF;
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
    for (const QString &entry : folders) {
        const QString folder = entry.trimmed();
        if (folder.isEmpty())
            continue;
        const QDir dir(folder);
        const QStringList names = dir.entryList({QStringLiteral("*.pat")}, QDir::Files | QDir::Readable,
                                                QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names)
            files.append({name, dir.absolutePath() + u'/'});
    }
    return files;
}

QList<PatternItem> patternItems(const platform::HatchPatternFile &file)
{
    QList<PatternItem> items;
    for (const platform::HatchPattern &pattern : file.patterns) {
        const QString text = pattern.description.isEmpty() ? pattern.name
                                                           : pattern.name + QStringLiteral(" (") + pattern.description + u')';
        items.append({text, pattern.name});
    }
    return items;
}

bool angleOnScreen(const QString &storedAngle)
{
    return storedAngle.trimmed().toUpper().contains(QLatin1String("PAU"));
}

int scalingChoice(const QString &storedScaling)
{
    static const QStringList choices = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    return int(choices.indexOf(storedScaling.trimmed()));
}

SymbolEnabling symbolEnabling(const RecordFlags &flags, bool angleOnScreen, int scaling)
{
    const bool area = flags.NTOPO == 1 && !flags.LNOSYMBOL;
    if (!area && flags.NTOPO != 3)
        return {};
    return {true, area, !angleOnScreen, scaling == 0};
}

bool otherBlockName(const QString &stored, const QString &typed)
{
    return stored.trimmed().toUpper() != typed.trimmed().toUpper();
}

} // namespace catalog::pages
