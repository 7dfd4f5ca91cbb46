/*
 * Builds and drives the symbol page. The form constructor places the block name with its chooser
 * and preview, the insert options, the angle box with its on-screen switch, and the scaling radios
 * with their factor edits, and sorts them into the four lists that TOGGLECONTROLS enables. A
 * record notice loads SYMB, MITDLG, MITTBOX, M_SCAL and S_WIN into the controls with signals
 * blocked, so loading writes nothing. The user's actions write one field each through write. The
 * check-box and scaling handlers restore their control when the write fails, and the handlers that
 * change the on-screen switch or the scaling rerun TOGGLECONTROLS.
 */
#include "catalog/pages/wdtaobjverwsymbole.h"

#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"
#include "catalog/pages/winkelcombo.h"
#include "platform/ui/dwgpreviewcontrol.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace catalog::pages {

namespace {

const QString pageCaption = QStringLiteral("Symbol");
const QString SYMB = QStringLiteral("SYMB");
const QString S_WIN = QStringLiteral("S_WIN");
const QString M_SCAL = QStringLiteral("M_SCAL");

QGroupBox *makeGroup(QWidget *form, const char *name, const QString &title, int x, int y, int width, int height)
{
    auto *group = makeControl<QGroupBox>(form, name, {}, x, y, width, height);
    group->setTitle(title);
    return group;
}

// A control standing for a field takes no more characters than the field holds.
void limitToField(QLineEdit *edit, maker::MYSERVER &table, const QString &field)
{
    // The code treats FIELDPOS as 1-based, with 0 or less for an unknown field; the edit's length
    // then stays as it was. DBSTRUCT is indexed from 0, hence position - 1.
    const int position = table.FIELDPOS(field);
    if (position > 0)
        edit->setMaxLength(table.DBSTRUCT().at(position - 1).length);
}

} // namespace

WDTAOBJVERWSYMBOLE_KF::WDTAOBJVERWSYMBOLE_KF(WDTAOBJVERW *window) : ParameterPage(window), m_scaling(new QButtonGroup(this))
{
    QWidget *form = formView();
    // The frames first, so the controls inside them lie on top. The angle and scaling frames
    // are a little wider than the form's, so the longest captions stay inside them.
    auto *options = makeGroup(form, "GBOPTION", QStringLiteral("Einfügeoptionen"), 6, 27, 213, 46);
    auto *angleGroup = makeGroup(form, "GBWINKEL", QStringLiteral("Einfügewinkel"), 6, 75, 110, 46);
    auto *scalingGroup = makeGroup(form, "RBGSKALIERUNG", QStringLiteral("Skalierung"), 120, 75, 108, 91);

    m_symbol = makeControl<QCheckBox>(form, "CHKSYMBOL", QStringLiteral("Symbol vorhanden"), 5, 136, 72, 10);
    m_withoutAsking =
        makeControl<QCheckBox>(form, "CHKEINFUEGEN", QStringLiteral("Symbol ohne Abfrage einfügen"), 12, 38, 120, 10);
    m_textInput =
        makeControl<QCheckBox>(form, "CHKTEXT", QStringLiteral("zusätzliche Texteingabe ermöglichen"), 12, 54, 140, 10);
    auto *nameLabel = makeControl<QLabel>(form, "TXTSYMBOL", QStringLiteral("Name:"), 6, 10, 24, 8);
    m_name = makeControl<QLineEdit>(form, "SLESYMB", {}, 32, 8, 280, 12);
    auto *xLabel = makeControl<QLabel>(form, "TXT1", QStringLiteral("x-Faktor:"), 136, 100, 34, 8);
    auto *xFactor = makeControl<QLineEdit>(form, "S_X_FACT", {}, 173, 100, 21, 12);
    auto *yLabel = makeControl<QLabel>(form, "TXTY", QStringLiteral("y-Faktor"), 136, 116, 34, 8);
    auto *yFactor = makeControl<QLineEdit>(form, "S_Y_FACT", {}, 173, 115, 21, 12);
    auto *angleLabel = makeControl<QLabel>(form, "TXTWINKEL", QStringLiteral("Grad:"), 12, 89, 20, 8);
    // Wider than the form's 31 units, so "330" stays readable beside the drop-down arrow.
    m_angle = makeControl<WINKELCOMBO>(form, "CMBWINKEL", {}, 35, 87, 40, 12);
    m_screenAngle = makeControl<QCheckBox>(form, "CHKGUMMI", QStringLiteral("am Bildschirm bestimmen"), 12, 105, 94, 10);
    auto *chooser = makeControl<QPushButton>(form, "PBSUCHEDWG", QStringLiteral("..."), 315, 8, 15, 12);
    m_preview = new platform::DwgPreviewControl(form);
    m_preview->setObjectName(QStringLiteral("OCXPREVIEW"));
    placeControl(m_preview, 245, 30, 85, 43);
    m_file = makeControl<QLabel>(form, "FTBILD", QStringLiteral("Datei"), 6, 152, 40, 8);
    // Ids 0, 1 and 2 are the values scalingClicked writes to M_SCAL as text ("0", "1", "2"), and
    // the ids scalingChoice gives back on loading.
    m_scaling->addButton(makeControl<QRadioButton>(form, "RDBNUMERISCH", QStringLiteral("numerisch"), 125, 89, 60, 10), 0);
    m_scaling->addButton(
        makeControl<QRadioButton>(form, "RDBMASSSTAB", QStringLiteral("maßstabsabhängig"), 125, 137, 80, 10), 1);
    m_scaling->addButton(
        makeControl<QRadioButton>(form, "RDBBILDSCHIRM", QStringLiteral("am Bildschirm bestimmen"), 125, 152, 92, 10), 2);

    // The scaling radios join the symbol controls, so they are enabled whenever the page is; only
    // their factor edits are switched separately.
    m_symbolControls = {nameLabel, m_name, chooser, m_preview, angleGroup, m_screenAngle, scalingGroup};
    for (QAbstractButton *button : m_scaling->buttons())
        m_symbolControls.append(button);
    m_optionControls = {options, m_withoutAsking, m_textInput};
    m_angleControls = {angleLabel, m_angle};
    m_factorControls = {xLabel, yLabel, xFactor, yFactor};
    editsField(SYMB, m_name);
    editsField(S_WIN, m_angle);
    editsField(M_SCAL, scalingGroup);
    editsField(QStringLiteral("MITDLG"), m_withoutAsking);
    editsField(QStringLiteral("MITTBOX"), m_textInput);
    bindControls();
}

WDTAOBJVERWSYMBOLE::WDTAOBJVERWSYMBOLE(WDTAOBJVERW *window) : WDTAOBJVERWSYMBOLE_KF(window)
{
    // CHKSYMBOL and FTBILD stay in the form but are hidden and disabled; TOGGLECONTROLS still sets
    // the check box and SHOWVORANSICHT still sets the label.
    for (QWidget *kept : {static_cast<QWidget *>(m_symbol), static_cast<QWidget *>(m_file)}) {
        kept->hide();
        kept->setEnabled(false);
    }
    connect(m_name, &QLineEdit::textEdited, this, &WDTAOBJVERWSYMBOLE::nameTyped);
    // The angle is written when a row is picked and on each typed edit. activated and textEdited
    // come only from the user, so the programmatic setEditText in showAngle writes nothing.
    connect(m_angle, &QComboBox::activated, this, [this](int row) { write(S_WIN, m_angle->itemText(row).trimmed()); });
    connect(m_angle->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { write(S_WIN, text.trimmed()); });
    connect(m_screenAngle, &QCheckBox::clicked, this, &WDTAOBJVERWSYMBOLE::screenAngleClicked);
    connect(m_scaling, &QButtonGroup::idClicked, this, &WDTAOBJVERWSYMBOLE::scalingClicked);
    // MITDLG is inverted: a checked box writes "0" and an unchecked one writes "1". MITTBOX below
    // writes "1" when checked.
    connect(m_withoutAsking, &QCheckBox::clicked, this, [this] {
        switchClicked(m_withoutAsking, QStringLiteral("MITDLG"), QStringLiteral("0"), QStringLiteral("1"));
    });
    connect(m_textInput, &QCheckBox::clicked, this, [this] {
        switchClicked(m_textInput, QStringLiteral("MITTBOX"), QStringLiteral("1"), QStringLiteral("0"));
    });
    connect(formView()->findChild<QPushButton *>(QStringLiteral("PBSUCHEDWG")), &QPushButton::clicked, this,
            &WDTAOBJVERWSYMBOLE::PBSUCHEDWG);
}

// A flags notice also reruns TOGGLECONTROLS, because the enabling depends on flags(). A record
// notice runs it after loading, even when record() gives no table; the result is always 0.
int WDTAOBJVERWSYMBOLE::NOTIFY(int kind, const QVariant &)
{
    if (kind == PAGE_NOTE_RECORD) {
        if (maker::MYSERVER *table = record())
            loadRecord(*table);
        TOGGLECONTROLS();
    } else if (kind == PAGE_NOTE_RECHECK || kind == PAGE_NOTE_FLAGS) {
        TOGGLECONTROLS();
    }
    return 0;
}

// Limits the name and angle edits to their field lengths before filling them, and fills them with
// signals blocked so no handler writes back. The S_WIN value also serves as the on-screen switch,
// which angleOnScreen reads from it.
void WDTAOBJVERWSYMBOLE::loadRecord(maker::MYSERVER &table)
{
    const auto text = [&table](const char *field) { return table.FIELDGET(QString::fromLatin1(field)).toString(); };
    limitToField(m_name, table, SYMB);
    limitToField(m_angle->lineEdit(), table, S_WIN);
    {
        const QSignalBlocker quiet(m_name);
        m_name->setText(text("SYMB").trimmed());
    }
    // MITDLG "0" checks its box and any other value unchecks it; MITTBOX "1" checks its box and
    // any other value unchecks it.
    for (const auto &[box, on] : {std::pair{m_withoutAsking, text("MITDLG") == u"0"},
                                  std::pair{m_textInput, text("MITTBOX") == u"1"}}) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    selectInGroup(m_scaling, scalingChoice(text("M_SCAL")));
    const QString angle = text("S_WIN");
    showAngle(angleOnScreen(angle), angle.trimmed());
    SHOWVORANSICHT();
}

// While the angle is picked on screen, the edit is cleared, so no number shows beside the checked
// box.
void WDTAOBJVERWSYMBOLE::showAngle(bool onScreen, const QString &angle)
{
    const QSignalBlocker quietBox(m_screenAngle);
    m_screenAngle->setChecked(onScreen);
    const QSignalBlocker quietAngle(m_angle);
    const QSignalBlocker quietEdit(m_angle->lineEdit());
    m_angle->setEditText(onScreen ? QString() : angle);
}

void WDTAOBJVERWSYMBOLE::SHOWVORANSICHT()
{
    showBlockPreview(m_preview, m_name->text());
    m_file->setText(m_preview->dwgFileName());
}

// After the check box is synced, symbolEnabling decides. When it denies the controls,
// DISABLECONTROLS covers the page and the lists are left alone. Otherwise the symbol controls are
// always enabled, and the option, angle and factor lists follow their own flags.
void WDTAOBJVERWSYMBOLE::TOGGLECONTROLS()
{
    {
        // What the window knows now, also after the topology page switched the symbol.
        const QSignalBlocker quiet(m_symbol);
        m_symbol->setChecked(!flags().LNOSYMBOL);
    }
    const SymbolEnabling enabling = symbolEnabling(flags(), m_screenAngle->isChecked(), m_scaling->checkedId());
    if (!enabling.controls) {
        DISABLECONTROLS();
        return;
    }
    const auto enable = [](const QList<QWidget *> &controls, bool on) {
        for (QWidget *control : controls)
            control->setEnabled(on);
    };
    enable(m_symbolControls, true);
    enable(m_optionControls, enabling.insertOptions);
    enable(m_angleControls, enabling.angle);
    enable(m_factorControls, enabling.factors);
}

// An empty choice writes nothing. The edit, the preview and the focus change only once SYMB has
// been written.
void WDTAOBJVERWSYMBOLE::PBSUCHEDWG()
{
    const QString chosen = blockFromChooser(this).trimmed();
    if (!chosen.isEmpty() && write(SYMB, chosen)) {
        m_name->setText(chosen);
        SHOWVORANSICHT();
        m_name->setFocus();
    }
}

// Nothing is written without a record, or when otherBlockName finds no other block than the stored
// SYMB. The edit keeps what was typed even when the write fails.
void WDTAOBJVERWSYMBOLE::nameTyped(const QString &text)
{
    // The preview follows a chosen block, not every keystroke.
    if (maker::MYSERVER *table = record(); table && otherBlockName(table->FIELDGET(SYMB).toString(), text))
        write(SYMB, text.trimmed());
}

// Checking the box writes "pause" into S_WIN and unchecking it writes "0". If the write fails, the
// box is set back and nothing else changes. Otherwise TOGGLECONTROLS reruns, because the enabling
// depends on the box.
void WDTAOBJVERWSYMBOLE::screenAngleClicked(bool checked)
{
    // The angle box shows "0" again whatever angle was stored before.
    if (!write(S_WIN, checked ? QStringLiteral("pause") : QStringLiteral("0"))) {
        const QSignalBlocker quiet(m_screenAngle);
        m_screenAngle->setChecked(!checked);
        return;
    }
    showAngle(checked, QStringLiteral("0"));
    TOGGLECONTROLS();
}

// The previous choice is read from the record before writing, and the radios return to it if the
// write fails; without a record that choice is -1. TOGGLECONTROLS runs either way, because the
// factor edits depend on the choice.
void WDTAOBJVERWSYMBOLE::scalingClicked(int choice)
{
    maker::MYSERVER *table = record();
    const int before = table ? scalingChoice(table->FIELDGET(M_SCAL).toString()) : -1;
    if (!write(M_SCAL, QString::number(choice)))
        selectInGroup(m_scaling, before);
    TOGGLECONTROLS();
}

// When clicked arrives, isChecked() already gives the new state. On a failed write the box is
// flipped back with signals blocked.
void WDTAOBJVERWSYMBOLE::switchClicked(QCheckBox *box, const QString &field, const QString &whenChecked,
                                       const QString &whenUnchecked)
{
    if (!write(field, box->isChecked() ? whenChecked : whenUnchecked)) {
        const QSignalBlocker quiet(box);
        box->setChecked(!box->isChecked());
    }
}

bool WDTAOBJVERWSYMBOLE::write(const QString &field, const QString &value)
{
    return writeFields({{field, value}}, pageCaption);
}

} // namespace catalog::pages
