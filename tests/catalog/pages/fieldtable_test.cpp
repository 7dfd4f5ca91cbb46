// Every field of a catalogue record that the catalogue's field table says a page edits has a
// control on that page (the window's own fields, the save and the profile update aside).

#include "pagefixture.h"

namespace {

struct EditedOn
{
    const char *field;
    std::initializer_list<const char *> tabs;
};

// The record's fields with the tabs on which they are edited. Not listed: CODE_NR and TYPUS
// (the window's own edits), USERMOD (set by the save), ALT_CODE (the profile update), and the
// fields whose controls their pages keep hidden: RSPOLYRI, RSPOLYLT and their colour twins
// (the side and line-type rows of the polyline signature page) and BESCHR (the legend page's
// description row).
const EditedOn fieldTable[] = {
    {"FLAECHE", {"ART"}}, {"MODE", {"ART", "DARSTELLUNG", "DARSTELL_LIN"}},
    {"MITSYMB", {"ART"}}, {"INSEL_KENN", {"ART"}}, {"UEBERL", {"ART"}}, {"OBJBEF", {"ART"}}, {"BEFEHL", {"ART"}},
    {"DARST_N_SW", {"DARSTELLUNG"}}, {"DARST_N_F", {"DARSTELLUNG"}},
    {"RSFP1ABR", {"DARSTELL_LIN"}}, {"RSFP1BREIT", {"DARSTELL_LIN"}}, {"RSFP1VSZ", {"DARSTELL_LIN"}},
    {"RSFP3ABR", {"DARSTELL_LIN"}}, {"RSFP3BREIT", {"DARSTELL_LIN"}}, {"RSFP3VSZ", {"DARSTELL_LIN"}},
    {"SYMB2", {"DARSTELL_LIN"}}, {"ST_BLK", {"DARSTELL_LIN"}}, {"ST_MINBR", {"DARSTELL_LIN"}},
    {"ST_MAXBR", {"DARSTELL_LIN"}}, {"ST_IDLBR", {"DARSTELL_LIN"}}, {"ST_ANPASS", {"DARSTELL_LIN"}},
    {"ST_BAUMBLK", {"DARSTELL_LIN"}},
    {"SYMB", {"SBL", "DARSTELL_LIN"}}, {"S_WIN", {"SBL"}}, {"M_SCAL", {"SBL"}}, {"S_X_FACT", {"SBL"}},
    {"S_Y_FACT", {"SBL"}}, {"MITDLG", {"SBL"}}, {"MITTBOX", {"SBL"}},
    {"HPNAME", {"SCHRAFFUR"}}, {"HPNAME_F", {"SCHRAFFUR"}}, {"HPANG", {"SCHRAFFUR"}}, {"HPANG_F", {"SCHRAFFUR"}},
    {"HPSCALE", {"SCHRAFFUR"}}, {"HPSCALE_F", {"SCHRAFFUR"}}, {"HPCOLOR", {"SCHRAFFUR"}}, {"HPCOLOR_F", {"SCHRAFFUR"}},
    {"RS_BLK", {"RS", "BS"}}, {"RS_BLK_F", {"RS", "BS"}}, {"RS_EINH", {"RS", "RSPOLY"}},
    {"RS_EINH_F", {"RS", "RSPOLY"}}, {"RS_MIN", {"RS"}}, {"RS_MIN_F", {"RS"}}, {"RS_VSZ", {"RS", "RSPOLY"}},
    {"RS_VSZ_F", {"RS", "RSPOLY"}}, {"RS_ABST0", {"RS"}}, {"RS_ABST0_F", {"RS"}}, {"RSNB1ECKE", {"RS"}},
    {"RSNB1ECKEF", {"RS"}}, {"RSECKDREH", {"RS"}}, {"RSECKDREHF", {"RS"}}, {"RS_EBLK_SW", {"RS"}},
    {"RS_EBLK_F", {"RS"}},
    {"RS_VSZP2", {"VP"}}, {"RS_PW_2", {"VP", "RSPOLY"}}, {"RS_VSZP1", {"VP"}}, {"RS_PW_1", {"VP", "RSPOLY"}},
    {"BS_LIN_SW", {"BS"}}, {"BS_LIN_F", {"BS"}},
    {"L_G_NAM", {"LAYER"}}, {"L_S_NAM", {"LAYER"}}, {"L_F_NAM", {"LAYER"}}, {"L_N_NAM", {"LAYER"}},
    {"L_G_FAR", {"LAYER"}}, {"L_S_FAR", {"LAYER"}}, {"L_F_FAR", {"LAYER"}}, {"L_N_FAR", {"LAYER"}},
    {"L_G_LTP", {"LAYER"}}, {"L_S_LTP", {"LAYER"}}, {"L_F_LTP", {"LAYER"}}, {"L_N_LTP", {"LAYER"}},
    {"LTSCALE", {"LAYER"}}, {"LTSCALE_S", {"LAYER"}}, {"LTSCALE_F", {"LAYER"}}, {"LTSCALE_N", {"LAYER"}},
    {"L_G_LSTARK", {"LAYER"}}, {"L_S_LSTARK", {"LAYER"}}, {"L_F_LSTARK", {"LAYER"}}, {"L_N_LSTARK", {"LAYER"}},
    {"L_G_PLOT", {"LAYER"}}, {"L_S_PLOT", {"LAYER"}}, {"L_F_PLOT", {"LAYER"}}, {"L_N_PLOT", {"LAYER"}},
    {"RECHT", {"INFO"}}, {"RECHT2", {"INFO"}}, {"WERT1", {"INFO"}}, {"WERT2", {"INFO"}}, {"WERT3", {"INFO"}},
    {"LEGPUTSATZ", {"INFO"}}, {"LEGSATZUNG", {"INFO"}}, {"LEGPUTBLK", {"INFO"}}, {"LEGBLOCK", {"INFO"}},
};

TEST_F(PageTest, EveryCatalogueFieldHasAControlOnThePageThatEditsIt)
{
    writeCatalogue({{"01102", 1, "HA_FL"}});
    catalog::WDTAOBJVERW &window = open("ART");
    go("01102");
    const QStringList tabs = catalog::WDTAOBJVERW::tabNames();
    for (const EditedOn &entry : fieldTable) {
        ASSERT_GT(window.table()->FIELDPOS(entry.field), 0) << entry.field << " is no field of the catalogue";
        for (const char *tab : entry.tabs) {
            const int index = int(tabs.indexOf(QString::fromLatin1(tab)));
            ASSERT_GE(index, 0) << tab;
            window.TABSELECT(index);
            const catalog::CatalogPage &page = *window.ATABS().at(index);
            QWidget *control = page.fieldControl(QString::fromLatin1(entry.field));
            EXPECT_TRUE(control && page.formView()->isAncestorOf(control))
                << entry.field << " has no control on the page " << tab;
        }
    }
}

} // namespace
