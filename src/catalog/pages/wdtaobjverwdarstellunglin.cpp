#include "catalog/pages/wdtaobjverwdarstellunglin.h"

#include "catalog/catalogpictures.h"
#include "catalog/pages/linesubforms.h"
#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QRadioButton>

namespace catalog::pages {

namespace {

const QString pageCaption = QStringLiteral("Darstellung");

struct Choice
{
    const char *code, *caption, *name;
    int y, width;
};
// In the order of the buttons.
const Choice choices[] = {
    {"MARKI", "Polylinie", "RDBSWLINIE", 16, 80},
    {"MARKI2", "Doppelte Polylinie", "RDBSWDOPPELPOLY", 33, 80},
    {"MARKI9", "Dreifache Polyline", "RDBSWDREIPOLY", 50, 80},
    {"MARKI3", "Polylinie mit Anfangs- und Endblock", "RDBSWPOLYBLOCK", 67, 129},
    {"MARKI6", "Polylinie mit Randsignatur", "RDBSWPOLYRS", 83, 129},
    {"MARK10", "Polylinie mit Stellplätzen", "RDBSWPOLYSTP", 100, 129},
};

int codeNumber(const QString &code)
{
    return int(lineModes().indexOf(code)) + 1;
}

} // namespace

WDTAOBJVERWDARSTELLUNGLIN_KF::WDTAOBJVERWDARSTELLUNGLIN_KF(WDTAOBJVERW *window)
    : ParameterPage(window), m_choice(new QButtonGroup(this))
{
    QWidget *form = formView();
    auto *group = makeControl<QGroupBox>(form, "RBGSW", {}, 4, 6, 190, 115);
    group->setTitle(QStringLiteral("Schwarz-/Weiß- und Farb-Fassung"));
    m_choiceControls.append(group);
    for (const Choice &choice : choices) {
        auto *button = makeControl<QRadioButton>(form, choice.name, QString::fromUtf8(choice.caption), 14, choice.y,
                                                 choice.width, 10);
        m_choice->addButton(button, codeNumber(QString::fromLatin1(choice.code)));
        m_choiceControls.append(button);
    }
    m_picture = makeControl<QLabel>(form, "BMPSW", {}, 148, 19, 42, 40);
    m_choiceControls.append(m_picture);
    m_parkingSpaces = new WDTASUBSTELLPLATZ(this);
    m_blocks = new WDTASUBAEBLOCK(this);
    m_double = new WDTASUBDOPPOLY(this);
    m_triple = new WDTASUBDREIPOLY(this);
    // Fields the page and its sub-forms write themselves: the mode from the choice, the sides
    // from their button pairs, the fit from its pair, the start block from its own edit.
    editsField(QStringLiteral("MODE"), group);
    for (const char *field : {"RSFP1VSZ", "RSFP3VSZ", "ST_ANPASS"})
        editsField(QString::fromLatin1(field), form->findChild<QGroupBox *>(QString::fromLatin1(field)));
    editsField(QStringLiteral("SYMB"), form->findChild<QLineEdit *>(QStringLiteral("SLESWABLOCK")));
    bindControls();
}

QList<LineSubForm *> WDTAOBJVERWDARSTELLUNGLIN_KF::subForms() const
{
    return {m_parkingSpaces, m_blocks, m_double, m_triple};
}

WDTAOBJVERWDARSTELLUNGLIN::WDTAOBJVERWDARSTELLUNGLIN(WDTAOBJVERW *window) : WDTAOBJVERWDARSTELLUNGLIN_KF(window)
{
    const QSize size = m_picture->size();
    for (int mode = 1; mode <= int(lineModes().size()); ++mode) {
        for (double side : {1.0, -1.0}) {
            const QString name = linePictureName(mode, side);
            if (!m_pictures.contains(name))
                m_pictures.insert(name, catalogPicture(name).scaled(size));
        }
    }
    m_none = QPixmap(size);
    m_none.fill(QColor(192, 192, 192));
    connect(m_choice, &QButtonGroup::idClicked, this, &WDTAOBJVERWDARSTELLUNGLIN::choiceClicked);
    // The double polyline's picture shows the side as soon as it is changed.
    connect(m_double, &SideLineForm::sideChanged, this, [this] { SHOWBMP(lineModeNumber(m_code), storedSide()); });
    SHOWBMP(1, 0);
    CHKCONTROLS();
}

int WDTAOBJVERWDARSTELLUNGLIN::NOTIFY(int kind, const QVariant &)
{
    if (kind == PAGE_NOTE_RECORD) {
        if (maker::MYSERVER *table = record()) {
            const QString mode = table->FIELDGET(QStringLiteral("MODE")).toString();
            m_code = mode.trimmed().toUpper();
            // A MODE that is none of the six codes presses no button and stays as it is.
            selectInGroup(m_choice, codeNumber(m_code));
            SHOWBMP(lineModeNumber(mode), storedSide());
            for (LineSubForm *subForm : subForms())
                subForm->load(*table);
        }
        CHKCONTROLS();
    } else if (kind == PAGE_NOTE_RECHECK) {
        CHKCONTROLS();
    }
    return 0;
}

void WDTAOBJVERWDARSTELLUNGLIN::CHKCONTROLS()
{
    // Only a line has a line representation; on a group row, an area or a point nothing of
    // the page is enabled (and no sub-form shown), so its tab turns red.
    const bool line = flags().NTOPO == 2;
    for (QWidget *control : std::as_const(m_choiceControls)) {
        if (control->isEnabled() != line)
            control->setEnabled(line);
    }
    CHKSUBSTELLPLATZ();
}

void WDTAOBJVERWDARSTELLUNGLIN::CHKSUBSTELLPLATZ()
{
    const LineSubForms shown = lineSubForms(flags().NTOPO, m_choice->checkedId());
    m_parkingSpaces->setActive(shown.parkingSpaces);
    m_blocks->setActive(shown.blocks);
    m_double->setActive(shown.doublePolyline);
    m_triple->setActive(shown.triplePolyline);
}

void WDTAOBJVERWDARSTELLUNGLIN::SHOWBMP(int lineMode, double side)
{
    m_picture->setPixmap(m_pictures.value(linePictureName(lineMode, side), m_none));
}

double WDTAOBJVERWDARSTELLUNGLIN::storedSide() const
{
    maker::MYSERVER *table = record();
    return table ? table->FIELDGET(QStringLiteral("RSFP1VSZ")).toDouble() : 0;
}

void WDTAOBJVERWDARSTELLUNGLIN::choiceClicked(int id)
{
    maker::MYSERVER *table = record();
    const QString code = lineModes().value(id - 1);
    if (busy() || !table || table->FIELDGET(QStringLiteral("MODE")).toString().trimmed() == code) {
        selectInGroup(m_choice, codeNumber(m_code));
        return;
    }
    if (!writeFields({{QStringLiteral("MODE"), code}}, pageCaption)) {
        selectInGroup(m_choice, codeNumber(m_code));
        return;
    }
    m_code = code;
    SHOWBMP(id, storedSide());
    // LINIENTYP and the edge-signature flag follow MODE; the edge signature page re-reads
    // the flags, whatever page stands at its tab.
    flagsFromRecord();
    if (CatalogPage *edgeSignature = pageOfTab(catalogWindow()->ATABS(), QStringLiteral("RS")))
        edgeSignature->NOTIFY(PAGE_NOTE_FLAGS);
    CHKSUBSTELLPLATZ();
}

} // namespace catalog::pages
