/*
 * Builds the sub-forms of the line representation page as child frames of the page's form view,
 * each control placed in dialog units through makeControl and placeControl. LineSubForm routes
 * record access, the busy state, one-field writes, the block chooser and the block preview to the
 * owning page, so every write goes through the page's writeFields with the caption "Darstellung".
 * Each load only shows stored values, with no signal that would write them back. A user action
 * writes one field; when the page is busy or the write is refused, load runs again so the controls
 * show the stored value. SideLineForm serves both polyline forms from a SideLineSpec; the block
 * and parking-space forms build their own controls.
 */
#include "catalog/pages/linesubforms.h"

#include "catalog/catalogpictures.h"
#include "catalog/pages/pageform.h"
#include "catalog/pages/wdtaobjverwdarstellunglin.h"
#include "platform/ui/dwgpreviewcontrol.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace catalog::pages {

namespace {

// Handed to writeFields with every write of these sub-forms.
const QString pageCaption = QStringLiteral("Darstellung");

QPushButton *chooseButton(QWidget *form, const char *name, int x, int y)
{
    // A chooser button is 13 x 12 dialog units with the caption "..."; placeControl still widens
    // it where neededButtonWidth asks for more.
    return makeControl<QPushButton>(form, name, QStringLiteral("..."), x, y, 13, 12);
}

QLabel *label(QWidget *form, const char *name, const char *caption, int x, int y, int width)
{
    // Labels are 8 dialog units high and their captions are read as UTF-8, so captions such as
    // "Höchstbreite" keep their umlauts; placeControl widens a label that does not wrap to its
    // size hint.
    return makeControl<QLabel>(form, name, QString::fromUtf8(caption), x, y, width, 8);
}

// Shows a text in an edit the way loading does: no signal, so nothing is written.
void showText(QLineEdit *edit, const QString &text)
{
    // The blocker restores the edit's earlier blocked state when the function returns.
    const QSignalBlocker quiet(edit);
    edit->setText(text);
}

} // namespace

// ---- the common part ------------------------------------------------------------------------

LineSubForm::LineSubForm(WDTAOBJVERWDARSTELLUNGLIN_KF *page, const char *name, QRect placeholder)
    : QWidget(page->formView()), m_page(page)
{
    setObjectName(QString::fromLatin1(name));
    // A plain QWidget is neither label nor button, so the frame gets exactly the placeholder's
    // rectangle, converted with its own font.
    placeControl(this, placeholder.x(), placeholder.y(), placeholder.width(), placeholder.height());
}

void LineSubForm::setActive(bool active)
{
    // m_active starts true, so a first call with true changes nothing; only a real change touches
    // visibility and enabling.
    if (active == m_active)
        return;
    m_active = active;
    setVisible(active);
    setEnabled(active);
}

maker::MYSERVER *LineSubForm::record() const
{
    return m_page->record();
}

bool LineSubForm::busy() const
{
    return m_page->busy();
}

bool LineSubForm::write(const QString &field, const QVariant &value)
{
    // One field and value, wrapped into the list that writeFields takes.
    return m_page->writeFields({{field, value}}, pageCaption);
}

QString LineSubForm::chooseBlock()
{
    // The sub-form is passed as the chooser's owner.
    return m_page->blockFromChooser(this);
}

void LineSubForm::showBlockPreview(platform::DwgPreviewControl *preview, const QString &block)
{
    m_page->showBlockPreview(preview, block);
}

// ---- double and triple polyline -------------------------------------------------------------------

SideLineForm::SideLineForm(WDTAOBJVERWDARSTELLUNGLIN_KF *page, const SideLineSpec &spec)
    : LineSubForm(page, spec.form, spec.placeholder), m_sideField(QString::fromLatin1(spec.group)),
      m_side(new QButtonGroup(this))
{
    const QRect g = spec.groupRect, o = spec.offsetRect, w = spec.widthRect;
    // Created before its labels and edits, so those later siblings are drawn above the group's
    // frame.
    makeControl<QGroupBox>(this, spec.group, {}, g.x(), g.y(), g.width(), g.height())
        ->setTitle(QString::fromUtf8(spec.groupCaption));
    // The offset label sits 1 dialog unit below its edit's top and the width label 2 units below
    // its edit's top.
    label(this, spec.offsetLabel, "Versatz:", spec.labelX, o.y() + 1, 40);
    // Offsets are edited with the picture "999.99".
    numberPicture(makeControl<QLineEdit>(this, spec.offset, {}, o.x(), o.y(), o.width(), o.height()), 3, 2);
    label(this, spec.widthLabel, "Breite:", spec.labelX, w.y() + 2, 40);
    makeControl<QLineEdit>(this, spec.width, {}, w.x(), w.y(), w.width(), w.height());
    // Ids 1 and 2 are turned into the stored +1 and -1 by sideClicked and back again by load.
    m_side->addButton(makeControl<QRadioButton>(this, spec.right, QStringLiteral("rechts"), spec.radioX, spec.radioY1, 40, 10), 1);
    m_side->addButton(makeControl<QRadioButton>(this, spec.left, QStringLiteral("links"), spec.radioX, spec.radioY2, 40, 10), 2);
    // idClicked is emitted only for clicks, not when a button is checked in code, so load never
    // triggers a write.
    connect(m_side, &QButtonGroup::idClicked, this, &SideLineForm::sideClicked);
}

void SideLineForm::load(maker::MYSERVER &record)
{
    // A missing or non-numeric value reads as 0; anything other than exactly 1 or -1 passes -1,
    // which is no button's id.
    const double side = record.FIELDGET(m_sideField).toDouble();
    selectInGroup(m_side, side == 1 ? 1 : side == -1 ? 2 : -1);
}

void SideLineForm::sideClicked(int id)
{
    maker::MYSERVER *table = record();
    // The busy and record checks come first, so no write is tried in those cases. On any failure
    // the group is reloaded: clicking "links" while busy on a record storing 1 checks "rechts"
    // again. Without a record nothing can be reloaded.
    if (busy() || !table || !write(m_sideField, id == 1 ? 1 : -1)) {
        if (table)
            load(*table);
        return;
    }
    // Emitted only after the new side has been stored.
    emit sideChanged();
}

// The group name "RSFP1VSZ" is also the side field (m_sideField is built from spec.group), so the
// group box carries the field's name.
WDTASUBDOPPOLY::WDTASUBDOPPOLY(WDTAOBJVERWDARSTELLUNGLIN_KF *page)
    : SideLineForm(page, {"WDTASUBDOPPOLY", "RSFP1VSZ", "Doppelte Polyline (Farbdarstellung)", "FTSWVERSATZ", "RSFP1ABR",
                          "FTSWBREITE", "RSFP1BREIT", "RDBVERSRECHTS", "RDBVERSLINKS", QRect(199, 6, 197, 61),
                          QRect(6, 3, 183, 45), QRect(63, 15, 38, 12), QRect(63, 28, 37, 13), 12, 111, 16, 30})
{
}

// Placed at y 73, below the double polyline's placeholder (y 6, height 61), so both fit when the
// representation with three lines shows them together.
WDTASUBDREIPOLY::WDTASUBDREIPOLY(WDTAOBJVERWDARSTELLUNGLIN_KF *page)
    : SideLineForm(page, {"WDTASUBDREIPOLY", "RSFP3VSZ", "Dreifache Polyline (neutrale Darstellung)", "FTSWVERSATZ3",
                          "RSFP3ABR", "FTSWBREITE3", "RSFP3BREIT", "RDBVERSRECHTS3", "RDBVERSLINKS3",
                          QRect(199, 73, 197, 62), QRect(4, 3, 183, 45), QRect(61, 14, 41, 12), QRect(61, 27, 41, 13), 10,
                          118, 15, 28})
{
}

// ---- start and end block -------------------------------------------------------------------------

WDTASUBAEBLOCK::WDTASUBAEBLOCK(WDTAOBJVERWDARSTELLUNGLIN_KF *page)
    : LineSubForm(page, "WDTASUBAEBLOCK", QRect(199, 6, 197, 147))
{
    makeControl<QGroupBox>(this, "GRBAEBLOCK", {}, 3, 4, 187, 53)->setTitle(QStringLiteral("Anfangs- und Endblock"));
    label(this, "FTSWABLOCK", "Anfangsblock:", 10, 20, 48);
    // Named "SLESWABLOCK", not like a field, so this edit is written by startTyped and the
    // choosers; the end edit "SYMB2" carries a field's name.
    m_start = makeControl<QLineEdit>(this, "SLESWABLOCK", {}, 60, 19, 110, 12);
    auto *chooseStart = chooseButton(this, "PBSWABLOCK", 174, 19);
    label(this, "FTSWEBLOCK", "Endblock:", 10, 39, 48);
    // Narrower than the start edit, leaving room for the take button at x 157.
    m_end = makeControl<QLineEdit>(this, "SYMB2", {}, 60, 37, 93, 12);
    auto *chooseEnd = chooseButton(this, "PBSWEBLOCK", 174, 36);
    // Without a caption, so neededButtonWidth counts only the icon and the style's margins.
    auto *take = makeControl<QPushButton>(this, "PBNEHMEABLOCK", {}, 157, 36, 13, 13);
    take->setIcon(catalogPicture(QStringLiteral("BMPARROWDOWN")));
    // textEdited comes only from typing, so each keystroke writes SYMB, and showText never starts
    // a write.
    connect(m_start, &QLineEdit::textEdited, this, &WDTASUBAEBLOCK::startTyped);
    connect(chooseStart, &QPushButton::clicked, this, &WDTASUBAEBLOCK::PBSWABLOCK);
    connect(chooseEnd, &QPushButton::clicked, this, &WDTASUBAEBLOCK::PBSWEBLOCK);
    connect(take, &QPushButton::clicked, this, &WDTASUBAEBLOCK::PBNEHMEABLOCK);
}

void WDTASUBAEBLOCK::load(maker::MYSERVER &record)
{
    // SYMB of an area or a point is its symbol, not a start block: not shown here.
    const bool line = record.FIELDGET(QStringLiteral("FLAECHE")).toInt() == 2;
    // For any FLAECHE other than 2 the edit is emptied, so a previous line's block never stays
    // visible.
    showText(m_start, line ? record.FIELDGETTRIM(QStringLiteral("SYMB")) : QString());
    // The field position counts from 1: position 3 reads DBSTRUCT entry 2. A position of 0 or less
    // leaves the maximum length as the previous record set it.
    if (const int position = record.FIELDPOS(QStringLiteral("SYMB")); position > 0)
        m_start->setMaxLength(record.DBSTRUCT().at(position - 1).length);
}

void WDTASUBAEBLOCK::startTyped(const QString &text)
{
    // A refused write reloads the stored SYMB, replacing what was typed.
    if (!write(QStringLiteral("SYMB"), text)) {
        if (maker::MYSERVER *table = record())
            load(*table);
    }
}

void WDTASUBAEBLOCK::PBSWABLOCK()
{
    // Checked before the chooser opens, so no chooser is shown while the page is busy.
    if (busy())
        return;
    const QString block = chooseBlock();
    // A blank or cancelled choice writes nothing. The name is written as chosen, untrimmed, and
    // the edit changes only after the write succeeded.
    if (!block.trimmed().isEmpty() && write(QStringLiteral("SYMB"), block))
        showText(m_start, block);
}

void WDTASUBAEBLOCK::PBSWEBLOCK()
{
    if (busy())
        return;
    const QString block = chooseBlock();
    if (!block.trimmed().isEmpty() && write(QStringLiteral("SYMB2"), block))
        showText(m_end, block);
}

void WDTASUBAEBLOCK::PBNEHMEABLOCK()
{
    if (busy())
        return;
    // Unlike the choosers, this takes an empty start block too, writing an empty SYMB2.
    if (write(QStringLiteral("SYMB2"), m_start->text()))
        showText(m_end, m_start->text());
}

// ---- parking spaces -------------------------------------------------------------------------------

WDTASUBSTELLPLATZ::WDTASUBSTELLPLATZ(WDTAOBJVERWDARSTELLUNGLIN_KF *page)
    : LineSubForm(page, "WDTASUBSTELLPLATZ", QRect(199, 6, 197, 163)), m_fit(new QButtonGroup(this))
{
    makeControl<QGroupBox>(this, "GBBLOCK", {}, 4, 1, 179, 87)->setTitle(QStringLiteral("Block für Stellplatz"));
    label(this, "FTBLOCKNAME", "Name", 11, 11, 40);
    // Named like the field ST_BLK; PBSUCHEDWG also shows a chosen name here directly.
    m_block = makeControl<QLineEdit>(this, "ST_BLK", {}, 11, 22, 147, 12);
    auto *chooseSpace = chooseButton(this, "PBSUCHEDWG", 162, 22);
    label(this, "FTMINDESTBREITE", "Mindesbreite", 11, 44, 45);
    m_minimum = makeControl<QLineEdit>(this, "ST_MINBR", {}, 58, 41, 27, 12);
    label(this, "FTHOECHSTBREITE", "Höchstbreite", 11, 57, 45);
    m_maximum = makeControl<QLineEdit>(this, "ST_MAXBR", {}, 58, 55, 27, 12);
    label(this, "FTIDEALBREITE", "Idealbreite", 11, 71, 45);
    m_ideal = makeControl<QLineEdit>(this, "ST_IDLBR", {}, 58, 70, 27, 12);
    makeControl<QGroupBox>(this, "ST_ANPASS", {}, 4, 90, 179, 39)->setTitle(QStringLiteral("Varianten"));
    // fitClicked stores "1" for id 1 and "0" for id 2; load maps them back the same way.
    m_fit->addButton(makeControl<QRadioButton>(this, "RDBOPTIMAL", QStringLiteral("Größe optimal anpassen"), 11, 101, 100, 10), 1);
    m_fit->addButton(makeControl<QRadioButton>(this, "RDBIDEAL", QStringLiteral("feste Idealgröße"), 11, 114, 100, 10), 2);
    // Parented to the sub-form and placed beside the width edits, 85 x 43 dialog units at 93, 40.
    m_preview = new platform::DwgPreviewControl(this);
    m_preview->setObjectName(QStringLiteral("OCXPREVIEW"));
    placeControl(m_preview, 93, 40, 85, 43);
    makeControl<QGroupBox>(this, "GBBLOCKBAUM", {}, 4, 131, 178, 28)->setTitle(QStringLiteral("Block für Baumscheibe"));
    auto *chooseTree = chooseButton(this, "PBSUCHEDWGBAUM", 162, 141);
    m_treeBlock = makeControl<QLineEdit>(this, "ST_BAUMBLK", {}, 11, 141, 147, 12);
    connect(chooseSpace, &QPushButton::clicked, this, &WDTASUBSTELLPLATZ::PBSUCHEDWG);
    connect(chooseTree, &QPushButton::clicked, this, &WDTASUBSTELLPLATZ::PBSUCHEDWGBAUM);
    connect(m_fit, &QButtonGroup::idClicked, this, &WDTASUBSTELLPLATZ::fitClicked);
}

void WDTASUBSTELLPLATZ::load(maker::MYSERVER &record)
{
    // The preview is rebuilt from the record on every load.
    SHOWVORANSICHT();
    const QString fit = record.FIELDGET(QStringLiteral("ST_ANPASS")).toString();
    // "1" checks the optimal button and "0" the fixed one; any other text passes -1, and
    // enableWidths then leaves the three edits as they were.
    selectInGroup(m_fit, fit == u"1" ? 1 : fit == u"0" ? 2 : -1);
    enableWidths(fit);
}

void WDTASUBSTELLPLATZ::SHOWVORANSICHT()
{
    maker::MYSERVER *table = record();
    if (!table)
        return;
    // Reads the stored name, not the edit, so the preview shows the block that was written.
    showBlockPreview(m_preview, table->FIELDGETTRIM(QStringLiteral("ST_BLK")));
}

void WDTASUBSTELLPLATZ::enableWidths(const QString &fit)
{
    if (fit != u"1" && fit != u"0")
        return;
    // "1" enables minimum and maximum and disables the ideal width; "0" does the opposite.
    const bool optimal = fit == u"1";
    m_minimum->setEnabled(optimal);
    m_maximum->setEnabled(optimal);
    m_ideal->setEnabled(!optimal);
}

void WDTASUBSTELLPLATZ::fitClicked(int id)
{
    maker::MYSERVER *table = record();
    // Id 1 stores "1"; any other id stores "0".
    const QString fit = id == 1 ? QStringLiteral("1") : QStringLiteral("0");
    // On failure load resets both the buttons and the width enabling to the stored value.
    if (busy() || !table || !write(QStringLiteral("ST_ANPASS"), fit)) {
        if (table)
            load(*table);
        return;
    }
    // Run only after the write, so the enabled edits always match the stored choice.
    enableWidths(fit);
}

void WDTASUBSTELLPLATZ::PBSUCHEDWG()
{
    if (busy())
        return;
    const QString block = chooseBlock();
    if (block.trimmed().isEmpty() || !write(QStringLiteral("ST_BLK"), block))
        return;
    // SHOWVORANSICHT reads the record, so it must follow the successful write; the focus then goes
    // back to the name edit.
    showText(m_block, block);
    SHOWVORANSICHT();
    m_block->setFocus();
}

void WDTASUBSTELLPLATZ::PBSUCHEDWGBAUM()
{
    if (busy())
        return;
    const QString block = chooseBlock();
    // As for the space block: a blank choice or a refused write leaves the edit unchanged.
    if (!block.trimmed().isEmpty() && write(QStringLiteral("ST_BAUMBLK"), block))
        showText(m_treeBlock, block);
}

} // namespace catalog::pages
