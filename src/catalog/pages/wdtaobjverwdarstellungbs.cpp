/*
 * Builds a black-and-white and a colour column of the same controls from columnSpecs, and keeps
 * each column's widgets and field names in a WideNarrowColumn. The four "..." buttons reach the
 * Q_INVOKABLE slots of the same names by name, and their clicks are dropped while the page is
 * busy. A record note redraws both previews from the record's block fields and then re-runs
 * CHKCONTROLS, which switches each column's controls as one. The choosers write the chosen value
 * to the record first and change the edit only when that write succeeds.
 */
#include "catalog/pages/wdtaobjverwdarstellungbs.h"

#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"
#include "maker/ui/wdlgauswahl.h"
#include "platform/ui/dwgpreviewcontrol.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace catalog::pages {

namespace {

const QString pageCaption = QStringLiteral("breite/schmale Darstellung");

struct ColumnSpec
{
    const char *group, *caption, *blockLabel, *block, *blockButton, *preview, *lineLabel, *lineType, *lineButton;
    int x, buttonX, lineX, lineLabelHeight;
};
// Entry 0 is the black-and-white column and entry 1 the colour one. block and lineType serve both
// as object names and as field names. The button names must match the slot names that the derived
// constructor invokes.
const ColumnSpec columnSpecs[] = {
    {"GRBSW", "Schwarz-/Weiß-Fassung", "FTBREITSW", "RS_BLK", "PBSUCHESW", "OCXSW", "FTSCHMAL_SW", "BS_LIN_SW",
     "PBSUCHELTP_SW", 9, 172, 15, 11},
    {"GRBF", "Farbfassung", "FTBREITF", "RS_BLK_F", "PBSUCHEF", "OCXF", "FTSCHMAL_F", "BS_LIN_F", "PBSUCHELTP_F", 210,
     374, 217, 13},
};

} // namespace

WDTAOBJVERWDARSTELLUNGBS_KF::WDTAOBJVERWDARSTELLUNGBS_KF(WDTAOBJVERW *window) : ParameterPage(window)
{
    makeColumn(m_blackAndWhite, false);
    makeColumn(m_colour, true);
    bindControls();
}

void WDTAOBJVERWDARSTELLUNGBS_KF::makeColumn(WideNarrowColumn &column, bool colourVersion)
{
    QWidget *form = formView();
    const ColumnSpec &s = columnSpecs[colourVersion ? 1 : 0];
    // This is the inner left edge of the group box: 15 for black-and-white and 216 for colour.
    const int inner = s.x + 6;
    column.blockField = QString::fromLatin1(s.block);
    column.lineTypeField = QString::fromLatin1(s.lineType);
    auto *group = makeControl<QGroupBox>(form, s.group, {}, s.x, 6, 181, 157);
    group->setTitle(QString::fromUtf8(s.caption));
    auto *blockLabel =
        makeControl<QLabel>(form, s.blockLabel, QStringLiteral("Block für breite Darstellung:"), inner, 19, 92, 12);
    column.block = makeControl<QLineEdit>(form, s.block, {}, inner, 30, 154, 13);
    auto *blockButton = makeControl<QPushButton>(form, s.blockButton, QStringLiteral("..."), s.buttonX, 30, 13, 13);
    column.preview = new platform::DwgPreviewControl(form);
    column.preview->setObjectName(QString::fromLatin1(s.preview));
    placeControl(column.preview, inner, 49, 99, 58);
    auto *lineLabel = makeControl<QLabel>(form, s.lineLabel, QStringLiteral("Linientyp für schmale Darstellung:"),
                                          s.lineX, 124, 121, s.lineLabelHeight);
    column.lineType = makeControl<QLineEdit>(form, s.lineType, {}, s.lineX, 136, 154, 12);
    auto *lineButton = makeControl<QPushButton>(form, s.lineButton, QStringLiteral("..."), s.buttonX, 136, 13, 12);
    column.controls = {group, blockLabel, column.block, blockButton, column.preview, lineLabel, column.lineType, lineButton};
}

WDTAOBJVERWDARSTELLUNGBS::WDTAOBJVERWDARSTELLUNGBS(WDTAOBJVERW *window) : WDTAOBJVERWDARSTELLUNGBS_KF(window)
{
    // Each name is both a button's object name and a slot's name, so invokeMethod calls the slot
    // of the clicked button. A click while busy() holds is dropped.
    for (const char *button : {"PBSUCHESW", "PBSUCHEF", "PBSUCHELTP_SW", "PBSUCHELTP_F"}) {
        connect(formView()->findChild<QPushButton *>(QString::fromLatin1(button)), &QPushButton::clicked, this,
                [this, button] {
                    if (!busy())
                        QMetaObject::invokeMethod(this, button);
                });
    }
}

int WDTAOBJVERWDARSTELLUNGBS::NOTIFY(int kind, const QVariant &)
{
    if (kind == PAGE_NOTE_RECORD) {
        // The record is read, not the edits: the bound edits may not show it yet.
        if (maker::MYSERVER *table = record()) {
            for (WideNarrowColumn *column : {&m_blackAndWhite, &m_colour})
                SHOWVORANSICHT(*column, table->FIELDGETTRIM(column->blockField));
        }
        CHKCONTROLS();
    } else if (kind == PAGE_NOTE_RECHECK) {
        CHKCONTROLS();
    }
    return 0;
}

void WDTAOBJVERWDARSTELLUNGBS::CHKCONTROLS()
{
    // An NTOPO of 99 disables the whole page through DISABLECONTROLS, before the per-column rule
    // is looked at.
    if (flags().NTOPO == 99) {
        DISABLECONTROLS();
        return;
    }
    const VersionColumns columns = wideNarrowEnabling(flags());
    for (QWidget *control : std::as_const(m_blackAndWhite.controls))
        control->setEnabled(columns.blackAndWhite);
    for (QWidget *control : std::as_const(m_colour.controls))
        control->setEnabled(columns.colour);
}

void WDTAOBJVERWDARSTELLUNGBS::SHOWVORANSICHT(WideNarrowColumn &column, const QString &block)
{
    showBlockPreview(column.preview, block);
}

void WDTAOBJVERWDARSTELLUNGBS::chooseBlock(WideNarrowColumn &column)
{
    const QString block = blockFromChooser(this);
    // A blank choice or a refused write changes nothing. Because the field is written first, the
    // edit never shows a block the record did not take.
    if (block.trimmed().isEmpty() || !writeFields({{column.blockField, block}}, pageCaption))
        return;
    column.block->setText(block);
    SHOWVORANSICHT(column, block);
    column.block->setFocus();
}

void WDTAOBJVERWDARSTELLUNGBS::chooseLineType(WideNarrowColumn &column)
{
    // The dialog offers the window's LINETYPES, and AUSWAHL is read after SHOW returns.
    maker::WDLGAUSWAHL choice(this, QStringLiteral("Linientyp wählen..."), catalogWindow()->LINETYPES());
    choice.SHOW();
    const QString chosen = choice.AUSWAHL();
    if (chosen.trimmed().isEmpty() || !writeFields({{column.lineTypeField, chosen}}, pageCaption))
        return;
    column.lineType->setText(chosen);
}

} // namespace catalog::pages
