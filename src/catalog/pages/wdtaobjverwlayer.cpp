/*
 * Builds and runs the layer page, which has four layer sets in the order boundaries,
 * black-and-white, colour and neutral. The form class lays out each set's fourteen controls from
 * the row of setSpecs with the same index, at that row's x/y origin, and derives the set's record
 * field names as L_<letter>_<suffix>. The page class then adds the name validator, the colour
 * check on typing, and writes for the plot box and the line-weight list, and it sends the eight
 * "..." buttons by object name to the invokable slots of the same name. A record note loads the
 * list, the box and colourBefore with signals blocked, and CHKCONTROLS enables whole sets
 * according to layerEnabling(flags()).
 */
#include "catalog/pages/wdtaobjverwlayer.h"

#include "acad/acadglobals.h"
#include "catalog/pages/pageform.h"
#include "catalog/pages/pagerules.h"
#include "catalog/pages/wdlgacadclrwahl.h"
#include "maker/ui/wdlgauswahl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QValidator>

namespace catalog::pages {

namespace {

const QString nameCaption = QStringLiteral("Layername");
const QString colourCaption = QStringLiteral("Layerfarbe");

// Holds one set's object names and captions, the origin of its group box and the box height.
// setSpecs must stay in the same order as m_sets, because the constructor, the neutral tooltip and
// the PB slots all use the index.
struct SetSpec
{
    char letter;
    const char *group, *caption, *nameLabel, *colourLabel, *colourButton, *lineLabel, *lineButton, *factorLabel,
        *factorField, *weightLabel;
    int x, y, height;
    const char *nameTip, *colourTip;
};
const SetSpec setSpecs[] = {
    {'G', "GRBGRENZEN", "Flächenbegrenzungen", "TXTNAMEGRENZEN", "TXTFARBEGRENZEN", "PBLAYERCLRGRENZEN",
     "TXTLINIEGRENZEN", "PBSUCHELTPGRENZEN", "TXTLTFAKTOR", "LTSCALE", "TXTLTSTAERKE_G", 5, 6, 78,
     "Layername für die Flächengrenzen", "Layerfarbe für die Flächengrenzen auswählen"},
    {'S', "GRBSW", "Schwarz-/Weiß-Darstellung", "TXTNAMESW", "TXTFARBESW", "PBLAYERCLRSW", "TXTLINIESW",
     "PBSUCHELTPSW", "TXTLTFAKTOR1", "LTSCALE_S", "TXTLTSTAERKE_S", 6, 90, 79,
     "Layername für die Elemente der Schwarz-/Weißfassung", "Layerfarbe für die Schwarz-/Weiß-Fassung auswählen"},
    {'F', "GRBFARBE", "Farb-Darstellung", "TXTNAMEFARBE", "TXTFARBEFARBE", "PBLAYERCLRFARBE", "TXTLINIEFARBE",
     "PBSUCHELTPFARBE", "TXTLTFAKTOR2", "LTSCALE_F", "TXTLTSTAERKE_F", 204, 6, 78,
     "Layername für die Elemente der Farbdarstellung", "Layerfarbe für die Farbfassung auswählen"},
    {'N', "GRBNEUTRAL", "Neutrale Darstellung", "TXTNAMENEUTRAL", "TXTFARBENEUTRAL", "PBLAYERCLRNEUTRAL",
     "TXTLINIENEUTRAL", "PBSUCHELTPNEUTRAL", "TXTLTFAKTOR3", "LTSCALE_N", "TXTLTSTAERKE_N", 204, 90, 79,
     "Layername für Elemente, die sowohl in der Schwarz-/Weiß als auch in der Farbfassung angezeigt werden",
     "Layerfarbe für die neutrale Darstellung auswählen"},
};

// For example, fieldName('S', "NAM") gives "L_S_NAM".
QString fieldName(char letter, const char *what)
{
    return QStringLiteral("L_") + QLatin1Char(letter) + u'_' + QLatin1String(what);
}

// Takes every character a layer name may not hold out of a name the user types or pastes,
// one report per character in the order of the check; a name shown from the record (signals
// blocked while the record is loaded) is not checked.
class LayerNameValidator : public QValidator
{
public:
    LayerNameValidator(QLineEdit *edit, std::function<void(QLineEdit *, QChar)> report)
        : QValidator(edit), m_edit(edit), m_report(std::move(report))
    {
    }
    // Each pass finds one forbidden character, trims the text and removes every occurrence of that
    // character, moves the cursor to the end and reports it. The loop stops when
    // forbiddenLayerCharacter returns a null QChar. For example, "a*b*" with '*' forbidden becomes
    // "ab" with one report. The result is always Acceptable, so input is cleaned and never
    // refused.
    State validate(QString &input, int &position) const override
    {
        if (m_edit->signalsBlocked())
            return Acceptable;
        for (QChar c = forbiddenLayerCharacter(input); !c.isNull(); c = forbiddenLayerCharacter(input)) {
            input = input.trimmed().remove(c);
            position = int(input.size());
            m_report(m_edit, c);
        }
        return Acceptable;
    }

private:
    QLineEdit *m_edit;
    std::function<void(QLineEdit *, QChar)> m_report;
};

} // namespace

WDTAOBJVERWLAYER_KF::WDTAOBJVERWLAYER_KF(WDTAOBJVERW *window) : ParameterPage(window)
{
    QWidget *form = formView();
    // The loop relies on setSpecs having exactly as many rows as m_sets has sets (four), because
    // both are read with the same i.
    for (std::size_t i = 0; i < m_sets.size(); ++i) {
        const SetSpec &spec = setSpecs[i];
        LayerSet &set = m_sets[i];
        const int x = spec.x, y = spec.y;
        set.letter = QLatin1Char(spec.letter);
        set.nameField = fieldName(spec.letter, "NAM");
        set.colourField = fieldName(spec.letter, "FAR");
        set.lineTypeField = fieldName(spec.letter, "LTP");
        set.lineWeightField = fieldName(spec.letter, "LSTARK");
        set.plotField = fieldName(spec.letter, "PLOT");
        // The name, colour and line-type edits take their field names as object names. The weight
        // list ("CMB"+field) and the plot box ("CHKPLOT_"+letter) do not, so editsField ties them
        // to their fields below. The byte arrays keep the Latin-1 names alive while makeControl is
        // called.
        const QByteArray nameField = set.nameField.toLatin1(), colourField = set.colourField.toLatin1(),
                         lineTypeField = set.lineTypeField.toLatin1();
        const QByteArray weightList = QByteArray("CMB") + set.lineWeightField.toLatin1();
        const QByteArray plotBox = QByteArray("CHKPLOT_") + spec.letter;
        auto *group = makeControl<QGroupBox>(form, spec.group, {}, x, y, 187, spec.height);
        group->setTitle(QString::fromUtf8(spec.caption));
        set.name = makeControl<QLineEdit>(form, nameField.constData(), {}, x + 62, y + 12, 118, 12);
        set.name->setToolTip(QString::fromUtf8(spec.nameTip));
        set.colour = makeControl<QLineEdit>(form, colourField.constData(), {}, x + 62, y + 28, 25, 12);
        auto *colourButton = makeControl<QPushButton>(form, spec.colourButton, QStringLiteral("..."), x + 89, y + 28, 13, 12);
        colourButton->setToolTip(QString::fromUtf8(spec.colourTip));
        set.lineType = makeControl<QLineEdit>(form, lineTypeField.constData(), {}, x + 62, y + 44, 104, 12);
        auto *lineButton = makeControl<QPushButton>(form, spec.lineButton, QStringLiteral("..."), x + 168, y + 44, 13, 12);
        auto *factor = makeControl<QLineEdit>(form, spec.factorField, {}, x + 62, y + 60, 24, 12);
        numberPicture(factor, 1, 2);
        set.lineWeight = makeControl<QComboBox>(form, weightList.constData(), {}, x + 134, y + 60, 48, 12);
        set.plot = makeControl<QCheckBox>(form, plotBox.constData(), QStringLiteral("Plotten"), x + 142, y - 1, 40, 11);
        editsField(set.lineWeightField, set.lineWeight);
        editsField(set.plotField, set.plot);
        // Puts the check indicator to the right of "Plotten".
        set.plot->setLayoutDirection(Qt::RightToLeft);
        set.plot->setAutoFillBackground(true); // it sits on the group box's frame line
        // The group box must come first, because CHKCONTROLS reads controls.first() as the enabled
        // state of the whole set.
        set.controls = {group,
                        makeControl<QLabel>(form, spec.nameLabel, QStringLiteral("Name:"), x + 6, y + 14, 54, 8),
                        set.name,
                        makeControl<QLabel>(form, spec.colourLabel, QStringLiteral("Farbe:"), x + 6, y + 30, 54, 8),
                        set.colour,
                        colourButton,
                        makeControl<QLabel>(form, spec.lineLabel, QStringLiteral("Linientyp:"), x + 6, y + 46, 54, 8),
                        set.lineType,
                        lineButton,
                        makeControl<QLabel>(form, spec.factorLabel, QStringLiteral("Linientypfaktor:"), x + 6, y + 62, 54, 8),
                        factor,
                        makeControl<QLabel>(form, spec.weightLabel, QStringLiteral("Linienstärke:"), x + 89, y + 62, 44, 8),
                        set.lineWeight,
                        set.plot};
        // Each row carries its weight value as item data. NOTIFY finds the row with findData, and
        // the activated handler writes itemData back.
        for (const LineWeight &weight : lineWeights())
            set.lineWeight->addItem(weight.caption, weight.value);
    }
    // Index 3 is the neutral set.
    m_sets[3].lineWeight->setToolTip(QStringLiteral("Linienstärke auf neutralem Layer"));
    bindControls();
}

WDTAOBJVERWLAYER::WDTAOBJVERWLAYER(WDTAOBJVERW *window) : WDTAOBJVERWLAYER_KF(window)
{
    // When the version string contains "14", the weight lists and plot boxes are hidden on every
    // set.
    const bool r14 = acad::globals().gcAcadVersion.contains(QLatin1String("14"));
    for (LayerSet &set : m_sets) {
        set.lineWeight->setVisible(!r14);
        set.plot->setVisible(!r14);
        set.name->setValidator(
            new LayerNameValidator(set.name, [this](QLineEdit *edit, QChar c) { reportForbidden(edit, c); }));
        // These lambdas capture a reference into m_sets. That is sound because a std::array member
        // keeps its elements at fixed addresses for as long as the page exists.
        connect(set.colour, &QLineEdit::editingFinished, this, [this, &set] { colourTyped(set); });
        connect(set.plot, &QCheckBox::clicked, this, [this, &set](bool checked) {
            // Writes 1 or 0, and NOTIFY shows the box as checked only when it reads back 1.
            writeFields({{set.plotField, checked ? 1 : 0}}, QStringLiteral("Layer"));
        });
        connect(set.lineWeight, &QComboBox::activated, this, [this, &set](int row) {
            writeFields({{set.lineWeightField, set.lineWeight->itemData(row)}}, QStringLiteral("Layer"));
        });
    }
    // Each string is both a button's object name and the name of an invokable slot. Renaming one
    // without the other makes findChild return null or makes invokeMethod find nothing.
    for (const char *button : {"PBSUCHELTPGRENZEN", "PBSUCHELTPSW", "PBSUCHELTPFARBE", "PBSUCHELTPNEUTRAL",
                               "PBLAYERCLRGRENZEN", "PBLAYERCLRSW", "PBLAYERCLRFARBE", "PBLAYERCLRNEUTRAL"}) {
        connect(formView()->findChild<QPushButton *>(QString::fromLatin1(button)), &QPushButton::clicked, this,
                [this, button] { QMetaObject::invokeMethod(this, button); });
    }
}

void WDTAOBJVERWLAYER::showEvent(QShowEvent *event)
{
    WDTAOBJVERWLAYER_KF::showEvent(event);
    // Moves the focus to the boundaries name edit every time the page is shown.
    m_sets[0].name->setFocus();
}

int WDTAOBJVERWLAYER::NOTIFY(int kind, const QVariant &)
{
    if (kind == PAGE_NOTE_RECORD) {
        if (maker::MYSERVER *table = record()) {
            for (LayerSet &set : m_sets) {
                // The blockers keep loading from emitting the controls' change signals.
                const QSignalBlocker quietList(set.lineWeight);
                // A stored weight that is not in the list makes findData return -1, and the list
                // then shows no row.
                set.lineWeight->setCurrentIndex(set.lineWeight->findData(table->FIELDGET(set.lineWeightField).toInt()));
                const QSignalBlocker quietBox(set.plot);
                set.plot->setChecked(table->FIELDGET(set.plotField).toInt() == 1);
                // Keeps the raw field value, which colourTyped writes back unchanged and shows
                // trimmed when an entry is refused.
                set.colourBefore = table->FIELDGET(set.colourField).toString();
            }
        }
        // Runs even when there is no record, so enabling still follows the flags.
        CHKCONTROLS();
    } else if (kind == PAGE_NOTE_RECHECK) {
        CHKCONTROLS();
    }
    return 0;
}

void WDTAOBJVERWLAYER::CHKCONTROLS()
{
    const LayerSets sets = layerEnabling(flags());
    // The four states follow m_sets order: boundaries, black-and-white, colour, neutral.
    const std::array<bool, 4> states = {sets.boundaries, sets.blackAndWhite, sets.colour, sets.neutral};
    for (std::size_t i = 0; i < m_sets.size(); ++i) {
        // A set whose group box already has the wanted state is skipped, so its controls are not
        // set again.
        if (m_sets[i].controls.first()->isEnabled() == states[i])
            continue;
        for (QWidget *control : std::as_const(m_sets[i].controls))
            control->setEnabled(states[i]);
    }
}

void WDTAOBJVERWLAYER::reportForbidden(QLineEdit *edit, QChar character)
{
    // Reported once the edit has taken the cleaned name; a box in the middle of its editing
    // would run events inside the edit's change.
    QTimer::singleShot(0, this, [this, edit = QPointer<QLineEdit>(edit), character] {
        // The warning is shown even if the edit is gone. The QPointer is null after the edit is
        // deleted, so only the cursor and focus steps are skipped.
        warn(nameCaption, QStringLiteral("Das Zeichen '") + character + QStringLiteral("' ist nicht zulässig!"));
        if (!edit)
            return;
        // Puts the cursor after the last character with nothing selected.
        edit->setSelection(int(edit->text().size()), 0);
        edit->setFocus();
    });
}

void WDTAOBJVERWLAYER::chooseLineType(LayerSet &set)
{
    maker::WDLGAUSWAHL choice(this, QStringLiteral("Linientyp wählen..."), catalogWindow()->LINETYPES());
    choice.SHOW();
    const QString chosen = choice.AUSWAHL().trimmed();
    // A result of zero or one character after trimming counts as no choice, so nothing is written.
    if (chosen.size() <= 1)
        return;
    if (writeFields({{set.lineTypeField, chosen}}, QStringLiteral("Layer")))
        set.lineType->setText(chosen);
}

void WDTAOBJVERWLAYER::chooseColour(LayerSet &set)
{
    // A text that layerColor cannot read opens the chooser at 7. A negative result means no colour
    // was chosen, and nothing is written.
    const int colour = GETACADCOLOR(layerColor(set.colour->text()).value_or(7), this);
    if (colour < 0)
        return;
    if (writeFields({{set.colourField, storedColor(colour)}}, colourCaption)) {
        set.colour->setText(QString::number(colour));
        set.colourBefore = storedColor(colour);
    }
}

void WDTAOBJVERWLAYER::colourTyped(LayerSet &set)
{
    // Only reacts to text changed since the last check. Clearing the flag makes a second
    // editingFinished, such as Enter followed by losing focus, do nothing.
    if (!set.colour->isModified())
        return;
    set.colour->setModified(false);
    const std::optional<int> colour = layerColor(set.colour->text());
    if (!colour) {
        // The edit wrote what was typed while it was typed: the colour before comes back.
        warn(colourCaption, QStringLiteral("Die Layerfarbe muß eine Zahl von 1 bis 255 sein!"));
        writeFields({{set.colourField, set.colourBefore}}, colourCaption);
        set.colour->setText(set.colourBefore.trimmed());
        return;
    }
    // The edit and colourBefore change only if the record took the value. The edit then shows the
    // number as QString::number writes it.
    if (writeFields({{set.colourField, storedColor(*colour)}}, colourCaption)) {
        set.colour->setText(QString::number(*colour));
        set.colourBefore = storedColor(*colour);
    }
}

} // namespace catalog::pages
