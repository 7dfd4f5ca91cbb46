/*
 * Builds and drives the hatch page. The form constructor lays out the pattern-file list, the
 * pattern list and two columns (black-and-white and colour) from a table of names and positions,
 * and the page constructor wires their signals. FILLFILELIST fills the file list from the CAD
 * support path. Choosing a file fills the pattern list through READSCHRAFFMUSTER and keeps that
 * file in m_patternFile. Double-clicking a pattern hands it to takePattern, which writes it into
 * the column checked in the RBGMUSTER radios. Each handler here writes its field first, and the
 * edits take the new value only after the write succeeds.
 */
#include "catalog/pages/wdtaobjverwschraff.h"

#include "acad/acadaccess.h"
#include "acad/acadsendcommand.h"
#include "acad/retry.h"
#include "catalog/drawcommand.h"
#include "catalog/pages/pageform.h"
#include "catalog/pages/wdlgacadclrwahl.h"
#include "catalog/pages/winkelcombo.h"
#include "maker/system.h"
#include "platform/ui/hatchpatterncontrol.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace catalog::pages {

namespace {

const QString pageCaption = QStringLiteral("Schraffur");
const QString colourTip = QStringLiteral("Farbe für Schraffur auswählen");

// Object names, the group caption and the coordinates that differ between the two columns, so
// makeColumn reads everything column-specific from here. The initialisers are positional: an entry
// must keep the field order of the two declaration lines.
struct ColumnSpec
{
    const char *group, *groupCaption, *nameLabel, *name, *ignore, *outer, *normal, *angleLabel, *angle, *scaleLabel,
        *scale, *colourLabel, *colour, *colourButton, *preview;
    int groupY, groupHeight, nameY, ignoreY, outerY, normalY, angleLabelX, angleY, scaleY, colourLabelWidth, colourY;
};
// Index 0 is the black-and-white column and index 1 the colour column, as makeColumn picks them by
// colourVersion.
const ColumnSpec columnSpecs[] = {
    {"GRBOPTIONENSW", "Schwarz-/Weiß-Fassung", "TXTMUSTER", "HPNAME", "RDBIGNORE", "RDBAUSSEN", "RDBNORMAL",
     "TXTWINKEL", "HPANG", "TXTFAKTOR", "HPSCALE", "FTCOLOR", "HPCOLOR", "PBCOLOR", "OLEHATCHSW", 3, 84, 14, 30, 43,
     56, 245, 30, 53, 53, 72},
    {"GRBOPTIONEN_F", "Farbfassung", "FTMUSTER_F", "HPNAME_F", "RDBIGNORE_F", "RDBAUSSEN_F", "RDBNORMAL_F",
     "TXTWINKEL_F", "HPANG_F", "TXTFAKTOR_F", "HPSCALE_F", "FTCOLOR_F", "HPCOLOR_F", "PBCOLOR_F", "OLEHATCH_F", 89,
     81, 99, 118, 131, 143, 248, 117, 139, 78, 155},
};

// A style's button id in a column's styles group is the enum's integer value, so
// HatchStyle(checkedId()) converts back. checkedId() is -1 when no radio is checked, which
// takePattern tests for before using the style.
int styleId(HatchStyle style)
{
    return int(style);
}

} // namespace

// Lays out the file frame first, then the two columns, then the generator button; bindControls is
// called last, once every control exists.
WDTAOBJVERWSCHRAFF_KF::WDTAOBJVERWSCHRAFF_KF(WDTAOBJVERW *window) : ParameterPage(window), m_column(new QButtonGroup(this))
{
    QWidget *form = formView();
    makeControl<QGroupBox>(form, "RBGMUSTER", {}, 5, 3, 168, 152)->setTitle(QStringLiteral("Schraffurmusterdatei"));
    // Ids 1 and 2 are the values chosenColumn, columnEnabled and CHKCONTROLS test for the
    // black-and-white and the colour column.
    m_column->addButton(makeControl<QRadioButton>(form, "RDBSW", QStringLiteral("s/w"), 12, 13, 29, 11), 1);
    m_column->addButton(makeControl<QRadioButton>(form, "RDBFARBE", QStringLiteral("Farbe"), 52, 13, 44, 11), 2);
    makeControl<QPushButton>(form, "PBLISTE", QStringLiteral("Liste a&ktualisieren"), 96, 12, 72, 13);
    m_files = makeControl<QListWidget>(form, "LSTFILES", {}, 12, 28, 156, 58);
    // The list sorts its rows, so a row's index says nothing about the order patternFiles
    // returned; each item therefore carries its file path in Qt::UserRole.
    m_files->setSortingEnabled(true);
    // The status label is a child of the file list and covers its inner area, so a message about
    // the support path shows inside the empty list. It lets mouse events pass through to the list.
    m_fileStatus = new QLabel(m_files);
    m_fileStatus->setObjectName(QStringLiteral("FTDATEISTATUS"));
    m_fileStatus->setWordWrap(true);
    m_fileStatus->setAlignment(Qt::AlignCenter);
    m_fileStatus->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fileStatus->setGeometry(m_files->rect().adjusted(4, 4, -4, -4));
    m_fileStatus->hide();
    makeControl<QLabel>(form, "FTSCHRAFFMUSTER", QStringLiteral("enthaltene Schraffurmuster"), 12, 89, 99, 13);
    m_patterns = makeControl<QListWidget>(form, "LSTMUSTER", {}, 12, 100, 156, 50);
    // Sorted as well; each item keeps the bare pattern name in Qt::UserRole, and its display text
    // may differ from it.
    m_patterns->setSortingEnabled(true);
    makeColumn(m_blackAndWhite, false);
    makeColumn(m_colour, true);
    makeControl<QPushButton>(form, "PBSCGEN", QStringLiteral("&Schraffurgenerator"), 5, 158, 71, 12)
        ->setToolTip(QStringLiteral("Schraffurgenerator in AutoCAD Map"));
    bindControls();
}

// Places one column's controls at its ColumnSpec positions; the x positions are the same for both
// columns, apart from the angle and scale labels. It records the two fields the page writes to.
// column.controls collects the thirteen controls CHKCONTROLS switches; the preview is not among
// them, so it is never disabled with its column.
void WDTAOBJVERWSCHRAFF_KF::makeColumn(HatchColumn &column, bool colourVersion)
{
    QWidget *form = formView();
    const ColumnSpec &s = columnSpecs[colourVersion ? 1 : 0];
    column.nameField = QString::fromLatin1(s.name);
    column.colourField = QString::fromLatin1(s.colour);
    auto *group = makeControl<QGroupBox>(form, s.group, {}, 180, s.groupY, 212, s.groupHeight);
    group->setTitle(QString::fromUtf8(s.groupCaption));
    auto *nameLabel = makeControl<QLabel>(form, s.nameLabel, QStringLiteral("Muster:"), 186, s.nameY + 2, 26, 12);
    column.name = makeControl<QLineEdit>(form, s.name, {}, 213, s.nameY, 99, 13);
    column.styles = new QButtonGroup(this);
    auto *ignore = makeControl<QRadioButton>(form, s.ignore, QStringLiteral("ignorieren"), 186, s.ignoreY, 46, 11);
    auto *outer = makeControl<QRadioButton>(form, s.outer, QStringLiteral("äußerer"), 186, s.outerY, 42, 11);
    auto *normal = makeControl<QRadioButton>(form, s.normal, QStringLiteral("normal"), 186, s.normalY, 38, 11);
    column.styles->addButton(ignore, styleId(HatchStyle::Ignore));
    column.styles->addButton(outer, styleId(HatchStyle::Outer));
    column.styles->addButton(normal, styleId(HatchStyle::Normal));
    auto *angleLabel = makeControl<QLabel>(form, s.angleLabel, QStringLiteral("Winkel:"), s.angleLabelX, s.angleY + 2, 28, 12);
    column.angle = makeControl<WINKELCOMBO>(form, s.angle, {}, 276, s.angleY, 37, 12);
    auto *scaleLabel = makeControl<QLabel>(form, s.scaleLabel, QStringLiteral("Faktor:"), s.angleLabelX, s.scaleY + 2, 28, 12);
    column.scale = makeControl<QLineEdit>(form, s.scale, {}, 276, s.scaleY, 37, 12);
    auto *colourLabel =
        makeControl<QLabel>(form, s.colourLabel, QStringLiteral("Schraffurfarbe"), 186, s.colourY, s.colourLabelWidth, 12);
    column.colour = makeControl<QLineEdit>(form, s.colour, {}, 275, s.colourY, 37, 12);
    auto *colourButton = makeControl<QPushButton>(form, s.colourButton, QStringLiteral("..."), 317, s.colourY, 18, 12);
    colourButton->setToolTip(colourTip);
    column.preview = new platform::HatchPatternControl(form);
    column.preview->setObjectName(QString::fromLatin1(s.preview));
    // The preview's y position and height come from colourVersion here, not from ColumnSpec.
    placeControl(column.preview, 317, colourVersion ? 100 : 15, 69, colourVersion ? 50 : 49);
    column.controls = {group, nameLabel, column.name, ignore, outer, normal, angleLabel, column.angle, scaleLabel,
                       column.scale, colourLabel, column.colour, colourButton};
}

WDTAOBJVERWSCHRAFF::WDTAOBJVERWSCHRAFF(WDTAOBJVERW *window) : WDTAOBJVERWSCHRAFF_KF(window)
{
    // The file list is filled before the handlers below are connected, so filling it here runs no
    // file-selection handler.
    FILLFILELIST();
    selectInGroup(m_column, 1);
    for (HatchColumn *column : {&m_blackAndWhite, &m_colour}) {
        column->preview->SetMetric(true);
        // Our preview is always there, so the finer angle steps are offered.
        column->angle->FILLWINKEL(15);
        // The lambdas capture the column's address, so one set of handlers serves both member
        // columns.
        connect(column->styles, &QButtonGroup::idClicked, this, [this, column](int id) { styleClicked(*column, id); });
        // Angle and scale changes only update the preview here; no field is written by these two
        // handlers.
        connect(column->angle, &QComboBox::currentTextChanged, this, [this, column] { previewAngleAndScale(*column); });
        connect(column->scale, &QLineEdit::textEdited, this, [this, column] { previewAngleAndScale(*column); });
    }
    // A click on a column radio reruns CHKCONTROLS, because the enabling depends on the checked
    // column.
    connect(m_column, &QButtonGroup::idClicked, this, [this] { CHKCONTROLS(); });
    connect(m_files, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // A null current item can arrive when the list is cleared, as FILLFILELIST does; the
        // pattern list and m_patternFile then stay as they were.
        if (!item)
            return;
        // Kept for takePattern, which names the file in the preview path.
        m_patternFile = item->data(Qt::UserRole).toString();
        READSCHRAFFMUSTER(m_patternFile);
    });
    connect(m_patterns, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { takePattern(item->data(Qt::UserRole).toString()); });
    // Each button's object name is also the name of a Q_INVOKABLE method, so invokeMethod with
    // that name calls PBLISTE, PBCOLOR, PBCOLOR_F or PBSCGEN. A renamed button or method must keep
    // the two names equal.
    for (const char *button : {"PBLISTE", "PBCOLOR", "PBCOLOR_F", "PBSCGEN"}) {
        connect(formView()->findChild<QPushButton *>(QString::fromLatin1(button)), &QPushButton::clicked, this,
                [this, button] { QMetaObject::invokeMethod(this, button); });
    }
}

// On a record notice each column's name edit is filled from its field with signals blocked, and
// then its style radios and preview follow. CHKCONTROLS runs even when record() gives no table. A
// recheck notice only reruns CHKCONTROLS; other kinds do nothing, and the result is always 0.
int WDTAOBJVERWSCHRAFF::NOTIFY(int kind, const QVariant &)
{
    if (kind == PAGE_NOTE_RECORD) {
        if (maker::MYSERVER *table = record()) {
            for (HatchColumn *column : {&m_blackAndWhite, &m_colour}) {
                const QSignalBlocker quiet(column->name);
                column->name->setText(table->FIELDGET(column->nameField).toString().trimmed());
                showStyle(*column);
                previewAngleAndScale(*column);
            }
        }
        CHKCONTROLS();
    } else if (kind == PAGE_NOTE_RECHECK) {
        CHKCONTROLS();
    }
    return 0;
}

// The style is read back from the name text by hatchStyle. A name with no style (None) passes -1,
// which matches no button id.
void WDTAOBJVERWSCHRAFF::showStyle(HatchColumn &column)
{
    const HatchStyle style = hatchStyle(column.name->text());
    selectInGroup(column.styles, style == HatchStyle::None ? -1 : styleId(style));
}

// hatchEnabling decides from the window's flags and the checked column. When it denies the
// controls, DISABLECONTROLS covers the page and the per-column settings are skipped. Otherwise
// everything is enabled first and then the two radios and the two control lists are narrowed; the
// reverse order would undo the narrowing.
void WDTAOBJVERWSCHRAFF::CHKCONTROLS()
{
    const HatchEnabling enabling = hatchEnabling(flags(), m_column->checkedId());
    if (!enabling.controls) {
        DISABLECONTROLS();
        return;
    }
    ENABLECONTROLS();
    m_column->button(1)->setEnabled(enabling.blackAndWhiteRadio);
    m_column->button(2)->setEnabled(enabling.colourRadio);
    for (QWidget *control : std::as_const(m_blackAndWhite.controls))
        control->setEnabled(enabling.blackAndWhiteColumn);
    for (QWidget *control : std::as_const(m_colour.controls))
        control->setEnabled(enabling.colourColumn);
}

// Any id other than 1 or 2, such as -1 when no column radio is checked, gives false.
bool WDTAOBJVERWSCHRAFF::columnEnabled(int column) const
{
    const HatchEnabling enabling = hatchEnabling(flags(), column);
    return column == 1 ? enabling.blackAndWhiteColumn : column == 2 && enabling.colourColumn;
}

// Any id other than 2 falls back to the black-and-white column; takePattern checks columnEnabled
// before calling this.
HatchColumn &WDTAOBJVERWSCHRAFF::chosenColumn()
{
    return m_column->checkedId() == 2 ? m_colour : m_blackAndWhite;
}

// Reads the support path as a semicolon-separated list of folders and lists the pattern files
// patternFiles finds there. A status text shows over the list when the path cannot be read or
// yields no files; the read failure wins, since the "no files" text is set only when no status
// exists yet.
void WDTAOBJVERWSCHRAFF::FILLFILELIST()
{
    QString status;
    QStringList folders;
    {
        // A CAD program that does not answer leaves the list empty after a short wait.
        const acad::RetryLimitScope bound(kAcadReadWait);
        const acad::Value path = acad::ACADGETPROP(acad::AcadProperty::SUPPORTPATH);
        // An empty value counts as unreadable; folders then stays empty.
        if (path.isEmpty())
            status = QStringLiteral("Der AutoCAD-Supportpfad konnte nicht gelesen werden.");
        else
            folders = path.text().split(u';');
    }
    const QList<PatternFile> files = patternFiles(folders);
    // texts is read with the same index as files, so it must hold one text per file, in the same
    // order.
    const QStringList texts = patternFileTexts(files);
    m_files->clear();
    for (qsizetype i = 0; i < files.size(); ++i) {
        auto *item = new QListWidgetItem(texts.at(i));
        item->setData(Qt::UserRole, files.at(i).path());
        m_files->addItem(item);
    }
    if (status.isEmpty() && files.isEmpty())
        status = QStringLiteral("Im AutoCAD-Supportpfad gibt es keine Schraffurmusterdateien.");
    m_fileStatus->setText(status);
    m_fileStatus->setVisible(!status.isEmpty());
}

void WDTAOBJVERWSCHRAFF::READSCHRAFFMUSTER(const QString &path)
{
    // Cleared first, so an unreadable file leaves an empty pattern list rather than the previous
    // file's patterns.
    m_patterns->clear();
    const std::optional<platform::HatchPatternFile> file = platform::readHatchPatternFile(path);
    if (!file)
        return;
    for (const PatternItem &pattern : patternItems(*file)) {
        auto *item = new QListWidgetItem(pattern.text);
        item->setData(Qt::UserRole, pattern.name);
        m_patterns->addItem(item);
    }
}

// Compares the name, style included, with the edit's maxLength: with a maxLength of 10, 10
// characters pass and 11 are refused with a warning.
bool WDTAOBJVERWSCHRAFF::fits(const HatchColumn &column, const QString &name)
{
    if (name.size() <= column.name->maxLength())
        return true;
    warn(pageCaption, QStringLiteral("Der Mustername \"") + name + QStringLiteral("\" ist zu lang: höchstens ")
                          + QString::number(column.name->maxLength()) + QStringLiteral(" Zeichen mit der Inselerkennung!"));
    return false;
}

// Does nothing while the chosen column is disabled. With no style radio checked the name gets the
// Outer style, and that radio stays selected even if the name is then too long or the write fails.
// The name and, when the colour edit is empty, the colour "255" are written in one writeFields
// call. Only after it succeeds do the edits change and the preview get the pattern.
void WDTAOBJVERWSCHRAFF::takePattern(const QString &name)
{
    if (!columnEnabled(m_column->checkedId()))
        return;
    HatchColumn &column = chosenColumn();
    HatchStyle style = HatchStyle(column.styles->checkedId());
    if (column.styles->checkedId() < 0) {
        style = HatchStyle::Outer;
        selectInGroup(column.styles, styleId(style));
    }
    const QString named = withHatchStyle(name, style);
    if (!fits(column, named))
        return;
    QList<QPair<QString, QVariant>> values{{column.nameField, named}};
    const bool noColour = column.colour->text().trimmed().isEmpty();
    if (noColour)
        values.append({column.colourField, QStringLiteral("255")});
    if (!writeFields(values, pageCaption))
        return;
    column.name->setText(named);
    if (noColour)
        column.colour->setText(QStringLiteral("255"));
    // The preview uses the bare pattern name, not the one carrying the style: with m_patternFile
    // "a.pat" and name " P1 " it gets "a.pat(P1)".
    column.preview->SetPattern(m_patternFile + u'(' + name.trimmed() + u')');
}

// Rewrites the current name with the clicked style. If the result is too long or the write fails,
// showStyle puts the radios back to the style the name still carries.
void WDTAOBJVERWSCHRAFF::styleClicked(HatchColumn &column, int style)
{
    const QString named = withHatchStyle(column.name->text(), HatchStyle(style));
    if (!fits(column, named) || !writeFields({{column.nameField, named}}, pageCaption)) {
        showStyle(column);
        return;
    }
    column.name->setText(named);
}

// A colour edit that is not an integer opens the chooser at 7, and a negative result leaves
// everything as it was. The field receives storedColor(colour), while the edit shows the number
// itself.
void WDTAOBJVERWSCHRAFF::chooseColour(HatchColumn &column)
{
    bool isNumber = false;
    const int current = column.colour->text().trimmed().toInt(&isNumber);
    const int colour = GETACADCOLOR(isNumber ? current : 7, this, true, false);
    if (colour < 0)
        return;
    if (writeFields({{column.colourField, storedColor(colour)}}, pageCaption))
        column.colour->setText(QString::number(colour));
}

void WDTAOBJVERWSCHRAFF::previewAngleAndScale(HatchColumn &column)
{
    column.preview->setAngleAndScale(column.angle->currentText().trimmed().toDouble(),
                                     column.scale->text().trimmed().toDouble());
}

// Makes the CAD program visible, brings it forward and sends the generator command. A refused
// property set, a refused command or a thrown std::exception each lead to a single warning that
// names its reason.
void WDTAOBJVERWSCHRAFF::PBSCGEN()
{
    QString failure;
    try {
        if (!acad::ACADSETPROP(acad::AcadProperty::VISIBLE, true))
            failure = QStringLiteral("AutoCAD Map antwortet nicht");
        else {
            acad::ACADSHOW();
            if (!acad::ACADSENDCOMMAND(QStringLiteral("brgen ")))
                failure = QStringLiteral("AutoCAD Map hat den Befehl nicht angenommen");
        }
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    if (!failure.isEmpty()) {
        warn(QStringLiteral("Schraffurgeneratorvorschau"),
             QStringLiteral("Beim Start des Schraffurgenerators ist ein Fehler aufgetreten.\r\n(") + failure + u')'
                 + QStringLiteral("\r\n") + QStringLiteral("Bitte überprüfen Sie, ob AutoCAD Map") + QStringLiteral("\r\n")
                 + QStringLiteral("noch eine Eingabe erwartet und ") + QStringLiteral("\r\n")
                 + QStringLiteral("starten Sie dann den Schraffurgenerator erneut!"));
    }
    // Runs after success and failure alike.
    maker::FreeMemory(0);
}

} // namespace catalog::pages
