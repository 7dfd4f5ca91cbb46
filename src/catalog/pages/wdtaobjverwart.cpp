/*
 * Builds and runs the topology page. The form constructor lays out three checkable picture buttons
 * for the kind, with group ids 1 to 3, plus the area switches and the command box with its edit.
 * It registers which controls write which fields before bindControls runs. The page class turns
 * clicks into writes: a kind writes FLAECHE and MODE together, a switch writes "1" or "0", and a
 * refused write puts the control back silently. NOTIFY loads the controls on PAGE_NOTE_RECORD and
 * reruns the enabling on PAGE_NOTE_RECHECK. The enabling follows the window's NTOPO flag, the
 * checked kind and the command box.
 */
#include "catalog/pages/wdtaobjverwart.h"

#include "catalog/catalogpictures.h"
#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace catalog::pages {

namespace {

// Used both as the kind frame's title and as the caption of every warning on this page.
const QString kindCaption = QStringLiteral("Festsetzungstyp");

} // namespace

WDTAOBJVERWART_KF::WDTAOBJVERWART_KF(WDTAOBJVERW *window) : ParameterPage(window), m_kinds(new QButtonGroup(this))
{
    QWidget *form = formView();
    auto *kindFrame = makeControl<QGroupBox>(form, "FLAECHE", kindCaption, 6, 2, 381, 166);
    kindFrame->setTitle(kindCaption);
    // The kind buttons in this frame write the kind and the start value of its mode.
    editsField(QStringLiteral("FLAECHE"), kindFrame);
    editsField(QStringLiteral("MODE"), kindFrame);
    // One row per kind: the object names and texts, plus the y positions in dialog units of its
    // label, button and explanation.
    struct Kind
    {
        const char *button, *picture, *caption, *label, *info, *infoText;
        int labelY, buttonY, infoY;
    };
    const Kind kinds[] = {
        {"RDBFLAECHE", "BMPOVFLAECHE1", "flächenhaft", "FTFLAECHE", "FTFLINFO",
         "alle Festsetzungen, die durch eine geschlossene Kontur definiert werden, z.B. Wohngebiete, Grünflächen etc.",
         30, 13, 13},
        {"RDBLINIE", "BMPOBJVERWLINIE", "linear", "FTLINEAR", "FTLIINFO",
         "alle Festsetzungen, die keine geschlossenen Konturen erfordern, z.B. Baulinien, Baugrenzen etc.", 73, 57, 69},
        {"RDBPUNKT", "ICOOBJVERWPUNKT", "punktförmig", "FTPUNKT", "FTPUINFO",
         "Festsetzungen, die an einem bestimmten Punkt getroffen werden, z.B. Bäume", 119, 102, 112},
    };
    // Group ids follow table order: flächenhaft 1, linear 2, punktförmig 3. These are the values
    // kindChosen writes to FLAECHE and NOTIFY reads back.
    int value = 1;
    for (const Kind &kind : kinds) {
        auto *button = makeControl<QPushButton>(form, kind.button, QString(), 87, kind.buttonY, 43, 39);
        button->setCheckable(true);
        button->setAccessibleName(QString::fromUtf8(kind.caption));
        const QPixmap picture = catalogPicture(QString::fromLatin1(kind.picture));
        button->setIcon(picture);
        // The icon keeps 6 pixels of the button free in each direction and is never enlarged
        // beyond the picture's own size.
        button->setIconSize(picture.size().boundedTo(button->size() - QSize(6, 6)));
        m_kinds->addButton(button, value++);
        makeControl<QLabel>(form, kind.label, QString::fromUtf8(kind.caption), 13, kind.labelY, 60, 8);
        // Wider than the 185 units of the original form, so the explanation keeps to two lines
        // in fonts wider than the one the form was drawn for.
        auto *info = makeControl<QLabel>(form, kind.info, QString::fromUtf8(kind.infoText), 161, kind.infoY, 222, 16);
        info->setWordWrap(true);
        placeControl(info, 161, kind.infoY, 222, 16);
    }
    // The button was created in the loop above, so the lookup finds it.
    form->findChild<QPushButton *>(QStringLiteral("RDBFLAECHE"))->setWhatsThis(QStringLiteral("ObjV_rdbFlaeche"));
    m_symbol = makeControl<QCheckBox>(form, "CHKSYMB", QStringLiteral("Symbol zusätzlich einfügen"), 161, 30, 110, 10);
    m_islands = makeControl<QCheckBox>(form, "CHKINSEL", QStringLiteral("Inseln erkennen"), 161, 41, 80, 10);
    m_islands->setToolTip(
        QStringLiteral("Ermöglicht die automatische Erkennung von innenliegenden Brelvane-Flächen als Insel"));
    m_overlay = makeControl<QCheckBox>(form, "CHKUEBERLAGERUNG", QStringLiteral("Überlagerungsfläche"), 273, 41, 90, 10);
    m_command = makeControl<QCheckBox>(form, "CHKBEFEHL", QStringLiteral("durch Befehl definiertes Objekt"), 11, 152, 120, 10);
    m_commandLabel = makeControl<QLabel>(form, "FTBEFEHL", QStringLiteral("Befehl:"), 161, 152, 30, 8);
    m_commandEdit = makeControl<QLineEdit>(form, "BEFEHL", QString(), 194, 150, 186, 13);
    editsField(QStringLiteral("MITSYMB"), m_symbol);
    editsField(QStringLiteral("INSEL_KENN"), m_islands);
    editsField(QStringLiteral("UEBERL"), m_overlay);
    editsField(QStringLiteral("OBJBEF"), m_command);
    // The command edit BEFEHL gets no editsField entry; it is tied to its field by its name.
    bindControls();
}

WDTAOBJVERWART::WDTAOBJVERWART(WDTAOBJVERW *window) : WDTAOBJVERWART_KF(window)
{
    // idClicked comes only from user clicks, not from setChecked, so selecting a kind while
    // loading a record writes nothing.
    connect(m_kinds, &QButtonGroup::idClicked, this, &WDTAOBJVERWART::kindChosen);
    connect(m_symbol, &QCheckBox::clicked, this, [this] {
        switchClicked(m_symbol, QStringLiteral("MITSYMB"));
        // Read after switchClicked, so when the write is refused the flag matches the restored
        // box.
        flags().LNOSYMBOL = !m_symbol->isChecked();
        // The symbol page is found by its tab name "SBL" among the window's pages; a missing name
        // or a shorter page list means no notification is sent.
        const qsizetype symbolPage = WDTAOBJVERW::tabNames().indexOf(QStringLiteral("SBL"));
        if (symbolPage >= 0 && symbolPage < catalogWindow()->ATABS().size())
            catalogWindow()->ATABS().at(symbolPage)->NOTIFY(PAGE_NOTE_FLAGS);
    });
    connect(m_islands, &QCheckBox::clicked, this, [this] { switchClicked(m_islands, QStringLiteral("INSEL_KENN")); });
    connect(m_overlay, &QCheckBox::clicked, this, [this] { switchClicked(m_overlay, QStringLiteral("UEBERL")); });
    connect(m_command, &QCheckBox::clicked, this, [this] {
        switchClicked(m_command, QStringLiteral("OBJBEF"));
        // The command label and edit follow the box after each click, including when a refused
        // write turned the box back.
        CHKCMDCONTROLS();
    });
    // Sets the command controls once before any record is loaded.
    CHKCMDCONTROLS();
}

int WDTAOBJVERWART::NOTIFY(int kind, const QVariant &)
{
    if (kind == PAGE_NOTE_RECHECK) {
        CHKCONTROLS();
        return 1;
    }
    // Every other note is answered with 0 and changes nothing.
    if (kind != PAGE_NOTE_RECORD)
        return 0;
    maker::MYSERVER *table = SERVER();
    if (!table || !table->USED())
        return 0;
    // The record is loaded before the enabling is worked out from it.
    const bool hasRecord = record() != nullptr;
    // Without a current record, every switch reads as off.
    const auto isOn = [&](const char *field) {
        return hasRecord && table->FIELDGET(QString::fromLatin1(field)).toString() == u"1";
    };
    for (const auto &[box, field] : {std::pair{m_symbol, "MITSYMB"}, std::pair{m_islands, "INSEL_KENN"},
                                     std::pair{m_overlay, "UEBERL"}, std::pair{m_command, "OBJBEF"}}) {
        // Blocked so that loading the record emits nothing from the box.
        const QSignalBlocker quiet(box);
        box->setChecked(isOn(field));
    }
    // Without a record the id is 0, which matches none of the ids 1 to 3, so every kind button is
    // released.
    selectInGroup(m_kinds, hasRecord ? table->FIELDGET(QStringLiteral("FLAECHE")).toInt() : 0);
    CHKCONTROLS();
    return 0;
}

void WDTAOBJVERWART::CHKCONTROLS()
{
    // checkedId is -1 when no kind is checked; that value is passed on as it is.
    const TopologyEnabling enabling = topologyEnabling(flags().NTOPO, m_kinds->checkedId(), m_command->isChecked());
    if (!enabling.controls) {
        DISABLECONTROLS();
        return;
    }
    ENABLECONTROLS();
    // The three area switches are enabled or disabled together.
    for (QCheckBox *box : {m_symbol, m_islands, m_overlay})
        box->setEnabled(enabling.areaBoxes);
    // Run after the page-wide enabling, so the command label and edit follow the command box
    // again.
    CHKCMDCONTROLS();
}

void WDTAOBJVERWART::CHKCMDCONTROLS()
{
    m_commandLabel->setEnabled(m_command->isChecked());
    m_commandEdit->setEnabled(m_command->isChecked());
}

void WDTAOBJVERWART::kindChosen(int kind)
{
    maker::MYSERVER *table = record();
    // Read before the write, so a refused write can check the previous kind again. Without a
    // record, 0 releases all buttons.
    const int before = table ? table->FIELDGET(QStringLiteral("FLAECHE")).toInt() : 0;
    // The kind and its start representation go into the record together or not at all.
    if (!writeFields({{QStringLiteral("FLAECHE"), kind}, {QStringLiteral("MODE"), modeForKind(kind)}}, kindCaption)) {
        selectInGroup(m_kinds, before);
        return;
    }
    // The flags are derived from the new kind first, so CHKCONTROLS reads the fresh NTOPO.
    flagsFromRecord();
    CHKCONTROLS();
}

void WDTAOBJVERWART::switchClicked(QCheckBox *box, const QString &field)
{
    // Switch fields hold the text "1" or "0", matching what NOTIFY compares against.
    if (!writeFields({{field, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0")}}, kindCaption)) {
        const QSignalBlocker quiet(box);
        // The click has already toggled the box, so inverting it restores the state the record
        // still holds.
        box->setChecked(!box->isChecked());
    }
}

} // namespace catalog::pages
