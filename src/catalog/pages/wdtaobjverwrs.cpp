/*
 * Builds and runs the edge-signature page, with a black-and-white column and a colour column. Each
 * column holds a block edit, spacing edits, three contour picture buttons in a QButtonGroup and a
 * corner-element row. makeColumn lays a column out from its ColumnSpec, stores the field names in
 * the EdgeSignatureColumn, and splits the controls into three lists (controls, minimum,
 * cornerElement) whose enabling follows different rules. CHKCONTROLS sets each column's active
 * flag from edgeSignatureColumns(flags()). The minimum row needs an active column that is not
 * open, and the corner row needs an active column with the contour OpenWithCorner. CHKRADIO takes
 * the contour and the open flag from the record.
 */
#include "catalog/pages/wdtaobjverwrs.h"

#include "catalog/catalogpictures.h"
#include "catalog/pages/pageform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace catalog::pages {

namespace {

const QString pageCaption = QStringLiteral("Randsignaturen");
const QString edgeDistanceTip =
    QStringLiteral("positive Werte = Versatz nach innen, negative Werte = Versatz nach außen");
const QString takeOverTip = QStringLiteral("Block von Randsignatur übernehmen");

// The column's control names and the few positions in which the colour column is not simply
// the black-and-white one 196 units further right.
struct ColumnSpec
{
    const char *group, *groupCaption, *blockLabel, *block, *blockChooser, *idealLabel, *idealCaption, *ideal,
        *minimumLabel, *minimumCaption, *minimum, *edgeLabel, *edge, *heading, *line, *captions[3], *buttons[3],
        *cornerHeading, *cornerLabel, *cornerBlock, *takeOver, *cornerChooser, *turn;
    const char *closedField, *cornerElementField, *turnField;
    // The three-element arrays are indexed by contour in the same order as contourCaptions and
    // contourPictures.
    int groupX, captionX[3], captionY[3], buttonX[3];
};
const ColumnSpec columnSpecs[] = {
    {"RDBSW", "Scharz-/Weiß-Fassung", "FTNAMESW", "RS_BLK", "PBSUCHEDWGSW", "FTIDEALSW",
     "Idealabstand zwischen zwei Blöcken:", "RS_EINH", "FTABSTZWISW", "Mindestabstand zwischen zwei Blöcken:",
     "RS_MIN",
     "FTABSTRANDSW", "RS_VSZ", "FTDARSTELLUNGSW", "FTLINIEDARSTELLUNGSW",
     {"FTGESCHLOSSENSW", "FTMITECKSW", "FTOHNEECKSW"},
     {"RDBKONTURGESCHLOSSENSW", "RDBKONTUROFFENSW", "RDBOHNEECKELEMENTSW"}, "FTDARSTELLUNGECKELEMENTSW",
     "FTECKBLOCKSW", "RS_EBLK_SW", "PBNEHMEEBLKSW", "PBSUCHEEBLKSW", "CHKDREHSW", "RS_ABST0", "RSNB1ECKE",
     "RSECKDREH", 5, {14, 78, 140}, {86, 86, 87}, {17, 85, 149}},
    {"RDBF", "Farbfassung", "TXTBLOCK", "RS_BLK_F", "PBSUCHEDWGF", "TXTABSTAND", "Idealabstand zwischen Blöcken:",
     "RS_EINH_F", "TXTABSTZWI", "Mindestabstand zwischen Blöcken:", "RS_MIN_F", "TXTABSTRAND", "RS_VSZ_F",
     "FTDARSTELLUNG", "FTLINIEDARSTELLUNG", {"FTGESCHLOSSEN", "FTMITECK", "FTOHNEECK"},
     {"RDBKONTURGESCHLOSSENF", "RDBKONTUROFFENF", "RDBOHNEECKELEMENTF"}, "FTDARSTELLUNGECKELEMENTF", "FTECKBLOCKF",
     "RS_EBLK_F", "PBNEHMEEBLKF", "PBSUCHEEBLKF", "CHKDREHF", "RS_ABST0_F", "RSNB1ECKEF", "RSECKDREHF", 202,
     {208, 272, 337}, {86, 86, 86}, {212, 281, 346}},
};
// These three arrays run in step, and entry i becomes the button with id i+1 in the contour group.
const char *const contourCaptions[] = {"geschlossen", "mit Eckelement", "ohne Eckelement"};
const char *const contourPictures[] = {"BMPOVSYMGESCHL", "BMPOVSYMOFFECK", "BMPOVSYMOFFOHNEECK"};
const int contourCaptionWidths[] = {44, 53, 56};

QPushButton *pictureButton(QWidget *form, const char *name, const QString &picture, int x, int y, int width, int height)
{
    auto *button = makeControl<QPushButton>(form, name, {}, x, y, width, height);
    const QPixmap pixmap = catalogPicture(picture);
    button->setIcon(pixmap);
    // The icon keeps its own size but is shrunk to at most the button size less 6 in each
    // direction, leaving a 3-unit margin on every side.
    button->setIconSize(pixmap.size().boundedTo(button->size() - QSize(6, 6)));
    return button;
}

void enableAll(const QList<QWidget *> &controls, bool enabled)
{
    for (QWidget *control : controls)
        control->setEnabled(enabled);
}

} // namespace

WDTAOBJVERWRS_KF::WDTAOBJVERWRS_KF(WDTAOBJVERW *window) : ParameterPage(window)
{
    // Both columns must exist before bindControls runs.
    makeColumn(m_blackAndWhite, false);
    makeColumn(m_colour, true);
    bindControls();
}

void WDTAOBJVERWRS_KF::makeColumn(EdgeSignatureColumn &column, bool colourVersion)
{
    QWidget *form = formView();
    const ColumnSpec &s = columnSpecs[colourVersion ? 1 : 0];
    // dx shifts most of the colour column's controls 196 units right. The group box, contour
    // captions and buttons take their x from the spec instead, because their offsets differ.
    const int dx = colourVersion ? 196 : 0;
    column.blockField = QString::fromLatin1(s.block);
    column.cornerBlockField = QString::fromLatin1(s.cornerBlock);
    column.closedField = QString::fromLatin1(s.closedField);
    column.cornerElementField = QString::fromLatin1(s.cornerElementField);
    column.turnField = QString::fromLatin1(s.turnField);

    auto *group = makeControl<QGroupBox>(form, s.group, {}, s.groupX, 4, 192, 163);
    group->setTitle(QString::fromUtf8(s.groupCaption));
    auto *blockLabel = makeControl<QLabel>(form, s.blockLabel, QStringLiteral("Block:"), 12 + dx, 17, 26, 12);
    column.block = makeControl<QLineEdit>(form, s.block, {}, 38 + dx, 16, 133, 12);
    auto *blockChooser = makeControl<QPushButton>(form, s.blockChooser, QStringLiteral("..."), 176 + dx, 16, 15, 12);
    auto *idealLabel = makeControl<QLabel>(form, s.idealLabel, QString::fromUtf8(s.idealCaption), 12 + dx, 33, 131, 12);
    auto *ideal = makeControl<QLineEdit>(form, s.ideal, {}, 144 + dx, 31, 27, 12);
    auto *minimumLabel =
        makeControl<QLabel>(form, s.minimumLabel, QString::fromUtf8(s.minimumCaption), 12 + dx, 48, 130, 11);
    auto *minimum = makeControl<QLineEdit>(form, s.minimum, {}, 144 + dx, 46, 27, 12);
    auto *edgeLabel = makeControl<QLabel>(form, s.edgeLabel, QStringLiteral("Abstand vom Rand:"), 12 + dx, 63, 73, 12);
    auto *edge = makeControl<QLineEdit>(form, s.edge, {}, 144 + dx, 61, 27, 12);
    edge->setToolTip(edgeDistanceTip);
    keepRightOf({idealLabel, minimumLabel, edgeLabel}, {ideal, minimum, edge});
    auto *heading = makeControl<QLabel>(form, s.heading, QStringLiteral("Darstellung"), 12 + dx, 76, 53, 12);
    auto *line = makeControl<QFrame>(form, s.line, {}, 52 + dx, 80, 140, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The minimum-distance row and the corner-element row are left out of this list. They go in
    // their own lists, so that the open state and the chosen contour can disable them separately.
    column.controls = {group, blockLabel, column.block, blockChooser, idealLabel,
                       ideal, edgeLabel, edge, heading, line};

    column.contour = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        const QString caption = QString::fromUtf8(contourCaptions[i]);
        auto *label = makeControl<QLabel>(form, s.captions[i], caption, s.captionX[i], s.captionY[i],
                                          contourCaptionWidths[i], 12);
        auto *button =
            pictureButton(form, s.buttons[i], QString::fromLatin1(contourPictures[i]), s.buttonX[i], 98, 32, 29);
        // Each caption stands centred above its button, also where its text is wider than
        // the form's space for it.
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        label->move(button->geometry().center().x() - label->width() / 2, label->y());
        button->setCheckable(true);
        button->setAccessibleName(caption);
        // Ids start at 1, so checkedId() is -1 when no button is checked. Contour(button) and
        // int(shown.contour) use the same numbering.
        column.contour->addButton(button, i + 1);
        column.controls << label << button;
    }
    column.minimum = {minimumLabel, minimum};

    auto *cornerHeading = makeControl<QLabel>(form, s.cornerHeading, QStringLiteral("Eckelement"), 12 + dx, 131, 53, 9);
    auto *cornerLabel = makeControl<QLabel>(form, s.cornerLabel, QStringLiteral("Block:"), 12 + dx, 143, 26, 12);
    auto *cornerBlock = makeControl<QLineEdit>(form, s.cornerBlock, {}, 38 + dx, 141, 116, 12);
    auto *takeOver = pictureButton(form, s.takeOver, QStringLiteral("BMPARROWDOWN"), 158 + dx, 141, 15, 12);
    takeOver->setToolTip(takeOverTip);
    auto *cornerChooser = makeControl<QPushButton>(form, s.cornerChooser, QStringLiteral("..."), 176 + dx, 141, 15, 12);
    column.turn = makeControl<QCheckBox>(form, s.turn, QStringLiteral("in Winkelmitte drehen:"), 12 + dx, 155, 158, 11);
    column.turn->setLayoutDirection(Qt::RightToLeft);
    column.cornerElement = {cornerHeading, cornerLabel, cornerBlock, takeOver, cornerChooser, column.turn};
    // The contour buttons write whether the contour is closed and its corner element.
    editsField(column.closedField, column.contour->button(1));
    editsField(column.cornerElementField, column.contour->button(1));
    editsField(column.turnField, column.turn);
}

WDTAOBJVERWRS::WDTAOBJVERWRS(WDTAOBJVERW *window) : WDTAOBJVERWRS_KF(window)
{
    // The captured pointers address member columns, so they stay valid for the page's life.
    for (EdgeSignatureColumn *column : {&m_blackAndWhite, &m_colour}) {
        connect(column->contour, &QButtonGroup::idClicked, this,
                [this, column](int id) { contourClicked(*column, id); });
        connect(column->turn, &QCheckBox::clicked, this, [this, column] { turnClicked(*column); });
    }
    for (const char *button :
         {"PBSUCHEDWGSW", "PBSUCHEDWGF", "PBSUCHEEBLKSW", "PBSUCHEEBLKF", "PBNEHMEEBLKSW", "PBNEHMEEBLKF"}) {
        connect(formView()->findChild<QPushButton *>(QString::fromLatin1(button)), &QPushButton::clicked, this,
                [this, button] {
                    // Clicks are ignored while busy(). Otherwise the button's object name is
                    // invoked as the slot of the same name, so the names must match.
                    if (!busy())
                        QMetaObject::invokeMethod(this, button);
                });
    }
    // Enables the columns according to the flags before any record is loaded.
    CHKCONTROLS();
}

void WDTAOBJVERWRS::showEvent(QShowEvent *event)
{
    WDTAOBJVERWRS_KF::showEvent(event);
    // Only when the page comes up, not when the restored window shows it again.
    if (!event->spontaneous())
        m_blackAndWhite.block->setFocus();
}

int WDTAOBJVERWRS::NOTIFY(int kind, const QVariant &)
{
    if (kind == PAGE_NOTE_RECORD) {
        // CHKRADIO must come first so that each column's open flag is current when CHKCONTROLS
        // uses it.
        CHKRADIO();
        if (maker::MYSERVER *table = record()) {
            for (EdgeSignatureColumn *column : {&m_blackAndWhite, &m_colour}) {
                const QSignalBlocker quiet(column->turn);
                // Only exactly "T" checks the box, and turnClicked writes "T" or a single space.
                column->turn->setChecked(table->FIELDGET(column->turnField).toString() == u"T");
            }
        }
        CHKCONTROLS();
    } else if (kind == PAGE_NOTE_RECHECK || kind == PAGE_NOTE_FLAGS) {
        CHKCONTROLS();
    }
    return 0;
}

void WDTAOBJVERWRS::CHKRADIO()
{
    // Without a record nothing changes, and the buttons keep what they showed last.
    maker::MYSERVER *table = record();
    if (!table)
        return;
    for (EdgeSignatureColumn *column : {&m_blackAndWhite, &m_colour}) {
        const ContourShown shown = contourShown(table->FIELDGET(column->closedField).toString(),
                                                table->FIELDGET(column->cornerElementField).toInt());
        selectInGroup(column->contour, int(shown.contour));
        column->open = shown.open;
        // Uses the active flag from the last CHKCONTROLS, because this function does not read the
        // flags.
        enableAll(column->minimum, column->active && !column->open);
    }
}

// Each control is set once to its state, never off and on again, so the periodic check does
// not take the focus from a control that stays enabled.
void WDTAOBJVERWRS::CHKCONTROLS()
{
    const VersionColumns active = edgeSignatureColumns(flags());
    // Stores the active flags that CHKRADIO and CHKECKCONTROLS read.
    m_blackAndWhite.active = active.blackAndWhite;
    m_colour.active = active.colour;
    for (EdgeSignatureColumn *column : {&m_blackAndWhite, &m_colour}) {
        enableAll(column->controls, column->active);
        enableAll(column->minimum, column->active && !column->open);
    }
    CHKECKCONTROLS();
}

void WDTAOBJVERWRS::CHKECKCONTROLS()
{
    for (EdgeSignatureColumn *column : {&m_blackAndWhite, &m_colour}) {
        // When no button is checked, checkedId() is -1, so the corner row is disabled.
        const bool withCorner = column->contour->checkedId() == int(Contour::OpenWithCorner);
        enableAll(column->cornerElement, column->active && withCorner);
    }
}

void WDTAOBJVERWRS::contourClicked(EdgeSignatureColumn &column, int button)
{
    if (!busy()) {
        // contourFields maps the button id to both field values, and one writeFields call writes
        // them together.
        const ContourFields values = contourFields(Contour(button));
        writeFields({{column.closedField, values.closed}, {column.cornerElementField, values.cornerElement}},
                    pageCaption);
    }
    // The buttons show what the record holds, also after a refused write.
    CHKRADIO();
    CHKECKCONTROLS();
}

void WDTAOBJVERWRS::turnClicked(EdgeSignatureColumn &column)
{
    // The click has already toggled the box, so its current state is the value to write.
    const QString turned = column.turn->isChecked() ? QStringLiteral("T") : QStringLiteral(" ");
    // When busy or when the write is refused, the box is flipped back with signals blocked, so it
    // matches the record again.
    if (busy() || !writeFields({{column.turnField, turned}}, pageCaption)) {
        const QSignalBlocker quiet(column.turn);
        column.turn->setChecked(!column.turn->isChecked());
    }
}

void WDTAOBJVERWRS::chooseBlock(const QString &field)
{
    const QString block = blockFromChooser(this);
    // The bound edit shows what the field took.
    if (!block.trimmed().isEmpty())
        writeFields({{field, block}}, pageCaption);
}

void WDTAOBJVERWRS::takeOverBlock(EdgeSignatureColumn &column)
{
    // Copies the column's block edit text into the corner-block field as it stands, untrimmed,
    // even when it is empty.
    writeFields({{column.cornerBlockField, column.block->text()}}, pageCaption);
}

} // namespace catalog::pages
