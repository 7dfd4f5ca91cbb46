/*
 * Helpers on catalogue records: they locate the profile's table file, write default field values
 * into a record, classify codes, map codes and line modes to numbers, and derive display flags.
 * flagSource copies the current record's fields into a FlagSource, and recordFlags derives the
 * flags from that copy, so the flag rules need no open table.
 */
#include "catalog/catalogrecord.h"

#include "platform/pathresolver.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace catalog {

dbObjVerw::dbObjVerw(QObject *parent) : maker::dbFestsetz({}, true, parent)
{
}

// The path is the work directory plus the current profile name plus ".DBF", passed through the
// platform resolver; an empty result means the file exists.
QString missingCatalogueTable()
{
    const QString file =
        platform::resolvePath(QDir(maker::workDirectory()).filePath(maker::GetCurrentProfile(true) + QStringLiteral(".DBF")));
    return QFileInfo(file).isFile() ? QString() : file;
}

// Writes into the table's current record; put gives one value to each listed field.
void SETDEFAULTS(maker::MYSERVER &table)
{
    const auto put = [&table](std::initializer_list<const char *> names, const QVariant &value) {
        for (const char *name : names)
            table.FIELDPUT(QString::fromLatin1(name), value);
    };
    put({"L_N_NAM"}, QStringLiteral("bn-"));
    put({"L_S_NAM"}, QStringLiteral("bs-"));
    put({"L_F_NAM"}, QStringLiteral("bf-"));
    put({"L_G_NAM"}, QStringLiteral("bg-"));
    put({"L_N_LTP", "L_S_LTP", "L_F_LTP", "L_G_LTP"}, QStringLiteral("continuous"));
    put({"LTSCALE", "LTSCALE_S", "LTSCALE_F", "LTSCALE_N"}, QStringLiteral("1"));
    // A width of 3 right-aligns the number, so these colour fields get "  7".
    put({"L_N_FAR", "L_S_FAR", "L_F_FAR", "L_G_FAR"}, QStringLiteral("%1").arg(7, 3));
    put({"S_X_FACT", "S_Y_FACT"}, QStringLiteral("1"));
    put({"S_WIN"}, QStringLiteral("0"));
    put({"RS_EINH"}, QStringLiteral("2"));
    put({"RS_MIN", "RS_VSZ"}, QStringLiteral("1"));
    put({"RS_EINH_F"}, QStringLiteral("2"));
    put({"RS_MIN_F", "RS_VSZ_F"}, QStringLiteral("1"));
    put({"HPANG", "HPANG_F"}, QStringLiteral("0"));
    put({"HPSCALE", "HPSCALE_F"}, QStringLiteral("1.0"));
    put({"MODE"}, QStringLiteral("MARKI"));
    put({"ST_MINBR"}, 2.3);
    put({"ST_MAXBR", "ST_IDLBR"}, 2.5);
    put({"ST_ANPASS"}, QStringLiteral("1"));
}

// Spaces are removed first, so "12 000" counts as "12000". The group test runs before the subgroup
// test, because "12000" also ends in "00". "12300" is a subgroup, "12345" an entry, and any length
// other than 5 an entry.
CodeLevel codeLevel(const QString &code)
{
    QString bare = code;
    bare.remove(u' ');
    if (bare.size() != 5)
        return CodeLevel::Entry;
    if (bare.mid(2) == u"000")
        return CodeLevel::Group;
    if (bare.mid(3) == u"00")
        return CodeLevel::Subgroup;
    return CodeLevel::Entry;
}

// Unlike codeLevel, this keeps inner spaces and ignores the length: "12000" and "12000X" are group
// rows, "12 000" is not.
bool isGroupRow(const QString &code)
{
    return code.trimmed().mid(2, 3) == u"000";
}

// True only for a non-empty code of ASCII digits once outer blanks are trimmed.
bool isObjectCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return false;
    for (QChar c : trimmed)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Returns an image number counted from 1. The second check rejects a leading or trailing blank in
// the first two characters, which toInt alone would accept. Examples: "05..." gives 6, "20..." 17,
// "43..." 22, and "99..." or " 5..." 25.
int treeImage(const QString &code)
{
    bool isNumber = false;
    const int n = code.left(2).toInt(&isNumber);
    if (!isNumber || code.left(2).trimmed().size() != code.left(2).size())
        return 25;
    if (n >= 1 && n <= 15)
        return n + 1;
    if (n == 20)
        return 17;
    if (n == 30)
        return 18;
    if (n >= 40 && n <= 47)
        return n - 21;
    return 25; // numbers past the image list included
}

const QStringList &lineModes()
{
    static const QStringList modes = {QStringLiteral("MARKI"),  QStringLiteral("MARKI2"), QStringLiteral("MARKI3"),
                                      QStringLiteral("MARKI6"), QStringLiteral("MARKI9"), QStringLiteral("MARK10")};
    return modes;
}

// Text without MARK gives 1; a MARK mode outside the list gives 0 (indexOf -1 plus 1). " marki3"
// gives 3.
int lineModeNumber(const QString &mode)
{
    const QString code = mode.trimmed().toUpper();
    if (!code.contains(QLatin1String("MARK")))
        return 1;
    return int(lineModes().indexOf(code)) + 1;
}

// NTOPO is FLAECHE truncated. A zero on a group row, or the absence of a record, becomes 99. The
// mode holds the black-and-white code in characters 0 to 1 and the colour code in 3 to 4; "HA RS"
// sets LSWSCHRAFF and LFARBRS.
RecordFlags recordFlags(const FlagSource &record)
{
    RecordFlags flags;
    flags.NTOPO = int(record.flaeche);
    if (flags.NTOPO == 0 && isGroupRow(record.code))
        flags.NTOPO = 99;
    if (!record.hasRecord)
        flags.NTOPO = 99;

    const QString blackAndWhite = record.mode.left(2);
    const QString colour = record.mode.mid(3, 2);
    const auto is = [](const QString &code, std::initializer_list<const char *> values) {
        for (const char *value : values)
            if (code == QLatin1String(value))
                return true;
        return false;
    };
    flags.LSWSCHRAFF = is(blackAndWhite, {"HA", "HF"});
    flags.LFARBSCHRAFF = is(colour, {"HA", "HF"});
    flags.LSWRS = blackAndWhite == u"RS" || record.mode.startsWith(QLatin1String("MARKI6"));
    flags.LFARBRS = colour == u"RS";
    // The references point into flags, so the loop sets each pair's two flags directly.
    const struct
    {
        const char *code;
        bool &blackAndWhite;
        bool &colour;
    } pairs[] = {{"PO", flags.LSWPO, flags.LFARBPO}, {"BS", flags.LSWBS, flags.LFARBBS}, {"PS", flags.LSWPS, flags.LFARBPS},
                 {"US", flags.LSWUS, flags.LFARBUS}, {"KO", flags.LSWKO, flags.LFARBKO}, {"UM", flags.LSWUM, flags.LFARBUM}};
    for (const auto &pair : pairs) {
        pair.blackAndWhite = blackAndWhite == QLatin1String(pair.code);
        pair.colour = colour == QLatin1String(pair.code);
    }

    // Only NTOPO 2 carries a line type; any other value gives 0.
    flags.LINIENTYP = flags.NTOPO == 2 ? lineModeNumber(record.mode) : 0;

    flags.LSWNEUTRAL = record.darstNSw == u"1";
    flags.LFARBNEUTRAL = record.darstNF == u"1";
    // Anything but exactly "1", an empty value included, means no symbol.
    flags.LNOSYMBOL = record.mitSymb != u"1";
    return flags;
}

FlagSource flagSource(maker::MYSERVER &table)
{
    FlagSource source;
    // The other fields are read only when the table is in use and on a record; otherwise they keep
    // their defaults.
    source.hasRecord = table.USED() && !table.ISEOF() && !table.ISBOF();
    if (!source.hasRecord)
        return source;
    source.flaeche = table.FIELDGET(QStringLiteral("FLAECHE")).toDouble();
    source.code = table.FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed();
    source.mode = table.FIELDGET(QStringLiteral("MODE")).toString();
    source.darstNSw = table.FIELDGET(QStringLiteral("DARST_N_SW")).toString();
    source.darstNF = table.FIELDGET(QStringLiteral("DARST_N_F")).toString();
    source.mitSymb = table.FIELDGET(QStringLiteral("MITSYMB")).toString();
    return source;
}

} // namespace catalog
