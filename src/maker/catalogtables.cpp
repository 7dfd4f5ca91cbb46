/*
 * Defines the catalogue record layout and the table servers for the profile list, the catalogue
 * tables and the balance schemas. Every constructor hands MYSERVER a table that createIfMissing
 * makes when absent, then adds its index orders only if the table opened (USED). GetCurrentProfile
 * reads the profile name from the INI object published under OINI or from the registry and maps it
 * to a table through dbObjProf; dbFestsetz uses that table when given no file.
 */
#include "maker/catalogtables.h"

#include "maker/collationtext.h"
#include "maker/globalstore.h"
#include "maker/profilefile.h"
#include "maker/registry.h"

namespace maker {

namespace {

// Used both as the profile name when none is set and as the profile whose table is the second
// choice.
const QString profileFallback = QStringLiteral("Standard");
// The last choice for the current table when neither profile is listed.
const QString masterTable = QStringLiteral("BRNT");

// Character fields with the same width for the black-and-white version and the colour
// version, or for the four layer sets.
void addAll(Structure &layout, std::initializer_list<const char *> names, const char *type, int length,
            int decimals = 0)
{
    // Each name gets the same type, width and decimals; the field order in the table follows the
    // order of the calls.
    for (const char *name : names)
        layout.append({QString::fromLatin1(name), QString::fromLatin1(type), length, decimals});
}

Structure buildCatalogueLayout()
{
    Structure layout;
    // Identity and state.
    addAll(layout, {"CODE_NR"}, "C", 20);
    addAll(layout, {"TYPUS"}, "C", 120);
    addAll(layout, {"FLAECHE"}, "N", 1);
    addAll(layout, {"MODE"}, "C", 6);
    addAll(layout, {"USERMOD"}, "L", 1);
    addAll(layout, {"ALT_CODE"}, "C", 20);
    // Topology.
    addAll(layout, {"MITSYMB", "INSEL_KENN", "UEBERL", "OBJBEF"}, "C", 1);
    addAll(layout, {"BEFEHL"}, "C", 40);
    // Area representation.
    addAll(layout, {"DARST_N_SW", "DARST_N_F"}, "C", 1);
    // Line representation.
    addAll(layout, {"RSFP1ABR", "RSFP1BREIT"}, "N", 8, 2);
    addAll(layout, {"RSFP1VSZ"}, "N", 2);
    addAll(layout, {"RSFP3ABR", "RSFP3BREIT"}, "N", 8, 2);
    addAll(layout, {"RSFP3VSZ"}, "N", 2);
    addAll(layout, {"SYMB2", "ST_BLK"}, "C", 40);
    addAll(layout, {"ST_MINBR", "ST_MAXBR", "ST_IDLBR"}, "N", 6, 2);
    addAll(layout, {"ST_ANPASS"}, "C", 1);
    addAll(layout, {"ST_BAUMBLK"}, "C", 40);
    // Symbol.
    addAll(layout, {"SYMB"}, "C", 40);
    addAll(layout, {"S_WIN"}, "C", 10);
    addAll(layout, {"M_SCAL"}, "C", 1);
    addAll(layout, {"S_X_FACT", "S_Y_FACT"}, "C", 10);
    addAll(layout, {"MITDLG", "MITTBOX"}, "C", 1);
    // Hatch.
    addAll(layout, {"HPNAME", "HPNAME_F"}, "C", 40);
    addAll(layout, {"HPANG", "HPANG_F", "HPSCALE", "HPSCALE_F"}, "C", 10);
    addAll(layout, {"HPCOLOR", "HPCOLOR_F"}, "C", 3);
    // Edge signature.
    addAll(layout, {"RS_BLK", "RS_BLK_F"}, "C", 40);
    addAll(layout, {"RS_EINH", "RS_EINH_F", "RS_MIN", "RS_MIN_F", "RS_VSZ", "RS_VSZ_F"}, "C", 10);
    addAll(layout, {"RS_ABST0", "RS_ABST0_F"}, "C", 1);
    addAll(layout, {"RSNB1ECKE", "RSNB1ECKEF"}, "N", 1);
    addAll(layout, {"RSECKDREH", "RSECKDREHF"}, "C", 1);
    addAll(layout, {"RS_EBLK_SW", "RS_EBLK_F"}, "C", 40);
    // Offset polylines.
    addAll(layout, {"RS_VSZP2", "RS_PW_2", "RS_VSZP1", "RS_PW_1"}, "N", 8, 2);
    // Wide and narrow representation.
    addAll(layout, {"BS_LIN_SW", "BS_LIN_F"}, "C", 40);
    // Edge signature with polyline sections.
    addAll(layout, {"RSPOLYRI", "RSPOLYRI_F"}, "C", 1);
    addAll(layout, {"RSPOLYLT", "RSPOLYLT_F"}, "C", 40);
    // Layers.
    addAll(layout, {"L_G_NAM", "L_S_NAM", "L_F_NAM", "L_N_NAM"}, "C", 40);
    addAll(layout, {"L_G_FAR", "L_S_FAR", "L_F_FAR", "L_N_FAR"}, "C", 3);
    addAll(layout, {"L_G_LTP", "L_S_LTP", "L_F_LTP", "L_N_LTP"}, "C", 40);
    addAll(layout, {"LTSCALE", "LTSCALE_S", "LTSCALE_F", "LTSCALE_N"}, "C", 10);
    addAll(layout, {"L_G_LSTARK", "L_S_LSTARK", "L_F_LSTARK", "L_N_LSTARK"}, "N", 4);
    addAll(layout, {"L_G_PLOT", "L_S_PLOT", "L_F_PLOT", "L_N_PLOT"}, "N", 1);
    // Legend and balance.
    addAll(layout, {"RECHT", "RECHT2"}, "C", 100);
    // A memo field: width 10 in the record, its text kept in the memo file.
    addAll(layout, {"BESCHR"}, "M", 10);
    addAll(layout, {"WERT1", "WERT2", "WERT3"}, "N", 3);
    addAll(layout, {"LEGPUTSATZ"}, "C", 1);
    addAll(layout, {"LEGSATZUNG"}, "M", 10);
    addAll(layout, {"LEGPUTBLK"}, "C", 1);
    addAll(layout, {"LEGBLOCK"}, "C", 40);
    return layout;
}

// The same text as core::settingsKey() without a subkey.
const QString programKey = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5");
const QString systemSection = QStringLiteral("System");

QString currentProfileName()
{
    // A null pointer when nothing is published under OINI, in which case the registry value
    // decides.
    const auto *ini = GetGlobal(QStringLiteral("OINI")).value<IniFileSpec *>();
    // Only the exact text "15" selects the INI; " 15" or "15.0" falls to the registry.
    const QString name = ini && ini->GetString(systemSection, QStringLiteral("ACADVersion")) == u"15"
                             ? ini->GetString(systemSection, QStringLiteral("Profil"))
                             : RegistryReadString(HKEY_CURRENT_USER, programKey, QStringLiteral("CurrentProfile"));
    // A name of blanks only counts as empty and gives "Standard".
    return name.trimmed().isEmpty() ? profileFallback : name.trimmed();
}

} // namespace

const Structure &catalogueLayout()
{
    // Built once, on first use, and shared by every caller.
    static const Structure layout = buildCatalogueLayout();
    return layout;
}

QString GetCurrentProfile(bool asTable)
{
    const QString name = currentProfileName();
    if (!asTable)
        return name;
    dbObjProf profiles;
    // Example: profile "Altbau" missing from the list gives an empty table, then Standard's DATEI
    // is tried, and failing that "BRNT".
    QString table = profiles.tableOf(name);
    if (table.isEmpty())
        table = profiles.tableOf(profileFallback);
    return table.isEmpty() ? masterTable : table;
}

bool SetCurrentProfile(const QString &name, QString *error)
{
    auto *ini = GetGlobal(QStringLiteral("OINI")).value<IniFileSpec *>();
    // Without a published INI object only the registry is written. The INI is written first, so
    // when the registry write then fails the INI already holds the new name.
    if (ini && !ini->WriteString(systemSection, QStringLiteral("Profil"), name.trimmed())) {
        if (error)
            *error = ini->lastError();
        return false;
    }
    if (!RegistryWrite(HKEY_CURRENT_USER, programKey, QStringLiteral("CurrentProfile"), name.trimmed())) {
        if (error)
            *error = QStringLiteral("Ich konnte das aktuelle Profil nicht in den Einstellungen speichern.");
        return false;
    }
    return true;
}

dbObjProf::dbObjProf(QObject *parent)
    : MYSERVER(createIfMissing(QStringLiteral("OBJPROF.DBF"),
                               {{"NR", "N", 6, 0}, {"PNAME", "C", 60, 0}, {"INFO", "M", 10, 0}, {"DATEI", "C", 8, 0}}),
               true, false, QStringLiteral("DBFCDX"), parent)
{
    // When the table could not be opened no order is created and tableOf answers empty.
    if (USED())
        ensureOrder(QStringLiteral("PNAME"), QStringLiteral("UPPER(PNAME)"));
}

QString dbObjProf::tableOf(const QString &name)
{
    // The name is upper-cased to match the order key UPPER(PNAME), so "altbau " finds "ALTBAU".
    if (!USED() || !SEEK(collationUpper(name.trimmed())))
        return {};
    return FIELDGETTRIM(QStringLiteral("DATEI")).trimmed();
}

dbFestsetz::dbFestsetz(const QString &file, bool shared, QObject *parent)
    : MYSERVER(createIfMissing(file.isEmpty() ? GetCurrentProfile(true) : file, catalogueLayout()), shared, false,
               QStringLiteral("DBFCDX"), parent)
{
    if (!USED())
        return;
    // CODE_NR first: it is the order a plain server opening the table takes.
    const QString codeOrder = QStringLiteral("CODE_NR");
    ensureOrder(codeOrder, QStringLiteral("UPPER(CODE_NR)"));
    const QString oldCodeOrder = QStringLiteral("alt_code");
    // FIELDPOS above zero means the table has ALT_CODE; an existing alt_code order is left
    // untouched.
    if (FIELDPOS(QStringLiteral("ALT_CODE")) > 0 && !ORDERNAMES().contains(oldCodeOrder, Qt::CaseInsensitive)) {
        ensureOrder(oldCodeOrder, QStringLiteral("upper(ALT_CODE)"));
        // After building alt_code, CODE_NR is selected again and the record pointer put on the
        // first record, so the table is left in CODE_NR order.
        SETORDER(codeOrder);
        GOTOP();
    }
}

dbFlBil::dbFlBil(QObject *parent)
    : MYSERVER(createIfMissing(QStringLiteral("FLBIL.DBF"), {{"NAME", "C", 60, 0}, {"BIL_NR", "N", 3, 0}}), true,
               false, QStringLiteral("DBFCDX"), parent)
{
    if (USED())
        ensureOrder(QStringLiteral("FlBilN"), QStringLiteral("UPPER(NAME)"));
}

dbFlBilDef::dbFlBilDef(QObject *parent)
    : MYSERVER(createIfMissing(QStringLiteral("FLBILDEF.DBF"),
                               {{"BIL_NR", "N", 3, 0},
                                {"ART", "N", 1, 0},
                                {"NAME", "C", 160, 0},
                                {"EBENE", "N", 1, 0},
                                {"CODE_NR", "C", 20, 0},
                                {"PARENTCODE", "C", 20, 0},
                                {"PARENTNAME", "C", 160, 0}}),
               true, false, QStringLiteral("DBFCDX"), parent)
{
    if (!USED())
        return;
    // STR(BIL_NR,3,0) right-aligns the schema number in three characters, e.g. 7 as "  7", so the
    // records of one schema sort together.
    const QString schema = QStringLiteral("STR(BIL_NR,3,0)");
    ensureOrder(QStringLiteral("NAME"), schema + QStringLiteral("+UPPER(NAME)"));
    // PADR cuts or pads CODE_NR to 10 characters, although the field is 20 wide.
    ensureOrder(QStringLiteral("CODE"), schema + QStringLiteral("+PADR(CODE_NR,10)+PARENTNAME"));
    ensureOrder(QStringLiteral("PARENTNAME"), schema + QStringLiteral("+UPPER(PARENTNAME)"));
    ensureOrder(QStringLiteral("EBENE"), schema + QStringLiteral("+STR(EBENE,1,0)"));
}

} // namespace maker
