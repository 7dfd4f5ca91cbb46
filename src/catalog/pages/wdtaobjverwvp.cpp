/*
 * Builds a parameter page with two matching columns (a frame, two labels and two edits), one for
 * the black-and-white version and one for the colour version, and keeps each column's widgets in
 * its own list. The derived page enables or disables each list as a whole, using what
 * offsetPolylineEnabling answers for the page's flags. It does this again whenever NOTIFY hears of
 * a new record, changed flags or a recheck. When the page is shown, focus goes to the
 * black-and-white distance edit.
 */
#include "catalog/pages/wdtaobjverwvp.h"

#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace catalog::pages {

WDTAOBJVERWVP_KF::WDTAOBJVERWVP_KF(WDTAOBJVERW *window) : ParameterPage(window)
{
    QWidget *form = formView();
    auto *dummy = makeControl<QCheckBox>(form, "CHKDUMMY", QStringLiteral("CheckBox"), 26, 80, 48, 10);
    dummy->setEnabled(false);
    dummy->hide();
    struct ColumnSpec
    {
        QList<QWidget *> *controls;
        const char *group, *caption, *distanceLabel, *distance, *widthLabel, *width;
        int groupX, labelX, editX;
    };
    // Each row gives one column's list, names and x positions; both rows share the y positions, so
    // labels sit at 22 and 38 and edits at 20 and 36.
    const ColumnSpec columns[] = {
        {&m_blackAndWhite, "GRB5", "Schwarz-/Weiß - Fassung", "TXTVERSATZ1", "RS_VSZP2", "TXTBREITE1", "RS_PW_2", 4, 11, 84},
        {&m_colour, "GRB4", "Farbfassung", "TXTVERSATZF", "RS_VSZP1", "TXTBREITEF", "RS_PW_1", 216, 222, 294},
    };
    // Each list is filled frame first, then label and edit for the distance, then label and edit
    // for the width.
    for (const ColumnSpec &c : columns) {
        auto *group = makeControl<QGroupBox>(form, c.group, {}, c.groupX, 5, 127, 51);
        group->setTitle(QString::fromUtf8(c.caption));
        *c.controls = {group,
                    makeControl<QLabel>(form, c.distanceLabel, QStringLiteral("Abstand vom Rand:"), c.labelX, 22, 70, 8),
                    makeControl<QLineEdit>(form, c.distance, {}, c.editX, 20, 36, 12),
                    makeControl<QLabel>(form, c.widthLabel, QStringLiteral("Polylinienbreite:"), c.labelX, 38, 70, 8),
                    makeControl<QLineEdit>(form, c.width, {}, c.editX, 36, 36, 12)};
    }
    bindControls();
}

WDTAOBJVERWVP::WDTAOBJVERWVP(WDTAOBJVERW *window) : WDTAOBJVERWVP_KF(window) {}

void WDTAOBJVERWVP::showEvent(QShowEvent *event)
{
    WDTAOBJVERWVP_KF::showEvent(event);
    // The base showEvent runs first; RS_VSZP2 is created by the base constructor, so findChild
    // finds it here.
    formView()->findChild<QLineEdit *>(QStringLiteral("RS_VSZP2"))->setFocus();
}

int WDTAOBJVERWVP::NOTIFY(int kind, const QVariant &)
{
    // Any other kind is ignored, and the answer is 0 in every case.
    if (kind == PAGE_NOTE_RECORD || kind == PAGE_NOTE_FLAGS || kind == PAGE_NOTE_RECHECK)
        CHKCONTROLS();
    return 0;
}

void WDTAOBJVERWVP::CHKCONTROLS()
{
    const VersionColumns columns = offsetPolylineEnabling(flags());
    for (QWidget *control : std::as_const(m_blackAndWhite))
        control->setEnabled(columns.blackAndWhite);
    for (QWidget *control : std::as_const(m_colour))
        control->setEnabled(columns.colour);
}

} // namespace catalog::pages
