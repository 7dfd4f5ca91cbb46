/*
 * Builds and runs the representation page. Its MODE field holds two codes: the black-and-white one
 * in its first two characters and the colour one at positions 3 and 4. The two radio groups offer
 * the same nine choices, with ids from pictureNumber, and a picture beside each shows its code. A
 * click composes a new mode from both groups, writes it, and only on success keeps it in m_mode,
 * updates the picture and derives the flags again. A refused write checks the button matching
 * m_mode again. NOTIFY loads everything from the record, and CHKCONTROLS enables by NTOPO and each
 * neutral box by its version's code.
 */
#include "catalog/pages/wdtaobjverwdarstellung.h"

#include "catalog/catalogpictures.h"
#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>

namespace catalog::pages {

namespace {

// Caption of every warning this page shows.
const QString pageCaption = QStringLiteral("Darstellung");
const QString neutralTip =
    QStringLiteral("Elemente, die auf dem neutralen Layer gezeichnet werden, sind in der SW- und Farbfassung sichtbar");

// One representation choice: its code, caption, the object names of its black-and-white and colour
// radio buttons, and its y position in dialog units.
struct Choice
{
    const char *code, *caption, *swName, *fName;
    int y;
};
const Choice choices[] = {
    {"UM", "nur Umgrenzung", "RDBSWNURUMGRENZUNG", "RDBFNURUMGRENZUNG", 18},
    {"FL", "Flächenfüllung", "RDBSWFFUELL", "RDBFFFUELL", 32},
    {"HA", "Schraffur", "RDBSWSCHRAFF", "RDBFSCHRAFF", 46},
    {"HF", "Flächenfüllung und Schraffur", "RDBSWSCHRAFFFUELL", "RDBFSCHRAFFFUELL", 60},
    {"RS", "Randsignatur mit Blöcken", "RDBSWRS", "RDBFRS", 75},
    {"PO", "versetzte Polylinie", "RDBSWVPOLY", "RDBFVPOLY", 89},
    {"BS", "breite/schmale Darstellung", "RDBSWBREITSCHMAL", "RDBFBREITSCHMAL", 102},
    {"US", "Umgrenzungssignatur", "RDBSWUMGRENZUNG", "RDBFUMGRENZUNG", 116},
    {"PS", "Randsignatur mit Polylinienabschnitten", "RDBSWRSPOLY", "RDBFRSPOLY", 129},
};

// The pictures of the codes in the order of areaCodes(); "keine" is a light grey rectangle.
const char *const pictureNames[] = {"BMPOVDARSTFLFUELL",  "BMPOVDARSTFLSCHRAFF", "BMPOVDARSTFL_HF",
                                    "BMPOVDARSTFLBLOCK",  "BMPOVDARSTFLVPOLY",   "BMPOVDARSTFLBRSCHM",
                                    "BMPOVDARSTFLBRUMSIG", "BMPOVDARSTFLBRUMGRENZ", "BMPOVDARSTFLBRRSPOLY"};

} // namespace

WDTAOBJVERWDARSTELLUNG_KF::WDTAOBJVERWDARSTELLUNG_KF(WDTAOBJVERW *window)
    : ParameterPage(window), m_blackAndWhite(new QButtonGroup(this)), m_colour(new QButtonGroup(this))
{
    QWidget *form = formView();
    auto *blackAndWhiteFrame = makeControl<QGroupBox>(form, "RBGSW", {}, 6, 6, 194, 161);
    blackAndWhiteFrame->setTitle(QStringLiteral("Schwarz-/Weiß-Fassung"));
    // The representation choices of both versions are the two halves of the mode.
    editsField(QStringLiteral("MODE"), blackAndWhiteFrame);
    makeControl<QGroupBox>(form, "RBGFARBE", {}, 213, 6, 178, 161)->setTitle(QStringLiteral("Farbfassung"));
    m_pictureSw = makeControl<QLabel>(form, "BMPSW", {}, 131, 18, 43, 39);
    m_pictureF = makeControl<QLabel>(form, "BMPF", {}, 339, 18, 43, 39);
    m_pictureF->resize(m_pictureSw->size()); // both in the size of the black-and-white frame
    for (const Choice &choice : choices) {
        const QString caption = QString::fromUtf8(choice.caption);
        // choiceClicked turns a checked id back into a code with areaCodes().at(id - 1), so this
        // id must be the code's one-based place in that list.
        const int id = pictureNumber(QString::fromLatin1(choice.code));
        m_blackAndWhite->addButton(makeControl<QRadioButton>(form, choice.swName, caption, 11, choice.y, 115, 10), id);
        m_colour->addButton(makeControl<QRadioButton>(form, choice.fName, caption, 219, choice.y, 115, 10), id);
    }
    for (const auto &[name, x] : {std::pair{"FTLINIESW", 11}, std::pair{"FTLINIEF", 219}}) {
        auto *line = makeControl<QFrame>(form, name, {}, x, 144, 163, 1);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
    }
    const QString neutralCaption = QStringLiteral("Elemente auf neutralen Layer zeichnen");
    m_neutralSw = makeControl<QCheckBox>(form, "CHKNEUTRAL_SW", neutralCaption, 11, 151, 160, 10);
    m_neutralF = makeControl<QCheckBox>(form, "CHKNEUTRAL_F", neutralCaption, 219, 151, 160, 10);
    editsField(QStringLiteral("DARST_N_SW"), m_neutralSw);
    editsField(QStringLiteral("DARST_N_F"), m_neutralF);
    m_neutralSw->setToolTip(neutralTip);
    m_neutralF->setToolTip(neutralTip);
    bindControls();
}

WDTAOBJVERWDARSTELLUNG::WDTAOBJVERWDARSTELLUNG(WDTAOBJVERW *window) : WDTAOBJVERWDARSTELLUNG_KF(window)
{
    // All pictures take the black-and-white picture label's size, which the colour label was
    // resized to match.
    const QSize size = m_pictureSw->size();
    for (const char *name : pictureNames)
        m_pictures.append(catalogPicture(QString::fromLatin1(name)).scaled(size));
    // The grey picture goes last, as the tenth after the nine named ones; SHOWBMP falls back to
    // it.
    QPixmap grey(size);
    grey.fill(QColor(192, 192, 192));
    m_pictures.append(grey);
    // Both groups write the whole mode; the version only decides which picture updates and which
    // group is reset on failure.
    connect(m_blackAndWhite, &QButtonGroup::idClicked, this, [this] { choiceClicked(false); });
    connect(m_colour, &QButtonGroup::idClicked, this, [this] { choiceClicked(true); });
    connect(m_neutralSw, &QCheckBox::clicked, this, [this] { neutralClicked(false); });
    connect(m_neutralF, &QCheckBox::clicked, this, [this] { neutralClicked(true); });
    // Before any record, 0 lies outside 1 to 10, so both pictures show grey.
    SHOWBMP(false, 0);
    SHOWBMP(true, 0);
}

QString WDTAOBJVERWDARSTELLUNG::shownCode(bool colourVersion) const
{
    // The third character belongs to neither code. A mode shorter than five characters gives a
    // shorter or empty colour code.
    return colourVersion ? m_mode.mid(3, 2) : m_mode.left(2);
}

int WDTAOBJVERWDARSTELLUNG::NOTIFY(int kind, const QVariant &)
{
    // Without a record the controls keep their last state, but the enabling is still worked out.
    if (kind == PAGE_NOTE_RECORD) {
        if (maker::MYSERVER *table = record()) {
            m_mode = table->FIELDGET(QStringLiteral("MODE")).toString();
            selectInGroup(m_blackAndWhite, pictureNumber(shownCode(false)));
            selectInGroup(m_colour, pictureNumber(shownCode(true)));
            for (const auto &[box, field] : {std::pair{m_neutralSw, "DARST_N_SW"}, std::pair{m_neutralF, "DARST_N_F"}}) {
                const QSignalBlocker quiet(box);
                box->setChecked(table->FIELDGET(QString::fromLatin1(field)).toString() == u"1");
            }
            SHOWBMP(false, pictureNumber(shownCode(false)));
            SHOWBMP(true, pictureNumber(shownCode(true)));
        }
        CHKCONTROLS();
    } else if (kind == PAGE_NOTE_RECHECK) {
        CHKCONTROLS();
    }
    return 0;
}

void WDTAOBJVERWDARSTELLUNG::CHKCONTROLS()
{
    // The whole page is enabled or disabled by the window's NTOPO flag alone.
    if (!areaPageEnabled(flags().NTOPO)) {
        DISABLECONTROLS();
        return;
    }
    ENABLECONTROLS();
    // Each neutral box is enabled by its own version's code.
    m_neutralSw->setEnabled(neutralBoxEnabled(shownCode(false)));
    m_neutralF->setEnabled(neutralBoxEnabled(shownCode(true)));
}

// With nine pictures plus grey, number 3 shows m_pictures.at(2), while 0 or 11 shows the tenth,
// grey.
void WDTAOBJVERWDARSTELLUNG::SHOWBMP(bool colourVersion, int number)
{
    // A code outside the list has no picture of its own: it shows as "none".
    const int shown = number >= 1 && number <= m_pictures.size() ? number : int(m_pictures.size());
    (colourVersion ? m_pictureF : m_pictureSw)->setPixmap(m_pictures.at(shown - 1));
}

void WDTAOBJVERWDARSTELLUNG::choiceClicked(bool colourVersion)
{
    // While the window is busy, a click writes nothing.
    if (busy())
        return;
    const auto value = [](QButtonGroup *group) {
        const int id = group->checkedId();
        // A group with nothing checked has id -1 and contributes an empty code.
        return id > 0 ? areaCodes().at(id - 1) : QString();
    };
    const QString mode = composeMode(m_mode, value(m_blackAndWhite), value(m_colour));
    if (!writeFields({{QStringLiteral("MODE"), mode}}, pageCaption)) {
        // m_mode still holds the last stored mode, so the clicked group gets its stored choice
        // back.
        selectInGroup(colourVersion ? m_colour : m_blackAndWhite, pictureNumber(shownCode(colourVersion)));
        return;
    }
    // m_mode changes only after a successful write, so the picture and enabling below read the new
    // code.
    m_mode = mode;
    SHOWBMP(colourVersion, pictureNumber(shownCode(colourVersion)));
    flagsFromRecord();
    // The neutral boxes depend on the codes, so their enabling is worked out again.
    CHKCONTROLS();
}

void WDTAOBJVERWDARSTELLUNG::neutralClicked(bool colourVersion)
{
    if (busy())
        return;
    QCheckBox *box = colourVersion ? m_neutralF : m_neutralSw;
    const QString field = colourVersion ? QStringLiteral("DARST_N_F") : QStringLiteral("DARST_N_SW");
    if (!writeFields({{field, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}}, pageCaption)) {
        const QSignalBlocker quiet(box);
        // The click has already toggled the box; inverting it restores the stored state.
        box->setChecked(!box->isChecked());
        return;
    }
    // The flags are derived from the record again after a neutral box is written.
    flagsFromRecord();
}

} // namespace catalog::pages
