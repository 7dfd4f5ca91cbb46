/*
 * Builds the edge signature with polyline page as two columns from columnSpecs, one for each
 * version, and each column is returned as the list of its widgets. The side choice and line type
 * rows are still created with their names, but they are also gathered in m_unusedRows, which the
 * derived constructor hides. Record and recheck notes only re-run CHKCONTROLS, which enables each
 * column as a whole from polylineSignatureColumns. The black-and-white distance edit takes the
 * focus when the program shows the page.
 */
#include "catalog/pages/wdtaobjverwdarstrspoly.h"

#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace catalog::pages {

namespace {

// The opposite sign of the edge signature page's explanation for the same fields.
const QString edgeDistanceTip =
    QStringLiteral("positive Werte = Versatz nach außen, negative Werte = Versatz nach innen");

struct ColumnSpec
{
    const char *group, *groupCaption, *edgeLabel, *edgeCaption, *edge, *line, *idealLabel, *ideal,
        *widthLabel, *width;
    const char *sideLabel, *inside, *outside, *lineTypeLabel, *lineType, *lineTypeChooser;
    int x, edgeY;
};
// Entry 0 is black-and-white and entry 1 is colour. x shifts every control of the colour column
// 196 to the right, and edgeY places the distance row at 44 or 43.
const ColumnSpec columnSpecs[] = {
    {"RBGSW", "Schwarz-/Weiß-Fassung", "FTABSTANDSW", "Abstand vom Rand::", "RS_VSZ", "FTLINIESW",
     "FTIDEALSW", "RS_EINH", "FTLBREITESW", "RS_PW_2", "FTRANDSIGSW", "RDBINNENSW", "RDBAUSSENSW", "FTLINIENTYPSW",
     "RSPOLYLT", "PBSUCHELTSW", 0, 44},
    {"RBG_F", "Farb-Fassung", "FTABSTAND_F", "Abstand vom Rand:", "RS_VSZ_F", "FTLINIE_F", "FTIDEAL_F",
     "RS_EINH_F", "FTLBREITE_F", "RS_PW_1", "FTRANDSIG_F", "RDBINNEN_F", "RDBAUSSEN_F", "FTLINIENTYP_F", "RSPOLYLT_F",
     "PBSUCHELT_F", 196, 43},
};

} // namespace

WDTAOBJVERWDARSTRSPOLY_KF::WDTAOBJVERWDARSTRSPOLY_KF(WDTAOBJVERW *window) : ParameterPage(window)
{
    m_blackAndWhite = makeColumn(false);
    m_colour = makeColumn(true);
    // The edit is found by name, so this must run after both columns exist. "RS_VSZ" is the
    // black-and-white column's distance edit, the one showEvent focuses.
    m_edgeDistance = formView()->findChild<QLineEdit *>(QStringLiteral("RS_VSZ"));
    bindControls();
}

QList<QWidget *> WDTAOBJVERWDARSTRSPOLY_KF::makeColumn(bool colourVersion)
{
    QWidget *form = formView();
    const ColumnSpec &s = columnSpecs[colourVersion ? 1 : 0];
    const int x = s.x;
    // Each position is the black-and-white one plus x; for example, the group box sits at 6 or at
    // 202.
    auto *group = makeControl<QGroupBox>(form, s.group, {}, 6 + x, 6, 188, 131);
    group->setTitle(QString::fromUtf8(s.groupCaption));
    auto *edgeLabel =
        makeControl<QLabel>(form, s.edgeLabel, QString::fromUtf8(s.edgeCaption), 12 + x, s.edgeY + 2, 67, 12);
    auto *edge = makeControl<QLineEdit>(form, s.edge, {}, 82 + x, s.edgeY, 26, 12);
    edge->setToolTip(edgeDistanceTip);
    auto *line = makeControl<QFrame>(form, s.line, {}, 12 + x, 72, 175, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *idealLabel = makeControl<QLabel>(form, s.idealLabel, QStringLiteral("Ideallänge:"), 14 + x, 89, 41, 12);
    auto *ideal = makeControl<QLineEdit>(form, s.ideal, {}, 82 + x, 87, 26, 12);
    auto *widthLabel = makeControl<QLabel>(form, s.widthLabel, QStringLiteral("Linienbreite:"), 14 + x, 120, 53, 12);
    auto *width = makeControl<QLineEdit>(form, s.width, {}, 82 + x, 118, 26, 12);
    keepRightOf({edgeLabel, idealLabel, widthLabel}, {edge, ideal, width});

    // These rows are made like the others, but they are also collected separately so the derived
    // constructor can hide them.
    const QList<QWidget *> unused = {
        makeControl<QLabel>(form, s.sideLabel, QStringLiteral("Randsignatur"), 12 + x, 22, 48, 12),
        makeControl<QRadioButton>(form, s.inside, QStringLiteral("innen"), 82 + x, 21, 34, 11),
        makeControl<QRadioButton>(form, s.outside, QStringLiteral("außen"), 124 + x, 21, 34, 11),
        makeControl<QLabel>(form, s.lineTypeLabel, QStringLiteral("Linientyp:"), 14 + x, 104, 41, 12),
        makeControl<QLineEdit>(form, s.lineType, {}, 82 + x, 102, 80, 12),
        makeControl<QPushButton>(form, s.lineTypeChooser, QStringLiteral("..."), 166 + x, 102, 15, 12),
    };
    m_unusedRows << unused;
    // The unused rows are in the column's list as well, so CHKCONTROLS sets their enabled state
    // together with the rest.
    return QList<QWidget *>{group, edgeLabel, edge, line, idealLabel, ideal, widthLabel, width} << unused;
}

WDTAOBJVERWDARSTRSPOLY::WDTAOBJVERWDARSTRSPOLY(WDTAOBJVERW *window) : WDTAOBJVERWDARSTRSPOLY_KF(window)
{
    // The side and the line type of the sections are not set on this page.
    for (QWidget *control : std::as_const(m_unusedRows)) {
        control->hide();
        control->setEnabled(false);
    }
    CHKCONTROLS();
}

void WDTAOBJVERWDARSTRSPOLY::showEvent(QShowEvent *event)
{
    WDTAOBJVERWDARSTRSPOLY_KF::showEvent(event);
    // Only when the page comes up, not when the restored window shows it again.
    if (!event->spontaneous())
        m_edgeDistance->setFocus();
}

int WDTAOBJVERWDARSTRSPOLY::NOTIFY(int kind, const QVariant &)
{
    // Both notes only re-check enabling; nothing is read from the record here.
    if (kind == PAGE_NOTE_RECORD || kind == PAGE_NOTE_RECHECK)
        CHKCONTROLS();
    return 0;
}

void WDTAOBJVERWDARSTRSPOLY::CHKCONTROLS()
{
    // blackAndWhite and colour are decided separately, so one column can be enabled while the
    // other is not.
    const VersionColumns active = polylineSignatureColumns(flags());
    for (QWidget *control : std::as_const(m_blackAndWhite))
        control->setEnabled(active.blackAndWhite);
    for (QWidget *control : std::as_const(m_colour))
        control->setEnabled(active.colour);
}

} // namespace catalog::pages
