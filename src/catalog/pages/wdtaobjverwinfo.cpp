/*
 * Builds the legend and balance page. It has two statute edits, a switch for inserting the statute
 * text with its text box, and a switch for inserting a block with a read-only block edit, a
 * chooser and a preview. It also has a hidden description row and three weight edits. The switches
 * write "1" or "0" to LEGPUTSATZ and LEGPUTBLK on click, and the chooser writes LEGBLOCK. A switch
 * is set back when the page is busy or the write fails, and a refused chooser write leaves
 * everything unchanged. A record note sets the switches and the block edit from the record and
 * redraws the preview before CHKCONTROLS reads the switches. Each weight edit is checked against
 * its field's length in the server's structure.
 */
#include "catalog/pages/wdtaobjverwinfo.h"

#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "ui/wrappingcheckbox.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

#include <functional>

namespace catalog::pages {

namespace {

const QString pageCaption = QStringLiteral("Legende/Bilanz");
const QString weightCaption = QStringLiteral("Wertigkeit");

// Lets into a weight edit only whole numbers its field holds (the empty text stands for 0, a
// lone minus sign for a number still being typed); for anything else the edit keeps its text
// and the user is told.
class WeightValidator : public QValidator
{
public:
    WeightValidator(QLineEdit *edit, std::function<int()> fieldLength, std::function<void()> refused)
        : QValidator(edit), m_fieldLength(std::move(fieldLength)), m_refused(std::move(refused))
    {
    }
    State validate(QString &input, int &) const override
    {
        const int length = m_fieldLength();
        // A length of 0 or less, which fieldLength gives when there is no server, lets every input
        // through. A lone "-" is also accepted, even with spaces around it, such as " - ".
        if (length <= 0 || input.trimmed() == u"-" || weightValue(input, length))
            return Acceptable;
        // Invalid makes the edit reject the change and keep its text, and the refusal callback
        // tells the user.
        m_refused();
        return Invalid;
    }

private:
    std::function<int()> m_fieldLength;
    std::function<void()> m_refused;
};

} // namespace

WDTAOBJVERWINFO_KF::WDTAOBJVERWINFO_KF(WDTAOBJVERW *window) : ParameterPage(window)
{
    QWidget *form = formView();
    makeControl<QLabel>(form, "TXTRECHT", QStringLiteral("Rechtsgrundlage 1:"), 11, 12, 67, 12);
    makeControl<QLineEdit>(form, "RECHT", {}, 79, 10, 307, 12);
    makeControl<QLabel>(form, "TXTRECHT2", QStringLiteral("Rechtsgrundlage 2:"), 11, 27, 65, 12);
    makeControl<QLineEdit>(form, "RECHT2", {}, 79, 25, 307, 13);
    m_statuteBox = makeControl<ui::WrappingCheckBox>(form, "CHKSATZUNG", QStringLiteral("Satzungstext einfügen"), 11, 40, 63, 38);
    m_statute = makeControl<QPlainTextEdit>(form, "LEGSATZUNG", {}, 79, 40, 307, 57);
    m_statute->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_statute->setTabChangesFocus(true);
    m_blockBox = makeControl<QCheckBox>(form, "CHKBLOCK", QStringLiteral("Block einfügen"), 10, 102, 64, 11);
    m_block = makeControl<QLineEdit>(form, "SLEBLOCK", {}, 79, 100, 117, 13);
    // The block can only be changed through the chooser, which writes LEGBLOCK.
    m_block->setReadOnly(true);
    m_chooseBlock = makeControl<QPushButton>(form, "PBBLOCK", QStringLiteral("..."), 206, 101, 16, 12);
    // These are fields the page writes itself: the two switches on click, and LEGBLOCK from the
    // chooser.
    editsField(QStringLiteral("LEGPUTSATZ"), m_statuteBox);
    editsField(QStringLiteral("LEGPUTBLK"), m_blockBox);
    editsField(QStringLiteral("LEGBLOCK"), m_chooseBlock); // the edit beside it only shows the block
    m_preview = new platform::DwgPreviewControl(form);
    m_preview->setObjectName(QStringLiteral("OCXPREVIEW"));
    placeControl(m_preview, 228, 100, 86, 44);
    auto *line = makeControl<QFrame>(form, "TXT6", {}, 100, 121, 286, 2);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // The derived constructor hides and disables this description row, and CHKCONTROLS skips it
    // when it re-enables controls.
    m_unused = {makeControl<QLabel>(form, "TXT5", QStringLiteral("zusätzliche Informationen"), 11, 118, 86, 8), line,
                makeControl<QLabel>(form, "FTINFO", QStringLiteral("&Beschreibung:"), 11, 131, 67, 12),
                makeControl<QLineEdit>(form, "BESCHR", {}, 79, 129, 144, 13)};
    auto *heading = makeControl<QLabel>(form, "FTWERTE", QStringLiteral("&Wertigkeiten"), 11, 155, 53, 12);
    const struct
    {
        const char *label, *caption, *edit;
        int labelX, editX, editY;
    } weights[] = {{"FTWERT1", "Wertigkeit 1:", "WERT1", 79, 124, 153},
                   {"FTWERT2", "Wertigkeit 2:", "WERT2", 176, 228, 152},
                   {"FTWERT3", "Wertigkeit 3:", "WERT3", 300, 352, 153}};
    for (const auto &w : weights) {
        makeControl<QLabel>(form, w.label, QString::fromLatin1(w.caption), w.labelX, 155, 46, 13);
        m_weights.append(makeControl<QLineEdit>(form, w.edit, {}, w.editX, w.editY, 34, 12));
    }
    // The heading's &W mnemonic moves the focus to the first weight edit.
    heading->setBuddy(m_weights.first());
    bindControls();
}

WDTAOBJVERWINFO::WDTAOBJVERWINFO(WDTAOBJVERW *window) : WDTAOBJVERWINFO_KF(window)
{
    for (QWidget *control : std::as_const(m_unused)) {
        control->hide();
        control->setEnabled(false);
    }
    // clicked comes only from the user, so when TOGGLECONTROLS sets the boxes from the record,
    // nothing is written back.
    connect(m_statuteBox, &QCheckBox::clicked, this, [this] { switchClicked(m_statuteBox, QStringLiteral("LEGPUTSATZ")); });
    connect(m_blockBox, &QCheckBox::clicked, this, [this] { switchClicked(m_blockBox, QStringLiteral("LEGPUTBLK")); });
    connect(m_chooseBlock, &QPushButton::clicked, this, [this] {
        if (!busy())
            PBBLOCK();
    });
    for (QLineEdit *edit : std::as_const(m_weights)) {
        edit->setValidator(new WeightValidator(
            edit, [this, edit] { return fieldLength(edit->objectName()); }, [this, edit] { reportWeight(edit); }));
    }
}

void WDTAOBJVERWINFO::showEvent(QShowEvent *event)
{
    WDTAOBJVERWINFO_KF::showEvent(event);
    formView()->findChild<QLineEdit *>(QStringLiteral("RECHT"))->setFocus();
}

int WDTAOBJVERWINFO::NOTIFY(int kind, const QVariant &)
{
    if (kind == PAGE_NOTE_RECORD) {
        if (maker::MYSERVER *table = record()) {
            // The boxes must hold the record's values before CHKCONTROLS reads them.
            TOGGLECONTROLS(*table);
            SHOWVORANSICHT();
        }
        CHKCONTROLS();
    } else if (kind == PAGE_NOTE_RECHECK) {
        CHKCONTROLS();
    }
    return 0;
}

void WDTAOBJVERWINFO::TOGGLECONTROLS(maker::MYSERVER &table)
{
    m_statuteBox->setChecked(table.FIELDGETTRIM(QStringLiteral("LEGPUTSATZ")) == u"1");
    m_blockBox->setChecked(table.FIELDGETTRIM(QStringLiteral("LEGPUTBLK")) == u"1");
    m_block->setText(table.FIELDGETTRIM(QStringLiteral("LEGBLOCK")));
}

void WDTAOBJVERWINFO::CHKCONTROLS()
{
    const LegendEnabling enabling = legendEnabling(flags().NTOPO, m_statuteBox->isChecked(), m_blockBox->isChecked());
    if (!enabling.controls) {
        DISABLECONTROLS();
        return;
    }
    // Every control except the hidden row is enabled first. Then the statute text and the block
    // controls are narrowed by their switches.
    for (QWidget *control : childControls()) {
        if (!m_unused.contains(control))
            control->setEnabled(true);
    }
    m_statute->setEnabled(enabling.statuteText);
    for (QWidget *control : std::initializer_list<QWidget *>{m_block, m_chooseBlock, m_preview})
        control->setEnabled(enabling.block);
}

void WDTAOBJVERWINFO::switchClicked(QCheckBox *box, const QString &field)
{
    const bool checked = box->isChecked();
    // The click has already toggled the box. If the page is busy or the write fails, the box is
    // set back, so a box that became checked is unchecked again. CHKCONTROLS then runs in every
    // case to match the box.
    if (busy() || !writeFields({{field, checked ? QStringLiteral("1") : QStringLiteral("0")}}, pageCaption))
        box->setChecked(!checked);
    CHKCONTROLS();
}

bool WDTAOBJVERWINFO::SHOWVORANSICHT()
{
    return showBlockPreview(m_preview, m_block->text());
}

void WDTAOBJVERWINFO::PBBLOCK()
{
    const QString block = blockFromChooser(this);
    if (!block.trimmed().isEmpty() && writeFields({{QStringLiteral("LEGBLOCK"), block}}, pageCaption)) {
        m_block->setText(block);
        // The edit takes the focus only when the preview could draw the block.
        if (SHOWVORANSICHT())
            m_block->setFocus();
    }
}

int WDTAOBJVERWINFO::fieldLength(const QString &field) const
{
    const maker::MYSERVER *table = SERVER();
    if (!table)
        return 0;
    // FIELDPOS is treated as one-based here: the field's entry in DBSTRUCT is at FIELDPOS - 1.
    return table->DBSTRUCT().value(table->FIELDPOS(field) - 1).length;
}

void WDTAOBJVERWINFO::reportWeight(QLineEdit *edit)
{
    // Told once the edit has kept its text; a box in the middle of its editing would run
    // events inside the edit's change.
    const QString text = weightMessage(fieldLength(edit->objectName()));
    // The message is built now. The warning runs on a later pass of the event loop and is dropped
    // if the page no longer exists by then.
    QTimer::singleShot(0, this, [this, text] { warn(weightCaption, text); });
}

} // namespace catalog::pages
