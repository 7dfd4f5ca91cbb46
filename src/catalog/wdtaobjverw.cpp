/*
 * Runs the catalogue window. It lays out its form in dialog units, opens the catalogue table,
 * shows the objects as a tree read from that table, and binds one of eleven tab pages at a time to
 * the table's current record. Moving between records, through the tree, the search buttons or the
 * step buttons, first asks whether to save pending edits. Commands that change the catalogue (new,
 * copy, import, delete, change code) all go through changeCatalogue. It takes the record's lock
 * and the table's write locks, checks a new code while those locks are held, applies the change
 * and reads the tree again before releasing them. A move that another program's lock refuses leads
 * to a retry prompt, and standOn puts the table back on the record that was shown. A one-second
 * timer keeps the save button and the tab images current.
 */
#include "catalog/wdtaobjverw.h"

#include "maker/ui/fieldbinder.h"

#include "catalog/catalogpictures.h"
#include "catalog/pages/pageform.h"
#include "catalog/catalogshell.h"
#include "catalog/catalogtree.h"
#include "ui/checkedwrite.h"
#include "ui/lockedtable.h"
#include "catalog/companion.h"
#include "catalog/designationexchange.h"
#include "catalog/exportdialogs.h"
#include "catalog/drawcommand.h"
#include "catalog/wdlgdwgchoice.h"
#include "core/logging.h"
#include "maker/catalogtables.h"
#include "maker/ui/wdlgauswahl.h"
#include "maker/ui/wdlgeingabe.h"
#include "platform/messageservice.h"
#include "platform/numberedtexts.h"
#include "platform/temporaryfolder.h"
#include "ui/dialogunits.h"
#include "ui/mytabcontrol.h"
#include "ui/wdlganimation.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace catalog {

namespace {

// One tab page. The name is its key for SELECTTAB, tabNames and SETIMAGE, the caption is the tab's
// text, and the tooltip is the tab's tip.
struct PageSpec
{
    const char *name;
    const char *caption;
    const char *tooltip;
};

// The order here is the order of the tabs and of m_pages. A page's position (m_currentTab) is its
// index plus one, so ART at index 0 is position 1 and INFO at index 10 is position 11.
const PageSpec pageSpecs[] = {
    {"ART", "Topologie", "Festsetzungsart"},
    {"DARSTELLUNG", "flächenhaft", "flächenhafte Festsetzungen parametrisieren"},
    {"DARSTELL_LIN", "linear", "lineare Festsetzungen parametrisieren"},
    {"SBL", "Symbol", "Symbol für flächenhafte Festsetzungen mit Symbol und punktförmige Festsetzungen auswählen"},
    {"SCHRAFFUR", "Schraffur", "Schraffuren für flächenhafte Festsetzungen einstellen"},
    {"RS", "Randsignaturen", "Randsignaturen parametrisieren"},
    {"VP", "versetzte Polylinien", "versetzte Polyliniene parametrisieren"},
    {"BS", "breite/schmale Darst.", "Parameter für breite und schmale Darstellung einstellen"},
    {"RSPOLY", "Randsign. mit Polylinie", "Randsignaturen mit Polylinienabschnitten parametrisieren"},
    {"LAYER", "Layer", "Layereinstellungen (Farben, Linientypen,...)"},
    {"INFO", "Legende/Bilanz", "Rechtsgrundlagen und Informationen zur Festsetzung eingeben"},
};

const QString catalogCaption = QStringLiteral("Objektverwaltung");
const QString notSavedCaption = QStringLiteral("Änderungen speichern");
// Put before the lock or problem text in changeCatalogue's warning when a new object or a code
// change is not written.
const QString notSaved = QStringLiteral("Daten nicht gespeichert!\r\n");
const QString cannotEdit =
    QStringLiteral("Ich kann die Daten des Objektprofils nicht bearbeiten!\r\nBitte laden Sie die Objektverwaltung neu!");

// The planner's text for a new object's code another object holds already.
QString codeTakenText(const QString &code)
{
    // Ends in a line break because askNewCode appends its "repeat the entry?" question after this
    // text.
    return QStringLiteral("Ein Objekt mit der Schlüsselnummer ") + code + QStringLiteral(" ist bereits vorhanden!\r\n");
}

// Called from the window's member initializers, so a missing table file stops construction with a
// MissingCatalogueTable naming that file, before the table object is made.
std::unique_ptr<dbObjVerw> openCatalogueTable()
{
    if (const QString missing = missingCatalogueTable(); !missing.isEmpty())
        throw MissingCatalogueTable(missing);
    return std::make_unique<dbObjVerw>();
}


// The object name doubles as the name of the window method that the button's click invokes, and
// button() finds the button again by that name.
QPushButton *makeButton(QWidget *form, const char *name, const char *caption, int x, int y, int w, int h,
                        const char *tip = nullptr)
{
    auto *button = new QPushButton(QString::fromUtf8(caption), form);
    button->setObjectName(QString::fromLatin1(name));
    if (tip)
        button->setToolTip(QString::fromUtf8(tip));
    // Widened to its caption where a wider font than the form's would cut it.
    pages::placeControl(button, x, y, w, h);
    return button;
}

// The buttons of a row, from left to right, widened to their captions where the form's font
// would cut them: from the last one leftwards, each ends a gap before its right neighbour
// begins, so none runs under or touches the next.
void keepButtonsApart(QWidget *form, const QList<const char *> &row)
{
    // The gap is 4 horizontal dialog units, in pixels of the form's font.
    const int gap = ui::dialogUnitsToPixels(form->font(), {4, 0}).width();
    // Starts at the second-to-last button because the last one has no right neighbour. Going
    // leftwards lets a shifted button push its left neighbour in turn. Example: the next button at
    // x=500 with a 6-pixel gap gives end=494, and a button at x=420 with width 90 ends at 510, so
    // it moves to x=404. A row with fewer than two names does nothing.
    for (qsizetype i = row.size() - 2; i >= 0; --i) {
        auto *button = form->findChild<QPushButton *>(QString::fromLatin1(row.at(i)));
        const auto *next = form->findChild<QPushButton *>(QString::fromLatin1(row.at(i + 1)));
        const int end = next->x() - gap;
        if (button->x() + button->width() > end)
            button->move(end - button->width(), button->y());
    }
}

// The profile whose table has this base name (compared whole, ignoring case).
QString profileNameOf(const QString &tableName)
{
    // Opens its own profile table for this lookup. When that table is not in use, the result is
    // empty and the window title shows empty brackets.
    maker::dbObjProf profiles;
    if (!profiles.USED())
        return {};
    for (profiles.GOTOP(); !profiles.ISEOF(); profiles.SKIP(1)) {
        // The first profile whose file name matches wins, and a later duplicate is never seen.
        if (profiles.FIELDGETTRIM(QStringLiteral("DATEI")).trimmed().compare(tableName, Qt::CaseInsensitive) == 0)
            return profiles.FIELDGETTRIM(QStringLiteral("PNAME"));
    }
    return {};
}

} // namespace

// Embedded as a plain widget inside the tab control, showing only its form.
CatalogPage::CatalogPage(WDTAOBJVERW *window) : ui::MYDATAWINDOW(window), m_window(window)
{
    setWindowFlags(Qt::Widget);
    setFormOnly();
}

// A page that shows nothing but its caption, centred in a vertical layout.
CatalogPage::CatalogPage(WDTAOBJVERW *window, const QString &caption) : CatalogPage(window)
{
    auto *layout = new QVBoxLayout(formView());
    auto *title = new QLabel(caption, formView());
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

// The base page ignores every note and always answers 0.
int CatalogPage::NOTIFY(int, const QVariant &)
{
    return 0;
}

// Null when the page has no binder, as well as when the binder knows no control for that field.
QWidget *CatalogPage::fieldControl(const QString &field) const
{
    return binder() ? binder()->control(field) : nullptr;
}

CatalogDialogs CatalogDialogs::standard()
{
    CatalogDialogs dialogs;
    // The entry is returned whatever button closed the input, so callers see a cancel as whatever
    // text was typed.
    dialogs.askText = [](QWidget *owner, const QString &prompt) {
        maker::WDLGEINGABE input(owner, prompt, false);
        input.SHOW();
        return input.EINGABE();
    };
    // Returns none only when SHOW answers 2. The input is raised and activated because PBTOPOBASE
    // opens it with no owner.
    dialogs.askSecret = [](QWidget *owner, const QString &prompt) -> std::optional<QString> {
        maker::WDLGEINGABE input(owner, prompt, true);
        input.raise();
        input.activateWindow();
        if (input.SHOW() == 2)
            return std::nullopt;
        return input.EINGABE();
    };
    // Returns the chosen record number. search treats 0 as no choice.
    dialogs.chooseRecord = [](QWidget *owner, const QString &caption, maker::MYSERVER &table, const QStringList &fields) {
        maker::WDLGAUSWAHL choice(owner, caption, table, fields);
        choice.SHOW();
        return choice.RECORD();
    };
    dialogs.fileDialog = ui::showFileDialog;
    dialogs.chooseBlock = [](QWidget *owner, const QStringList &supportFolders) {
        WDLGDWGCHOICE chooser(owner, supportFolders);
        chooser.SHOW();
        return chooser.DWG();
    };
    return dialogs;
}

// Carries the lock message that the window's opener reports.
LockedCatalogueTable::LockedCatalogueTable(const QString &reason)
    : std::runtime_error(reason.toStdString()), m_reason(reason)
{
}

// Keeps the missing file's name apart from the exception's text, so the opener can name it.
MissingCatalogueTable::MissingCatalogueTable(const QString &file)
    : std::runtime_error(("missing catalogue table " + file).toStdString()), m_file(file)
{
}

// Every control gets its object name before the table is attached with USE and bindControls runs.
WDTAOBJVERW_KF::WDTAOBJVERW_KF(QWidget *owner)
    : ui::MYDATAWINDOW(owner), m_table(openCatalogueTable()), m_tree(new QTreeWidget(formView())),
      m_code(new QLineEdit(formView())), m_typus(new QLineEdit(formView())), m_tabs(new ui::MYTABCONTROL(formView()))
{
    setWindowTitle(catalogCaption);
    QWidget *form = formView();

    m_tree->setObjectName(QStringLiteral("TVFESTSETZ"));
    m_tree->setHeaderHidden(true);
    // Names keep their whole length: the tree scrolls sideways rather than cut them.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->setRootIsDecorated(true);
    m_tree->setToolTip(QStringLiteral("Liste aller Festsetzungsmöglichkeiten"));
    m_tree->setWhatsThis(QStringLiteral("treeview_objektverwaltung"));
    // Placed in dialog units, like every control of the form, so the layout scales with the form's
    // font.
    ui::placeInDialogUnits(*m_tree, {6, 10, 154, 250});

    makeButton(form, "PBNEU", "Neu...", 227, 268, 43, 13);
    makeButton(form, "PBLOESCHEN", "Löschen", 276, 268, 44, 13);
    makeButton(form, "PBDRAW", "&Zeichnen", 325, 268, 43, 13);
    auto *codeLabel = new QLabel(QStringLiteral("Schlüsselnummer:"), form);
    codeLabel->setObjectName(QStringLiteral("TXTCODENR"));
    // Reaches a little to the left of its column so the text fits in wider fonts too.
    codeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::placeInDialogUnits(*codeLabel, {162, 11, 67, 11});
    m_code->setObjectName(QStringLiteral("CODE_NR"));
    ui::placeInDialogUnits(*m_code, {231, 10, 37, 12});
    makeButton(form, "PBSUCHEN", "...", 270, 10, 14, 12, "Schlüsselnummer suchen...");
    makeButton(form, "PBZURUECK", "< &Vorherige", 374, 268, 43, 13);
    makeButton(form, "PBVOR", "&Nächste >", 422, 268, 44, 13);
    auto *typusLabel = new QLabel(QStringLiteral("Festsetzung:"), form);
    typusLabel->setObjectName(QStringLiteral("TXTTYPUS"));
    // Ends before its edit begins, as the code's label does.
    ui::placeInDialogUnits(*typusLabel, {168, 26, 61, 12});
    m_typus->setObjectName(QStringLiteral("TYPUS"));
    ui::placeInDialogUnits(*m_typus, {231, 25, 323, 12});
    makeButton(form, "PBSUCHENAME", "...", 558, 25, 15, 12, "Beschreibung suchen...");
    m_tabs->setObjectName(QStringLiteral("TABOBJVERW"));
    ui::placeInDialogUnits(*m_tabs, {168, 72, 405, 190});
    makeButton(form, "PBSAVE", "Übernehmen", 471, 268, 43, 13, "Änderungen speichern");
    makeButton(form, "PBABBRUCH", "&Beenden", 520, 268, 53, 13);
    makeButton(form, "PBCOPY", "Kopieren...", 168, 268, 53, 13);
    makeButton(form, "PBTOPOBASE", "Topobase", 107, 268, 53, 13, "Erzeugt Darstellungsmodelle für die Topobase");
    makeButton(form, "PBCHANGECODE", "Ändern...", 291, 10, 53, 12);
    makeButton(form, "PBHELP", "Hilfe...", 6, 268, 53, 13);
    // Listed in the order of their x positions (107 up to 520). PBHELP and PBCHANGECODE stand
    // apart from this row.
    keepButtonsApart(form, {"PBTOPOBASE", "PBCOPY", "PBNEU", "PBLOESCHEN", "PBDRAW", "PBZURUECK", "PBVOR", "PBSAVE",
                            "PBABBRUCH"});
    // The eleven tabs are wider together than the control in most fonts: the bar scrolls, so the
    // window keeps the form's size and fits a screen of 1,280 x 800 pixels.
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setElideMode(Qt::ElideNone);

    // The form never shrinks below 580 x 288 dialog units.
    form->setMinimumSize(ui::dialogUnitsToPixels(form->font(), {580, 288}));
    ui::resizeToDialogUnits(*this, {580, 288});
    setFormOnly();
    USE(m_table.get());
    bindControls();
}

// Detaches the table from the base window before the unique_ptr holding it is destroyed with the
// members, which happens after this body.
WDTAOBJVERW_KF::~WDTAOBJVERW_KF()
{
    USE(nullptr);
}

// Null for a name that no button of the form carries.
QPushButton *WDTAOBJVERW_KF::button(const QString &name) const
{
    return formView()->findChild<QPushButton *>(name);
}

// Built once from pageSpecs. indexOf gives a 0-based tab index, or -1 for an unknown name.
const QStringList &WDTAOBJVERW::tabNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const PageSpec &spec : pageSpecs)
            n.append(QString::fromLatin1(spec.name));
        return n;
    }();
    return names;
}

WDTAOBJVERW::WDTAOBJVERW(QWidget *owner, const QString &code, const QString &pageName, CatalogShell *shell,
                         CatalogDialogs dialogs)
    : WDTAOBJVERW_KF(owner), m_shell(shell), m_dialogs(std::move(dialogs)), m_startCode(code.trimmed()),
      m_timer(new QTimer(this)), m_contextMenu(new QMenu(this))
{
    // The wait pointer and m_busy cover the whole build, and both are reset near the end of the
    // constructor.
    if (m_shell)
        m_shell->setWaitPointer(true);
    m_busy = true;
    // An empty page name opens ART, and a given name is upper-cased, so "sbl" finds SBL.
    const QString startPage = pageName.trimmed().isEmpty() ? QStringLiteral("ART") : pageName.trimmed().toUpper();

    // Each button calls the invokable method of the same name through the meta-object, so a
    // button's object name has to match a method name exactly.
    for (const char *name : {"PBNEU", "PBLOESCHEN", "PBDRAW", "PBSUCHEN", "PBZURUECK", "PBVOR", "PBSUCHENAME",
                             "PBSAVE", "PBABBRUCH", "PBCOPY", "PBTOPOBASE", "PBCHANGECODE", "PBHELP"}) {
        const QString method = QString::fromLatin1(name);
        connect(button(method), &QPushButton::clicked, this,
                [this, method] { QMetaObject::invokeMethod(this, method.toLatin1().constData()); });
    }
    // Help stays unreachable from the form, as the button is hidden.
    button(QStringLiteral("PBHELP"))->hide();

    // The menu entries call the same methods by name. Export and import are offered only here.
    const auto addMenuItem = [this](const QString &text, const char *method) {
        QAction *action = m_contextMenu->addAction(text);
        connect(action, &QAction::triggered, this, [this, method] { QMetaObject::invokeMethod(this, method); });
    };
    addMenuItem(QStringLiteral("&Kopieren..."), "PBCOPY");
    addMenuItem(QStringLiteral("&Löschen..."), "PBLOESCHEN");
    addMenuItem(QStringLiteral("&Zeichnen..."), "PBDRAW");
    m_contextMenu->addSeparator();
    addMenuItem(QStringLiteral("&Exportieren"), "PBEXPORT");
    addMenuItem(QStringLiteral("&Importieren"), "PBIMPORT");
    m_contextMenu->addSeparator();
    addMenuItem(QStringLiteral("&Neu..."), "PBNEU");
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_contextMenu->popup(m_tree->viewport()->mapToGlobal(at)); });

    m_changed = false;
    setWindowIcon(QIcon(catalogPicture(QStringLiteral("ICOFS2"))));
    m_supportPath = acadSupportFolders();
    m_lineTypes = acadLineTypes(m_supportPath);
    m_rebuildTree = false;

    // The title names the profile whose DATEI field matches the table's base name. It is built
    // before the table is checked, so a failed open still has a title.
    setWindowTitle(windowTitle() + QStringLiteral(" [") + profileNameOf(m_table->NAME()).trimmed() + u']');
    // The opener reports it and drops the window.
    if (!m_table->USED() && m_table->STATUSKIND() == maker::ServerError::Locked)
        throw LockedCatalogueTable(m_table->STATUS());
    // Any other failure to open becomes a runtime_error that names the current profile's table
    // file and the table's status text.
    if (!m_table->USED())
        throw std::runtime_error((QStringLiteral("Ich konnte die Datei ") + maker::GetCurrentProfile(true)
                                  + QStringLiteral(".DBF nicht öffnen: ") + m_table->STATUS())
                                     .toStdString());
    core::LOGGING(QStringLiteral("Objektverwaltung öffnen (") + windowTitle() + u')');

    // Field changes and the closing notice are dropped in tableNotified, and every other notice
    // becomes a record note.
    connect(m_table.get(), &maker::MYSERVER::notified, this,
            [this](maker::Notification kind, const QString &) { tableNotified(kind); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &WDTAOBJVERW::selectionChanged);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { itemDoubleClicked(item); });
    // Only typing counts, not programmatic setText. The flag makes the next PBSAVE rebuild the
    // tree so the item shows the new designation.
    connect(m_typus, &QLineEdit::textEdited, this, [this] { m_rebuildTree = true; });

    // m_constructed is still false here, so a lock met while reading the tree ends the read with
    // m_lockedOut set, without a prompt, and the next check throws it to the opener.
    INITTREEVIEW();
    INITDATA();
    if (!m_lockedOut.isEmpty())
        throw LockedCatalogueTable(m_lockedOut);
    core::LOGGING(QStringLiteral("Objektverwaltung öffnen (") + windowTitle() + QStringLiteral(") Daten gelesen"));
    if (m_tree->topLevelItemCount() > 0)
        m_tree->topLevelItem(0)->setExpanded(true);
    m_table->GOTOP();
    // The tree stands on the object shown: the first focus of a tree without a current item
    // would make the root current and move the window off the object.
    selectCurrentCode();
    // The code is changed only through PBCHANGECODE and PBNEU, never typed in place.
    m_code->setEnabled(false);

    buildPages();
    m_tabs->SELECTTAB(startPage);
    // An unknown page name opens the first page.
    m_currentTab = int(tabNames().indexOf(startPage)) + 1;
    // Example: "LAYER" is at index 9 and gives position 10. "XYZ" gives -1 + 1 = 0, which falls
    // back to the first page and its tab.
    if (m_currentTab == 0) {
        m_currentTab = 1;
        m_tabs->setCurrentIndex(0);
    }
    // All pages but the shown one are unbound, so only the current page follows the table.
    for (int i = 0; i < m_pages.size(); ++i)
        if (i + 1 != m_currentTab)
            m_pages.at(i)->Unlink();
    LINKCURRENTTAB();
    // Mouse, Ctrl+Tab and the arrow keys on the tab bar all change the shown page; each goes
    // through TABSELECT so the shown page is the bound one. Selections made by the program
    // come through TABSELECT themselves.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index + 1 != m_currentTab)
            TABSELECT(index);
    });

    // The first check comes before the timer starts; from then on CHKPBSAVE runs every second.
    CHKPBSAVE();
    if (m_shell)
        m_shell->setWaitPointer(false);
    m_busy = false;
    connect(m_timer, &QTimer::timeout, this, &WDTAOBJVERW::CHKPBSAVE);
    m_timer->start(1000);
    m_openedAtCode = false;
    // From here on, readTree may ask the planner about locks rather than leaving that to the
    // opener.
    m_constructed = true;
}

WDTAOBJVERW::~WDTAOBJVERW()
{
    // The tab control changes its current page while its pages are destroyed.
    m_tabs->disconnect(this);
    // Pages are unbound before the base destructor detaches the table.
    m_timer->stop();
    m_copyBuffer.clear();
    UNLINKALLTABS();
    core::LOGGING(QStringLiteral("Objektverwaltung schliessen (") + windowTitle() + u')');
}

void WDTAOBJVERW::buildPages()
{
    if (m_shell)
        m_shell->showProgress(true);
    // Lets the progress bar appear before the pages are built.
    QCoreApplication::processEvents();
    // Three passes over the eleven pages make 33 steps: pages 1–11 (3–33%), tabs 12–22 (36–66%),
    // and tooltips up to 32, so the bar ends at 32*100/33 = 96% before it is hidden.
    const int steps = 3 * int(std::size(pageSpecs));
    int done = 0;
    for (const PageSpec &spec : pageSpecs) {
        m_pages.append(makeCatalogPage(this, QString::fromLatin1(spec.name), QString::fromUtf8(spec.caption)));
        setProgress(++done * 100 / steps);
    }
    m_tabs->SETIMAGELIST(tabImageList());
    for (int i = 0; i < m_pages.size(); ++i) {
        // Each tab starts with image 2. CHKIMAGES switches it to 1 when a page has all its
        // controls disabled.
        m_tabs->APPENDTAB(QString::fromLatin1(pageSpecs[i].name), QString::fromUtf8(pageSpecs[i].caption), m_pages.at(i), 2);
        setProgress(++done * 100 / steps);
    }
    for (int i = 0; i < m_pages.size(); ++i) {
        m_tabs->setTabToolTip(i, QString::fromUtf8(pageSpecs[i].tooltip));
        // Never reaches the last step, so the bar stops just short of full.
        if (done + 1 < steps)
            setProgress(++done * 100 / steps);
    }
    if (m_shell)
        m_shell->showProgress(false);
}

// Does nothing without a shell.
void WDTAOBJVERW::setProgress(int percent)
{
    if (m_shell)
        m_shell->setProgress(percent);
}

void WDTAOBJVERW::warn(const QString &caption, const QString &text)
{
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = text;
    box.icon = platform::MessageIcon::Warning;
    box.owner = this;
    platform::messageService().showMessage(box);
}

// ---- page protocol -------------------------------------------------------------------------

void WDTAOBJVERW::tableNotified(maker::Notification kind)
{
    // Only moves and other record-level notices reach the page, not each field edit.
    if (kind == maker::Notification::FieldChanged || kind == maker::Notification::Closing)
        return;
    NOTIFY(PAGE_NOTE_RECORD);
}

// A record note recomputes the flags from the table and passes the note to the shown page only. A
// flags note rechecks the save button. Every note, whatever its kind, then sets the draw button
// and the designation field for the record the table now stands on.
int WDTAOBJVERW::NOTIFY(int kind, const QVariant &)
{
    if (kind == PAGE_NOTE_RECORD) {
        m_flags = recordFlags(flagSource(*m_table));
        if (m_currentTab >= 1 && m_currentTab <= m_pages.size())
            m_pages.at(m_currentTab - 1)->NOTIFY(PAGE_NOTE_RECORD);
    } else if (kind == PAGE_NOTE_FLAGS) {
        CHKPBSAVE();
    }
    const bool hasRecord = m_table->USED() && !m_table->ISEOF();
    const QString code = hasRecord ? m_table->FIELDGETTRIM(QStringLiteral("CODE_NR")) : QString();
    // Group rows cannot be drawn. At the end of the table the code is empty, and isGroupRow
    // decides what that means.
    button(QStringLiteral("PBDRAW"))->setEnabled(!isGroupRow(code));
    // Without an object (the root chosen) there is no record to keep a typed designation.
    m_typus->setEnabled(hasRecord);
    return 0;
}

void WDTAOBJVERW::LINKCURRENTTAB()
{
    // Does nothing when no page position is current.
    if (m_currentTab < 1 || m_currentTab > m_pages.size())
        return;
    // Binds the shown page and makes it read the record again.
    CatalogPage *page = m_pages.at(m_currentTab - 1);
    page->Use(m_table.get());
    page->NOTIFY(PAGE_NOTE_RECORD);
}

void WDTAOBJVERW::UNLINKALLTABS()
{
    // Called before the tree is read and before any write, so no page holds the table during those
    // steps.
    for (CatalogPage *page : std::as_const(m_pages))
        page->Unlink();
}

// Takes a 0-based tab index and keeps m_currentTab 1-based. Example: index 9 binds page 10 (LAYER)
// and unbinds the old one.
void WDTAOBJVERW::TABSELECT(int index)
{
    const int position = index + 1;
    if (position < 1 || position > m_pages.size())
        return;
    // Unbound, the page would show the record again in place of text it could not store.
    if (position != m_currentTab && refusesUnstorableText(false)) {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(m_currentTab - 1);
        return;
    }
    {
        // Blocked for the same reason when the program selects the tab itself.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    if (m_currentTab >= 1 && m_currentTab <= m_pages.size())
        m_pages.at(m_currentTab - 1)->Unlink();
    m_pages.at(position - 1)->Use(m_table.get());
    m_pages.at(position - 1)->NOTIFY(PAGE_NOTE_RECORD);
    m_currentTab = position;
}

void WDTAOBJVERW::CHKPBSAVE()
{
    // m_changed is sticky: once set by the table's mark, it stays true until a save, a discard or
    // a reload clears it.
    m_changed = m_changed || m_table->CHANGED();
    button(QStringLiteral("PBSAVE"))->setEnabled(m_changed);
    CHKIMAGES();
}

void WDTAOBJVERW::CHKIMAGES()
{
    // The names are the tab keys in APPENDTAB order, so name i belongs to page i.
    const QStringList &names = m_tabs->ANAMESYM();
    for (int i = 0; i < m_pages.size(); ++i) {
        // Each page rechecks itself every second, not just the shown one.
        m_pages.at(i)->NOTIFY(PAGE_NOTE_RECHECK);
        if (i < names.size())
            SETIMAGE(names.at(i), m_pages.at(i)->ALLCONTROLSDISABLED() ? 1 : 2);
    }
}

// The image number is 1-based into tabImageList. An unknown tab name or an out-of-range number
// leaves the icon as it is.
void WDTAOBJVERW::SETIMAGE(const QString &tabName, int image)
{
    const qsizetype index = m_tabs->ANAMESYM().indexOf(tabName);
    const QList<QIcon> images = tabImageList();
    if (index >= 0 && image >= 1 && image <= images.size())
        m_tabs->setTabIcon(int(index), images.at(image - 1));
}

// ---- closing -------------------------------------------------------------------------------

bool WDTAOBJVERW::QUERYCLOSE()
{
    // Without an open table there is nothing to ask, and the window closes.
    bool result = true;
    if (m_table->USED()) {
        // A cancelled save question keeps the window open. Otherwise pages are unbound before the
        // table closes under them.
        result = SAVERECORD();
        if (result) {
            UNLINKALLTABS();
            m_table->CLOSE();
        }
    }
    // Only when the window was opened on a code through SELECTOBJECT. The companion popup is still
    // offered when the close was refused, because this runs whatever result holds.
    if (m_openedAtCode && showCompanionPopup() && m_shell)
        m_shell->minimise();
    return result;
}

bool WDTAOBJVERW::offerPendingEdits()
{
    // True when the table is not in use, since there is nothing to save.
    return !m_table->USED() || SAVERECORD();
}

void WDTAOBJVERW::closeEvent(QCloseEvent *event)
{
    // The timer is stopped only once the close is accepted, so a refused close keeps the save
    // button checked.
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    m_timer->stop();
    ui::MYDATAWINDOW::closeEvent(event);
}

void WDTAOBJVERW::PBABBRUCH()
{
    close();
}

void WDTAOBJVERW::PBHELP()
{
    if (m_shell) {
        m_shell->showHelp(QStringLiteral("morve5_mv.chm"), QStringLiteral("3D_Auto"));
        m_shell->showHelp(QStringLiteral("morve5_mv.chm"), QStringLiteral("3D_Auto.htm"));
    }
}

// ---- tree and navigation -------------------------------------------------------------------

void WDTAOBJVERW::INITTREEVIEW()
{
    // Items are never renamed in the tree. Designations change through the TYPUS field.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void WDTAOBJVERW::INITDATA()
{
    // A read cut short by a lock leaves the tree that is already shown.
    if (const std::optional<QList<TreeItem>> items = readTree(true))
        showTree(*items);
}

std::optional<QList<TreeItem>> WDTAOBJVERW::readTree(bool askOnLock)
{
    // Notifications are suspended and the pages unbound so that walking the whole table does not
    // reach any page. Both are restored at the end, whatever the outcome.
    m_table->SUSPENDNOTIFICATION();
    loadingShown(true);
    m_table->TURBOEIN();
    UNLINKALLTABS();
    std::optional<QList<TreeItem>> items;
    for (;;) {
        items = buildCatalogTree(*m_table, [this](int counter, int count) {
            // Keep the window alive on a large catalogue, without a round of events per record.
            if (counter % 256 == 0) {
                QCoreApplication::processEvents();
                setProgress(count > 0 ? counter * 100 / count : 0);
            }
        });
        // A tree cut short by another program's lock is no catalogue: the window being made
        // leaves it to its opener to ask, an open one asks itself, or keeps the tree it shows.
        if (m_table->STATUSKIND() != maker::ServerError::Locked)
            break;
        // The partial tree is dropped and the lock message kept. The constructor throws it; an
        // open window uses it for the prompt.
        items.reset();
        m_lockedOut = m_table->STATUS();
        // Without a prompt, or when the planner declines it, m_lockedOut keeps the message. Only
        // an accepted retry clears it before the next read.
        if (!m_constructed || !askOnLock || !ui::retryLockedTable(this, catalogCaption, m_lockedOut))
            break;
        m_lockedOut.clear();
    }
    // Read whole, the window stands on the first object; else where the refused move left it.
    if (items)
        m_table->GOTOP();
    else
        loadingShown(false);
    m_table->TURBOAUS();
    m_table->RESETNOTIFICATION();
    return items;
}

// Items arrive as a flat list in which each one names its parent by index. All nodes are made
// first, so a parent may come after its child in the list.
void WDTAOBJVERW::showTree(const QList<TreeItem> &items)
{
    const QList<QIcon> images = catalogTreeImageList();
    // Clearing the tree fires currentItemChanged. The flag keeps selectionChanged from asking to
    // save or seeking during the rebuild.
    m_reselecting = true;
    m_itemsByName.clear();
    m_tree->clear();
    m_reselecting = false;
    QList<QTreeWidgetItem *> made;
    made.reserve(items.size());
    for (const TreeItem &item : items) {
        auto *node = new QTreeWidgetItem;
        node->setText(0, item.text);
        node->setData(0, Qt::UserRole, item.name);
        // The image number is 1-based. A number outside the list gives an empty icon.
        node->setIcon(0, images.value(item.image - 1));
        if (item.bold) {
            QFont font = node->font(0);
            font.setBold(true);
            node->setFont(0, font);
        }
        made.append(node);
        // With duplicate names, the first item keeps the lookup.
        if (!m_itemsByName.contains(item.name))
            m_itemsByName.insert(item.name, node);
    }
    QList<QTreeWidgetItem *> topLevel;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A negative parent makes a top-level item. Any other value is an index into items.
        if (items.at(i).parent < 0)
            topLevel.append(made.at(i));
        else
            made.at(items.at(i).parent)->addChild(made.at(i));
    }
    m_reselecting = true;
    m_tree->addTopLevelItems(topLevel);
    m_reselecting = false;
    // The loading text goes with the progress bar, also when the tree is rebuilt after a new,
    // deleted or reloaded object.
    loadingShown(false);
    if (m_shell)
        m_shell->setStatusText(QStringLiteral("Ich habe ") + QString::number(m_table->USED() ? m_table->RECCOUNT() : 0)
                               + QStringLiteral(" Objekte geladen!"));
    if (!topLevel.isEmpty())
        topLevel.first()->setExpanded(true);
}

// Without a shell this does nothing. Hiding leaves the status text as it stands.
void WDTAOBJVERW::loadingShown(bool shown)
{
    if (!m_shell)
        return;
    if (shown)
        m_shell->setStatusText(QStringLiteral("Ich lade die Objekte"));
    m_shell->showProgress(shown);
}

// The name must match the item's key exactly, and callers upper-case codes. Making an item current
// fires selectionChanged, which seeks the table to it.
bool WDTAOBJVERW::selectItem(const QString &name)
{
    QTreeWidgetItem *item = m_itemsByName.value(name);
    if (!item)
        return false;
    m_tree->setCurrentItem(item);
    return true;
}

void WDTAOBJVERW::selectionChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_reselecting)
        return;
    // Leaving the record asks about its edits first. Cancel or a failed write puts the previous
    // item back without a second round.
    if (!SAVERECORD()) {
        // The user stays on the record with his changes: the old item is selected again.
        m_reselecting = true;
        m_tree->setCurrentItem(previous);
        m_reselecting = false;
        return;
    }
    // With no current item the code is empty, and the seek goes on that empty key.
    const QString code = current ? current->data(0, Qt::UserRole).toString() : QString();
    if (!m_table->USED()) {
        tableUnusable();
        return;
    }
    // Another program's lock keeps the object from being read: the planner may try again, or
    // stays on the object the window still holds.
    while (!m_table->SEEK(code.toUpper(), true) && m_table->STATUSKIND() == maker::ServerError::Locked) {
        if (!ui::retryLockedTable(this, QStringLiteral("Objektverwaltung"), m_table->STATUS())) {
            m_reselecting = true;
            m_tree->setCurrentItem(previous);
            m_reselecting = false;
            return;
        }
    }
}

void WDTAOBJVERW::tableUnusable()
{
    platform::showMessageBox(catalogCaption, cannotEdit, platform::MessageIcon::Information);
    // The close is queued, so the handler that called this returns before the window goes.
    QTimer::singleShot(0, this, &QWidget::close);
}

void WDTAOBJVERW::itemDoubleClicked(QTreeWidgetItem *item)
{
    // The root carries no object and cannot be drawn.
    if (!item || item->data(0, Qt::UserRole).toString() == QString::fromUtf16(kRootName))
        return;
    // An item that is not the selected one: the first click's save question kept the user
    // on his changed record.
    if (item != m_tree->currentItem())
        return;
    // The group check reads the table's current record, which the selection already sought. A
    // refused save stops the drawing.
    if (isGroupRow(m_table->FIELDGETTRIM(QStringLiteral("CODE_NR"))) || !SAVERECORD())
        return;
    m_table->SEEK(item->data(0, Qt::UserRole).toString().toUpper(), true);
    PBDRAW();
}

void WDTAOBJVERW::selectCurrentCode()
{
    // At the end of the table the code is empty, and the tree is left alone.
    const QString code = m_table->FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed();
    if (!code.isEmpty())
        selectItem(code.toUpper());
}

// Opens the window on one object. The exact seek comes first, then a walk from the top comparing
// trimmed codes as given, case and all.
void WDTAOBJVERW::SELECTOBJECT(const QString &code)
{
    const QString wanted = code.trimmed();
    if (wanted.isEmpty())
        return;
    // Set before the search, so even an object that is not found makes a close offer the companion
    // popup. The constructor clears this flag at its end, so it counts only when set after
    // construction.
    m_openedAtCode = true;
    const quint32 before = m_table->RECNO();
    bool found = false;
    // A search another program's lock cuts short is named to the planner, never taken for an
    // object not found.
    const bool searched = tableStep([&] {
        found = m_table->SEEK(wanted, true);
        // A locked seek is handed to tableStep to retry, rather than falling through to the walk.
        if (found || m_table->STATUSKIND() == maker::ServerError::Locked)
            return found;
        bool walking = m_table->GOTOP();
        for (; walking && !m_table->ISEOF(); walking = m_table->SKIP(1)) {
            if (m_table->FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed() == wanted) {
                found = true;
                break;
            }
        }
        // The result of the last move decides whether tableStep sees a refusal. A walk that
        // reaches the end, found or not, counts as done.
        return walking;
    });
    if (!searched) {
        standOn(before);
        return;
    }
    if (!found) {
        // Not found: the table goes to the first record without a record note or a tree selection.
        m_table->GOTOP();
        return;
    }
    NOTIFY(PAGE_NOTE_RECORD);
    selectItem(wanted.toUpper());
}

void WDTAOBJVERW::search(const QStringList &fields)
{
    // Remembered before the save question so a refused move can return here.
    const quint32 before = m_table->RECNO();
    if (!SAVERECORD())
        return;
    // The list is read from the catalogue as it is now: the first record is reached before, so
    // that a lock meets the planner here and never cuts the list short without a word.
    if (!tableStep([this] { return m_table->GOTOP(); })) {
        standOn(before);
        return;
    }
    // The chooser walks the table. Suspending notices keeps its moves from reaching the window and
    // the pages.
    m_table->SUSPENDNOTIFICATION();
    const quint32 chosen = m_dialogs.chooseRecord(this, QStringLiteral("Suche Brelvane Morvellian 5 Objekt"), *m_table, fields);
    m_table->RESETNOTIFICATION();
    // A choice of 0 (none) goes back to the record that was shown.
    if (!tableStep([this, target = chosen == 0 ? before : chosen] { return m_table->GOTO(target); }))
        standOn(before);
    selectCurrentCode();
}

void WDTAOBJVERW::PBSUCHEN()
{
    // The two buttons differ only in which field the chooser lists first.
    search({QStringLiteral("CODE_NR"), QStringLiteral("TYPUS")});
}

void WDTAOBJVERW::PBSUCHENAME()
{
    search({QStringLiteral("TYPUS"), QStringLiteral("CODE_NR")});
}

void WDTAOBJVERW::step(int direction)
{
    const quint32 before = m_table->RECNO();
    if (!SAVERECORD())
        return;
    if (!tableStep([this, direction] { return m_table->SKIP(direction); })) {
        standOn(before);
        return;
    }
    // Stepping past either end wraps around: past the last record to the first, before the first
    // to the last.
    if (direction > 0 && m_table->ISEOF())
        m_table->GOTOP();
    if (direction < 0 && m_table->ISBOF())
        m_table->GOBOTTOM();
    selectCurrentCode();
}

void WDTAOBJVERW::PBVOR()
{
    step(1);
}

void WDTAOBJVERW::PBZURUECK()
{
    step(-1);
}

// ---- record commands -----------------------------------------------------------------------

bool WDTAOBJVERW::hasUnsavedChanges() const
{
    // The table's own mark counts too: an edit made since the last periodic check has not
    // reached the changed flag yet, and any move of the table would write it unasked.
    return m_changed || m_table->CHANGED();
}

// Returns true when there is nothing to save, when the planner answers No, or when the record is
// written. No drops the edits, since REFRESH reads the record again. Cancel, unstorable text and a
// failed write return false with the edits kept.
bool WDTAOBJVERW::SAVERECORD()
{
    if (!hasUnsavedChanges())
        return true;
    platform::MessageBoxRequest box;
    box.caption = catalogCaption;
    box.text = QStringLiteral("Soll ich die geänderten Daten speichern?");
    box.icon = platform::MessageIcon::Question;
    box.buttons = platform::MessageButtons::YesNoCancel;
    box.owner = this;
    const platform::MessageResult answer = platform::messageService().showMessage(box);
    // Cancel keeps the edits and the changed flag: the user goes on editing.
    if (answer == platform::MessageResult::Cancel)
        return false;
    if (!m_table->USED()) {
        tableUnusable();
        return false;
    }
    if (answer == platform::MessageResult::Yes) {
        if (refusesUnstorableText(true))
            return false;
        // Every record the planner saves is marked as changed by the user.
        m_table->FIELDPUT(QStringLiteral("USERMOD"), true);
        if (!writeRecord())
            return false; // not written: the changes and the flag stay, or the user reloaded
    }
    m_changed = false;
    m_table->REFRESH();
    return true;
}

bool WDTAOBJVERW::writeRecord()
{
    // No table or no record counts as written, since there is nothing to write.
    if (!m_table->USED() || m_table->ISEOF())
        return true;
    const auto naming = ui::RecordNaming::neuter(QStringLiteral("Objekt"), m_table->FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed());
    // A plain warning on a refused lock. A reload by the planner counts as not written, and the
    // tree is rebuilt later.
    switch (ui::writeRecordChecked(this, *m_table, ui::LockRefusal::Warn, naming)) {
    case ui::CheckedWrite::Saved:
        return true;
    case ui::CheckedWrite::Kept:
    case ui::CheckedWrite::Dropped: // not offered with a plain warning
        return false;
    case ui::CheckedWrite::Reloaded:
        reloaded(false);
        return false;
    case ui::CheckedWrite::ReloadedDeleted:
        reloaded(true);
        return false;
    }
    return false;
}

bool WDTAOBJVERW::refusesUnstorableText(bool windowControlsToo)
{
    // On save, the window's own fields (code, designation) are checked as well. A tab change
    // checks only the bound page's fields.
    if (windowControlsToo && ui::refuseUnstorableText(this, *binder(), catalogCaption))
        return true;
    return m_currentTab >= 1 && m_currentTab <= m_pages.size()
        && ui::refuseUnstorableText(this, *m_pages.at(m_currentTab - 1)->binder(), catalogCaption);
}

// Clears the changed state at once, because the record now holds what the other program wrote.
void WDTAOBJVERW::reloaded(bool deleted)
{
    m_changed = false;
    m_rebuildTree = false;
    button(QStringLiteral("PBSAVE"))->setEnabled(false);
    // The other program may have given the object another designation or code: the tree is
    // rebuilt, once the command that saved has finished with its items, on the object again
    // (on the first one when it is gone).
    const quint32 record = deleted ? 0 : m_table->RECNO();
    // Deferred, so the command that tried to save finishes with the tree items before they are
    // replaced. Record 0 skips the GOTO and leaves the table where INITDATA put it, on the first
    // object.
    QTimer::singleShot(0, this, [this, record] {
        INITDATA();
        if (record != 0 && m_table->GOTO(record))
            selectItem(m_table->FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed().toUpper());
        LINKCURRENTTAB();
    });
}

// The seek moves the table, and callers go back with standOn when they must. Found gives Taken, a
// lock that lasts past the retry prompt gives Unknown, and anything else gives Free.
WDTAOBJVERW::CodeLookup WDTAOBJVERW::lookUpCode(const QString &code)
{
    if (tableStep([&] { return m_table->SEEK(code.trimmed().toUpper()); }))
        return CodeLookup::Taken;
    return m_table->STATUSKIND() == maker::ServerError::Locked ? CodeLookup::Unknown : CodeLookup::Free;
}

// All table moves that may meet another program's lock go through here, so the planner is offered
// a retry each time.
bool WDTAOBJVERW::tableStep(const std::function<bool()> &step)
{
    return ui::retryWhileLocked(this, catalogCaption, *m_table, step);
}

void WDTAOBJVERW::standOn(quint32 record)
{
    // A move the lock refused leaves the table where it stood, marked past the end, and an
    // edit there would be taken for none: read again, the record is the one shown.
    if (!m_table->GOTO(record) && m_table->RECNO() == record && !m_table->CHANGED())
        m_table->REFRESH();
}

// A non-empty problem is shown first with a yes/no question, and No returns an empty code.
// Example: an invalid entry loops with the "valid code" text, and a free code returns at once.
QString WDTAOBJVERW::askNewCode(QString problem)
{
    for (;;) {
        if (!problem.isEmpty()) {
            platform::MessageBoxRequest box;
            box.caption = QStringLiteral("Neues Brelvane Morvellian 5 - Objekt");
            box.text = problem + QStringLiteral("Wollen Sie die Eingabe wiederholen?");
            box.icon = platform::MessageIcon::Warning;
            box.buttons = platform::MessageButtons::YesNo;
            box.owner = this;
            if (platform::messageService().showMessage(box) != platform::MessageResult::Yes)
                return {};
        }
        const QString code = m_dialogs.askText(this, QStringLiteral("Bitte neue Schlüsselnummer eingeben")).trimmed();
        if (!isObjectCode(code)) {
            problem = QStringLiteral("Sie müssen eine gültige Schlüsselnummer eingeben!\r\n");
            continue;
        }
        switch (lookUpCode(code)) {
        case CodeLookup::Free:
            return code;
        case CodeLookup::Unknown:
            // A lock that the planner would not wait out ends the request without a code.
            return {};
        case CodeLookup::Taken:
            problem = codeTakenText(code);
        }
    }
}

void WDTAOBJVERW::PBNEU(const QString &givenCode)
{
    // The buffer is taken and cleared on entry, so a copy or import fills only this one new
    // object, even if the save question stops it.
    const QVariantList copyBuffer = std::exchange(m_copyBuffer, {});
    if (!SAVERECORD())
        return;
    const quint32 before = m_table->RECNO();
    QString code = givenCode.trimmed();
    // A code not given or not valid is met as a taken one: the planner is asked for another.
    const CodeLookup given = isObjectCode(code) ? lookUpCode(code) : CodeLookup::Taken;
    // Unknown leaves no code, so nothing is appended.
    if (given == CodeLookup::Unknown)
        code.clear();
    if (given == CodeLookup::Taken)
        code = askNewCode();
    quint32 added = 0;
    // Runs inside changeCatalogue under its locks. A failed append, field write or commit returns
    // false, and nothing is kept.
    const auto append = [&](QString *) {
        if (!m_table->APPEND() || !m_table->FIELDPUT(QStringLiteral("CODE_NR"), code))
            return false;
        // The buffer counts only when it has one value per field, in field order. Otherwise the
        // new record gets the defaults.
        if (!copyBuffer.isEmpty() && copyBuffer.size() == m_table->FCOUNT()) {
            for (int i = 1; i <= m_table->FCOUNT(); ++i) {
                // A value the catalogue cannot hold (a character its code page lacks) refuses
                // the whole object rather than leaving that field empty.
                if (m_table->FIELDNAME(i).compare(QStringLiteral("CODE_NR"), Qt::CaseInsensitive) != 0
                    && !copyBuffer.at(i - 1).isNull() && !m_table->FIELDPUT(i, copyBuffer.at(i - 1)))
                    return false;
            }
        } else {
            SETDEFAULTS();
        }
        if (!m_table->FIELDPUT(QStringLiteral("USERMOD"), true) || !m_table->COMMIT())
            return false;
        added = m_table->RECNO();
        return true;
    };
    ChangeOutcome outcome = ChangeOutcome::Refused;
    // A code taken by the time the locks are held brings the question back, and an empty answer
    // ends the loop.
    while (!code.isEmpty()) {
        outcome = changeCatalogue(0, code, notSavedCaption, notSaved, append);
        if (outcome != ChangeOutcome::CodeTaken)
            break;
        code = askNewCode(codeTakenText(code));
    }
    if (outcome == ChangeOutcome::Made) {
        m_code->setText(code);
        // The record number saved in the change is used because the tree rebuild moved the table
        // to the first object.
        m_table->GOTO(added);
        selectItem(code.toUpper());
        CHKZAZOZAVI(CompanionNote::RefreshList);
        m_typus->setFocus();
    } else if (before != 0) {
        standOn(before);
        selectCurrentCode();
    }
    // Every new-object attempt ends on the first tab, ART, whether it was made or not.
    TABSELECT(int(tabNames().indexOf(QStringLiteral("ART"))));
}

void WDTAOBJVERW::PBCOPY()
{
    // Values are collected by 1-based field number, including the code, which PBNEU skips.
    m_copyBuffer.clear();
    for (int i = 1; i <= m_table->FCOUNT(); ++i)
        m_copyBuffer.append(m_table->FIELDGET(i));
    PBNEU();
}

void WDTAOBJVERW::PBEXPORT()
{
    // Copying the record out writes its pending changes first, so they are asked about.
    if (!SAVERECORD() || !m_table->USED() || m_table->ISEOF())
        return;
    const QString code = m_table->FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed();
    const QString caption = QStringLiteral("Festsetzung exportieren");
    const QString description = QStringLiteral("Festsetzungs-Export-Datei");
    ui::FileDialogRequest request;
    request.caption = platform::LoadProgramString(5027, caption);
    request.initialName = code + QStringLiteral(".FED");
    request.filters = {description + QStringLiteral(" (*.FED)"), description + QStringLiteral(" als Tabelle (*.FED)")};
    // The second filter writes the table form. The first, or any other answer, writes the archive.
    const auto formOf = [](const ui::FileDialogAnswer &answer) {
        return answer.filterIndex == 2 ? ExportForm::Table : ExportForm::Archive;
    };
    const ui::FileDialogAnswer answer = askExportFile(
        this, m_dialogs.fileDialog, request,
        {caption, caption, 1000, designationFileName,
         [&](const ui::FileDialogAnswer &chosen) { return designationExportFiles(chosen.file, formOf(chosen)); }});
    if (answer.file.isEmpty())
        return;
    const ExportForm form = formOf(answer);
    ui::WDLGANIMATION progress(this, caption);
    progress.setINFO(QStringLiteral("Festsetzung ") + code);
    QCoreApplication::processEvents();
    progress.SHOW();
    QString error;
    bool exported = false;
    // The file name and record number are taken here, so the export works from the table's file
    // rather than the window's open table.
    const QString tableFile = m_table->FILESPEC();
    const quint32 record = m_table->RECNO();
    progress.RUN([&] { exported = exportDesignationRecord(tableFile, record, answer.file, form, &error); });
    progress.ENDDIALOG();
    // Only the archive form reports its success.
    if (!exported)
        warnBox(this, caption, QStringLiteral("Die Festsetzung konnte nicht exportiert werden!\r\n") + error);
    else if (form == ExportForm::Archive)
        warnBox(this, caption,
                QStringLiteral("Ich habe die Festsetzung in die Datei ") + answer.file + QStringLiteral(" exportiert."));
}

void WDTAOBJVERW::PBIMPORT()
{
    const QString caption = QStringLiteral("Festsetzung importieren");
    // Any file name is accepted here; importableTable decides whether it holds an object.
    const QString file = askImportFile(this, m_dialogs.fileDialog, caption,
                                       QStringLiteral("Festsetzungs-Export-Datei (*.FED)"),
                                       QDir::tempPath() + QStringLiteral("/x"));
    if (file.isEmpty())
        return;
    QString shown = QFileInfo(file).fileName();
    ui::WDLGANIMATION progress(this, caption);
    QCoreApplication::processEvents();
    // Removes ".FED" only in that exact case from the name shown in the progress dialog.
    progress.setINFO(QStringLiteral("Festsetzung ") + shown.remove(QStringLiteral(".FED")));
    progress.SHOW();

    QString error;
    const platform::TemporaryFolder folder;
    QString tableFile;
    if (folder.isValid())
        progress.RUN([&] {
            tableFile = importableTable(file, folder.path(), QStringLiteral("Die Datei enthält keine Festsetzung."), {},
                                        &error);
        });
    else
        error = folder.failure();
    std::unique_ptr<maker::MYSERVER> source;
    // The unpacked table is opened only when unpacking left no error.
    if (error.isEmpty()) {
        source = std::make_unique<maker::MYSERVER>(tableFile, true, true);
        if (!source->USED())
            error = source->STATUS();
    }
    if (!error.isEmpty()) {
        progress.ENDDIALOG();
        warnBox(this, caption, QStringLiteral("Ich kann die Daten nicht importieren!\r\n") + error);
        return;
    }
    // Each record becomes a copy buffer matched to this catalogue's fields by name, and is added
    // under its own code. A code the catalogue already holds leads to the new-code question, once
    // per such record.
    for (source->GOTOP(); !source->ISEOF(); source->SKIP()) {
        m_copyBuffer = valuesByName(*source, *m_table);
        PBNEU(source->FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed());
        progress.STEP();
    }
    progress.ENDDIALOG();
}

void WDTAOBJVERW::PBLOESCHEN()
{
    // Pending edits are settled first. At the end of the table there is nothing to delete.
    if (!SAVERECORD() || !m_table->USED() || m_table->ISEOF())
        return;
    const QString caption = QStringLiteral("Brelvane Morvellian 5 Objekt löschen");
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = QStringLiteral("Wollen Sie das Objekt \r\n") + m_table->FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed()
               + QStringLiteral("\r\n") + m_table->FIELDGETTRIM(QStringLiteral("TYPUS")).trimmed() + QStringLiteral("\r\n")
               + QStringLiteral("wirklich löschen?") + QStringLiteral("\r\n")
               + QStringLiteral("Das Löschen kann nicht rückgängig gemacht werden und hat ") + QStringLiteral("\r\n")
               + QStringLiteral("unter Umständen Auswirkungen auf bestehende Zeichnungen!");
    box.icon = platform::MessageIcon::Error;
    box.buttons = platform::MessageButtons::YesNo;
    // The default answer is the second button, No.
    box.defaultButton = 2;
    box.owner = this;
    if (platform::messageService().showMessage(box) != platform::MessageResult::Yes)
        return;
    const quint32 record = m_table->RECNO();
    // Deleted under the record's lock and the table's write locks, with no code to check.
    const bool deleted =
        changeCatalogue(record, {}, caption, QStringLiteral("Das Objekt wurde nicht gelöscht!\r\n"),
                        [this](QString *) { return m_table->DELETERECORD() && m_table->COMMIT(); })
        == ChangeOutcome::Made;
    // Not deleted: the window returns to the object and binds its page again, since
    // changeCatalogue unbinds all of them.
    if (!deleted) {
        standOn(record);
        selectCurrentCode();
        LINKCURRENTTAB();
        return;
    }
    m_table->GOTOP();
    selectCurrentCode();
    LINKCURRENTTAB();
    CHKZAZOZAVI(CompanionNote::RefreshList);
}

void WDTAOBJVERW::PBSAVE()
{
    if (refusesUnstorableText(true))
        return;
    // The timer still runs during the save, and m_busy marks the save for code that checks it.
    m_busy = true;
    // NTOPO is held at 99 during a tree rebuild and set back to its old value at the end,
    // whichever way the save went.
    const int topology = m_flags.NTOPO;
    UNLINKALLTABS();
    // The user mark goes only on a record with table edits. Controls that the window itself
    // changed do not set it.
    if (m_table->CHANGED())
        m_table->FIELDPUT(QStringLiteral("USERMOD"), true);
    if (writeRecord()) {
        m_changed = false;
        if (m_rebuildTree) {
            m_flags.NTOPO = 99;
            // Code and record are kept because INITDATA leaves the table on the first object.
            const QString code = m_table->FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed();
            const quint32 record = m_table->RECNO();
            INITDATA();
            m_table->GOTO(record);
            selectItem(code.toUpper());
            m_rebuildTree = false;
            CHKZAZOZAVI(CompanionNote::RefreshList);
        } else {
            CHKZAZOZAVI(CompanionNote::RecordChange);
        }
    } else {
        // Takes the table's mark rather than clearing the flag, so edits that are still pending
        // keep the save button on.
        m_changed = m_table->CHANGED(); // not written: the changes wait, unless the user reloaded
    }
    LINKCURRENTTAB();
    m_busy = false;
    m_flags.NTOPO = topology;
    button(QStringLiteral("PBSAVE"))->setEnabled(m_changed);
}

void WDTAOBJVERW::PBCHANGECODE()
{
    // The check for a taken code moves the table, so the record number is kept to come back to.
    const quint32 before = m_table->RECNO();
    if (!SAVERECORD())
        return;
    const QString caption = QStringLiteral("Schlüsselnummer ändern");
    const QString code = m_dialogs.askText(this, QStringLiteral("Bitte neue Schlüsselnummer eingeben")).trimmed();
    if (!isObjectCode(code)) {
        warn(caption, QStringLiteral("Sie müssen eine gültige Schlüsselnummer eingeben"));
        return;
    }
    const QString taken = QStringLiteral("Ein Objekt mit dieser Schlüsselnummer ist bereits vorhanden!");
    const CodeLookup lookup = lookUpCode(code);
    // A code that is taken or cannot be checked changes nothing, and the table returns to the
    // object.
    if (lookup != CodeLookup::Free) {
        standOn(before);
        if (lookup == CodeLookup::Taken)
            warn(caption, taken);
        return;
    }
    const auto recode = [&](QString *problem) {
        // Read again under the record's lock: only the code and the mark are written over it.
        if (!m_table->GOTO(before))
            return false;
        if (m_table->DELETED()) {
            *problem = QStringLiteral("Das Objekt wurde inzwischen in einem anderen Programm gelöscht.");
            return false;
        }
        return m_table->FIELDPUT(QStringLiteral("CODE_NR"), code) && m_table->FIELDPUT(QStringLiteral("USERMOD"), true)
               && m_table->COMMIT();
    };
    // The code is checked again once the locks are held, because another program may have taken it
    // since the first check.
    const ChangeOutcome outcome = changeCatalogue(before, code, notSavedCaption, notSaved, recode);
    if (outcome != ChangeOutcome::Made) {
        standOn(before);
        selectCurrentCode();
        LINKCURRENTTAB();
        // Any other refusal was already warned about in changeCatalogue.
        if (outcome == ChangeOutcome::CodeTaken)
            warn(caption, taken);
        return;
    }
    m_code->setText(code);
    // The tree rebuild left the table on the first object, so it goes back to the recoded record.
    m_table->GOTO(before);
    selectItem(code.toUpper());
    LINKCURRENTTAB();
    CHKZAZOZAVI(CompanionNote::RefreshList);
    m_typus->setFocus();
}

// A record of 0 takes no record lock, which suits a new object. The loop ends when the change is
// made, when the code is found taken, on a failure that is not a lock, or when the planner
// declines to retry.
WDTAOBJVERW::ChangeOutcome WDTAOBJVERW::changeCatalogue(quint32 record, const QString &newCode,
                                                        const QString &caption, const QString &notDone,
                                                        const std::function<bool(QString *problem)> &change)
{
    m_busy = true;
    UNLINKALLTABS();
    QList<TreeItem> items;
    bool made = false;
    bool taken = false;
    bool treeWhole = false;
    for (;;) {
        QString problem;
        loadingShown(true);
        m_table->SUSPENDNOTIFICATION();
        // The record's lock first, then the table's, as every change of the family takes them.
        made = (record == 0 || m_table->RLOCK(record)) && m_table->underWriteLocks([&] {
            // No other program can give an object the code while the locks are held: found free
            // now, it is still free when the change writes it.
            if (!newCode.isEmpty()) {
                // Found under the locks, the code stops the change with taken set, and the caller
                // decides what follows.
                taken = m_table->SEEK(newCode.trimmed().toUpper());
                // Any error during the seek stops the change too, so a failed check is never taken
                // for a free code.
                if (taken || m_table->STATUSKIND() != maker::ServerError::None)
                    return false;
            }
            if (!change(&problem))
                return false;
            // Nobody can change the catalogue or hold its index now: the tree read here is the
            // catalogue with this change.
            items = buildCatalogTree(*m_table);
            // Whole only when no error met the read. A cut tree makes the window read it again.
            treeWhole = m_table->STATUSKIND() == maker::ServerError::None;
            return true;
        });
        const maker::ServerError kind = m_table->STATUSKIND();
        // A problem reported by the change itself comes before the table's status text.
        const QString reason = problem.isEmpty() ? m_table->STATUS() : problem;
        if (!made)
            m_table->REFRESH(); // nothing of the change is left for a later move or UNLOCK to write
        m_table->UNLOCK();
        m_table->RESETNOTIFICATION();
        if (made || taken)
            break;
        loadingShown(false);
        // Only a lock without a problem from the change is offered for retry. Every other failure
        // is warned about once.
        if (kind != maker::ServerError::Locked || !problem.isEmpty()) {
            warn(caption, notDone + reason);
            break;
        }
        if (!ui::retryLockedTable(this, catalogCaption, reason))
            break;
    }
    // A made change leaves nothing pending, so the changed and rebuild flags are cleared.
    if (made) {
        m_changed = false;
        m_rebuildTree = false;
    }
    // The tree read under the locks is shown when whole. Otherwise the tree is read again.
    if (made && treeWhole)
        showTree(items);
    else if (made)
        INITDATA();
    // Nothing was written: the tree shows the catalogue as it is now, unless another program's
    // lock keeps it from being read, and then as it was, which this step left alone.
    else if (const std::optional<QList<TreeItem>> now = readTree(false))
        showTree(*now);
    // Pages stay unbound here. Callers bind the shown one again with LINKCURRENTTAB or TABSELECT.
    m_busy = false;
    if (made)
        return ChangeOutcome::Made;
    return taken ? ChangeOutcome::CodeTaken : ChangeOutcome::Refused;
}

void WDTAOBJVERW::PBDRAW()
{
    QString error;
    try {
        // Drawing works from a snapshot of the current record. An exception and an error text are
        // handled alike, and an empty text means it was drawn.
        error = drawObject(drawSource(*m_table));
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (error.isEmpty())
        return;
    warn(QStringLiteral("Festsetzung zeichnen"),
         QStringLiteral("Beim Zeichnen der Festsetzung ist ein Fehler aufgetreten.\r\n(") + error + u')'
             + QStringLiteral("\r\n") + QStringLiteral("Bitte überprüfen Sie, ob AutoCAD Map") + QStringLiteral("\r\n")
             + QStringLiteral("noch eine Eingabe erwartet und ") + QStringLiteral("\r\n")
             + QStringLiteral("starten Sie dann den Befehl erneut!"));
}

void WDTAOBJVERW::PBTOPOBASE()
{
    // A cancelled prompt and a blank password both stop here.
    const QString password =
        m_dialogs.askSecret(nullptr, QStringLiteral("Bitte geben Sie das Passwort für die Topobase ein")).value_or(QString());
    if (password.trimmed().isEmpty())
        return;
    // Works from the table's file, not the open table.
    WDLGTBDA(m_table->FILESPEC(), password);
}

} // namespace catalog
