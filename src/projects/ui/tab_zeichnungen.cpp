/*
 * Builds and runs the drawings page of a project window. TAB_ZEICHNUNGEN lays out the widgets: the
 * file list, an information box with preview, change history and note, and a column of commands,
 * file type and view. TAB_ZEICHN fills and drives them for one project record. Each refresh
 * re-reads the record, re-watches the listed folder, relists its files and brings the drawing
 * history up to date; a change the watcher sees triggers a refresh 200 ms later. Pressing a file
 * narrows the history to that drawing, and the Detailinfo/Übersicht mode decides which history
 * record the note shows, while view, file type, preview and mode are kept per user in the
 * registry.
 */
#include "projects/ui/tab_zeichnungen.h"

#include "projects/dbzeichn.h"
#include "projects/drawingcommands.h"
#include "projects/folderfiles.h"
#include "projects/ui/filelistview.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/acadstart.h"
#include "acad/ui/wdlgacadstart.h"
#include "acad/workfolder.h"
#include "core/errorhandler.h"
#include "core/windowclosing.h"
#include "maker/collationtext.h"
#include "maker/registry.h"
#include "platform/messageservice.h"
#include "platform/numberedtexts.h"
#include "platform/pathresolver.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "resources/images.h"
#include "ui/dialogcenter.h"
#include "ui/dialogunits.h"
#include "ui/lockedtable.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace projects {

namespace {

// Value name under viewKey() and typeKey() for this page's choices; pageKey is the key that holds
// the page's Voransicht and Detailinfo values.
const QString pageSetting = QStringLiteral("Zeichnungen");
const QString pageKey = QString::fromLatin1(settingsKey) + QStringLiteral("\\TabZeichnung");

QString viewKey()
{
    return QString::fromLatin1(settingsKey) + QStringLiteral("\\Ansicht");
}

QString typeKey()
{
    return QString::fromLatin1(settingsKey) + QStringLiteral("\\Dateityp");
}

// Sets the object name the code later looks widgets up by and, only when one is given, a tooltip;
// it returns the same widget so it can be used inside a member initializer.
template <typename T>
T *named(T *widget, const char *name, const QString &toolTip = {})
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!toolTip.isEmpty())
        widget->setToolTip(toolTip);
    return widget;
}

QPushButton *button(const char *name, const QString &caption, const QString &toolTip)
{
    return named(new QPushButton(caption), name, toolTip);
}

QRadioButton *radio(const char *name, const QString &caption, const QString &toolTip)
{
    return named(new QRadioButton(caption), name, toolTip);
}

} // namespace

TAB_ZEICHNUNGEN::TAB_ZEICHNUNGEN(QWidget *owner, maker::MYSERVER *server)
    : ui::MYDATAWINDOW(owner, server),
      m_lvDateien(named(new FileListView, "LV_DATEIEN")),
      m_grb1(named(new QGroupBox(QStringLiteral("Zeichnungsinformation")), "GRB1")),
      m_ftName(named(new QLabel(QStringLiteral("<Zeichnung wählen>")), "FTNAME")),
      m_chkVoransicht(named(new QCheckBox(QStringLiteral("Voransicht")), "CHKVORANSICHT",
                            QStringLiteral("Zeichnungsvoransicht anzeigen/verbergen"))),
      m_lvDatum(named(new maker::MYLISTVIEW, "LVDATUM", QStringLiteral("Liste der Änderungen"))),
      m_rbgDetail(new QButtonGroup(this)),
      m_rdbDetail(radio("RDBDETAIL", QStringLiteral("Detailinfo"), QStringLiteral("Notiz für jedes Bearbeitungsdatum"))),
      m_rdbGesamt(radio("RDBGESAMT", QStringLiteral("Übersicht"), QStringLiteral("Notiz für Zeichnung allgemein"))),
      m_zinfo(named(new QPlainTextEdit, "ZINFO")),
      m_pbNeu(button("PB_NEU", QStringLiteral("&Neu erstellen"), QStringLiteral("Neue Zeichnung erstellen"))),
      m_pbBearbeiten(button("PB_BEARBEITEN", QStringLiteral("Ö&ffnen"), QStringLiteral("markierte Zeichnung öffnen"))),
      m_pbZuordnen(button("PBZUORDNEN", QStringLiteral("&Zuordnen"),
                          QStringLiteral("markierte Zeichnung dem aktuellen Projekt für eine Abfrage zuordnen"))),
      m_pbFlaeche(button("PBFLAECHE", QStringLiteral("&Bilanz"),
                         QStringLiteral("Flächen- und Längenbilanz für markierte Zeichnung"))),
      m_gbTyp(named(new QGroupBox(QStringLiteral("Dateityp")), "GB_TYP")),
      m_cbTyp(named(new QComboBox, "CB_TYP", QStringLiteral("Typ der aufzulistenden Dateien"))),
      m_rbgAnsichtBox(named(new QGroupBox(QStringLiteral("&Ansicht")), "RBG_ANSICHT")),
      m_rbgAnsicht(new QButtonGroup(this)),
      m_ocxPreview(named(new platform::DwgPreviewControl, "OCXPREVIEW"))
{
    // Button ids are the values RBGDETAIL reads and sets: 1 is Detailinfo, 2 is Übersicht.
    m_rbgDetail->setObjectName(QStringLiteral("RBGDETAIL"));
    m_rbgDetail->addButton(m_rdbDetail, 1);
    m_rbgDetail->addButton(m_rdbGesamt, 2);
    m_rbgAnsicht->setObjectName(QStringLiteral("RBG_ANSICHT_GROUP"));
    m_lvDatum->setRootIsDecorated(false);
    m_lvDatum->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvDatum->setIconSize(QSize(16, 16));

    auto *info = new QVBoxLayout(m_grb1);
    info->addWidget(m_ftName);
    auto *upper = new QHBoxLayout;
    auto *previewColumn = new QVBoxLayout;
    previewColumn->addWidget(m_chkVoransicht);
    previewColumn->addWidget(m_ocxPreview, 1);
    upper->addLayout(previewColumn, 1);
    upper->addWidget(m_lvDatum, 1);
    info->addLayout(upper, 1);
    auto *modes = new QHBoxLayout;
    modes->addWidget(m_rdbDetail);
    modes->addWidget(m_rdbGesamt);
    info->addLayout(modes);
    info->addWidget(m_zinfo, 1);

    auto *typeBox = new QVBoxLayout(m_gbTyp);
    typeBox->addWidget(m_cbTyp);
    auto *viewBox = new QVBoxLayout(m_rbgAnsichtBox);
    const struct
    {
        const char *name;
        const char *caption;
        const char *toolTip;
    } views[] = {{"RB_GROSS", "&Große Symbole", "Große Symbole anzeigen"},
                 {"RB_KLEIN", "&Kleine Symbole", "Kleine Symbole anzeigen"},
                 {"RB_LISTE", "&Liste", "Listenform anzeigen"},
                 {"RB_DETAIL", "&Details", "Detaillierte Informationen anzeigen"}};
    // Views are numbered 1 to 4 in array order (Große Symbole 1 … Details 4); these ids are what
    // RBG_ANSICHT returns and MODIFYVIEW hands to the file list.
    int value = 1;
    for (const auto &view : views) {
        QRadioButton *choice = radio(view.name, QString::fromUtf8(view.caption), QString::fromUtf8(view.toolTip));
        m_rbgAnsicht->addButton(choice, value++);
        viewBox->addWidget(choice);
    }

    auto *buttons = new QVBoxLayout;
    // The casts give the initializer list one element type, since it mixes push buttons and group
    // boxes.
    for (QWidget *widget : {static_cast<QWidget *>(m_pbNeu), static_cast<QWidget *>(m_pbBearbeiten),
                            static_cast<QWidget *>(m_pbZuordnen), static_cast<QWidget *>(m_pbFlaeche),
                            static_cast<QWidget *>(m_gbTyp), static_cast<QWidget *>(m_rbgAnsichtBox)})
        buttons->addWidget(widget);
    buttons->addStretch();

    // The file list gets three parts of the width to the information box's two; the button column
    // keeps its natural width.
    auto *page = new QHBoxLayout(formView());
    page->addWidget(m_lvDateien, 3);
    page->addWidget(m_grb1, 2);
    page->addLayout(buttons);
    bindControls();
}

// With no view checked, checkedId() gives -1, which is returned as 0.
int TAB_ZEICHNUNGEN::RBG_ANSICHT() const
{
    return std::max(0, m_rbgAnsicht->checkedId());
}

// An id with no button, such as 0 or 5, leaves the current check as it is.
void TAB_ZEICHNUNGEN::setRBG_ANSICHT(int value)
{
    if (QAbstractButton *choice = m_rbgAnsicht->button(value))
        choice->setChecked(true);
}

QString TAB_ZEICHNUNGEN::CB_TYP() const
{
    return m_cbTyp->currentText();
}

// As with the view group, -1 for no checked button becomes 0.
int TAB_ZEICHNUNGEN::RBGDETAIL() const
{
    return std::max(0, m_rbgDetail->checkedId());
}

void TAB_ZEICHNUNGEN::setRBGDETAIL(int value)
{
    if (QAbstractButton *choice = m_rbgDetail->button(value))
        choice->setChecked(true);
}

QString TAB_ZEICHNUNGEN::ZINFO() const
{
    return m_zinfo->toPlainText();
}

bool TAB_ZEICHNUNGEN::CHKVORANSICHT() const
{
    return m_chkVoransicht->isChecked();
}

// ---------------------------------------------------------------------------------------

TAB_ZEICHN::TAB_ZEICHN(QWidget *owner, ProjectRecordSource project)
    : TAB_ZEICHNUNGEN(owner, nullptr), m_project(std::move(project)), m_owner(owner ? owner : this),
      m_history(new dbZeichn(this)), m_watcher(new QFileSystemWatcher(this))
{
    USE(m_history);
    // Fills m_record first, so the listed folder can start out as the project's drawings folder.
    SETPATHS();
    m_pfad = m_record.drawingFolder;
    for (const char *mask : {"*.DWG", "*.DXF", "*.TCD", "*.*"})
        m_cbTyp->addItem(QString::fromLatin1(mask));
    m_cbTyp->model()->sort(0);
    // View 1 only until showEvent restores the stored view.
    setRBG_ANSICHT(1);
    // Open, Zuordnen and Bilanz stay off until a file is pressed.
    m_pbBearbeiten->setEnabled(false);
    m_pbZuordnen->setEnabled(false);
    m_pbFlaeche->setEnabled(false);
    // The history is narrowed to this project's number, with no drawing chosen yet.
    limitHistory(*m_history, m_record.number, std::nullopt);
    // Only a stored 1 turns the preview on; any other or missing value leaves it off.
    m_previewOn = maker::RegistryReadInt(maker::HKEY_CURRENT_USER, pageKey, QStringLiteral("Voransicht")) == 1;
    m_chkVoransicht->setChecked(m_previewOn);
    // The stored mode is taken as read: a value other than 1 or 2 checks no radio button, yet it
    // still becomes m_historyMode.
    m_historyMode = maker::RegistryReadInt(maker::HKEY_CURRENT_USER, pageKey, QStringLiteral("Detailinfo"));
    setRBGDETAIL(m_historyMode);
    CREATELISTVIEWCOLUMNS();
    installPmMenu(*m_lvDateien, *this, true);

    connect(m_lvDateien, &FileListView::pressed, this, &TAB_ZEICHN::fileListPressed);
    connect(m_lvDateien, &FileListView::doubleClicked, this, [this] { PB_BEARBEITEN(); });
    connect(m_lvDateien, &FileListView::filesDropped, this, &TAB_ZEICHN::IMPORTDWG);
    m_lvDateien->report()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvDateien->icons()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_lvDatum, &QTreeWidget::itemPressed, this, &TAB_ZEICHN::historyPressed);
    connect(m_cbTyp, &QComboBox::activated, this, &TAB_ZEICHN::typeChosen);
    connect(m_chkVoransicht, &QCheckBox::clicked, this, &TAB_ZEICHN::previewToggled);
    connect(m_rbgDetail, &QButtonGroup::idClicked, this, &TAB_ZEICHN::historyModeChosen);
    connect(m_rbgAnsicht, &QButtonGroup::idClicked, this, &TAB_ZEICHN::chooseView);
    // Each push button invokes the slot whose name equals its object name (PB_NEU, PB_BEARBEITEN,
    // PBZUORDNEN, PBFLAECHE), so renaming either side breaks the link without a compile error.
    for (QPushButton *push : {m_pbNeu, m_pbBearbeiten, m_pbZuordnen, m_pbFlaeche}) {
        connect(push, &QPushButton::clicked, this,
                [this, push] { QMetaObject::invokeMethod(this, push->objectName().toLatin1().constData()); });
    }
    // The filter catches the note losing focus, which is where the note is saved and a held-back
    // refresh runs.
    m_zinfo->installEventFilter(this);
    // A burst of directory changes gives one refresh, 200 ms after the last change, because
    // start() restarts a running single-shot timer.
    m_folderChanged.setSingleShot(true);
    m_folderChanged.setInterval(200);
    connect(&m_folderChanged, &QTimer::timeout, this, &TAB_ZEICHN::refresh);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_folderChanged.start(); });
}

TAB_ZEICHN::~TAB_ZEICHN()
{
    USE(nullptr);
}

// The new folder is watched at once, but the file list is refilled only at the next refresh.
void TAB_ZEICHN::setPFAD(const QString &folder)
{
    m_pfad = folder;
    watchFolder();
}

// If the mask is not in the combo, findText gives -1 and the combo shows no selection, while m_typ
// still keeps the mask.
void TAB_ZEICHN::setTYP(const QString &mask)
{
    m_typ = mask;
    m_cbTyp->setCurrentIndex(m_cbTyp->findText(mask));
}

// The guards keep repeated calls from adding columns twice; the file report counts as new when it
// has at most one column and no NAME column.
void TAB_ZEICHN::CREATELISTVIEWCOLUMNS()
{
    maker::MYLISTVIEW *files = m_lvDateien->report();
    if (files->columnCount() <= 1 && files->columnIndex(QStringLiteral("NAME")) < 0) {
        files->ADDCOLUMN(QStringLiteral("NAME"), platform::LoadProgramString(61005, QStringLiteral("Name")), 15);
        files->ADDCOLUMN(QStringLiteral("GROESSE"), platform::LoadProgramString(61006, QStringLiteral("Größe")), 6);
        files->ADDCOLUMN(QStringLiteral("DATUM"), platform::LoadProgramString(61007, QStringLiteral("Geändert am")), 8);
        files->ADDCOLUMN(QStringLiteral("UHRZEIT"), platform::LoadProgramString(61008, QStringLiteral("Geändert um")), 8);
        files->SAVECAPTION();
    }
    if (m_lvDatum->columnIndex(QStringLiteral("Z_DATUM")) < 0) {
        m_lvDatum->ADDCOLUMN(QStringLiteral("Z_DATUM"), platform::LoadProgramString(61009, QStringLiteral("Änderung vom")), 9);
        // Z_SATZ holds each date's history record number, hidden from view and read back by
        // historyPressed.
        m_lvDatum->ADDCOLUMN(QStringLiteral("Z_SATZ"), QString(), 0);
        m_lvDatum->setColumnHidden(1, true);
        m_lvDatum->SAVECAPTION();
    }
}

void TAB_ZEICHN::CREATELISTVIEWITEMS()
{
    m_lvDateien->fill(listFolder(m_pfad, m_typ), m_fileIcon);
}

void TAB_ZEICHN::SETPATHS()
{
    // Example: the list shows C:/P1/ZNG, which was the drawings folder; after the project saves
    // C:/P2/ZNG, the list moves there. A folder listed through setPFAD that differs from the old
    // drawings folder stays.
    const QString drawingFolderBefore = m_record.drawingFolder;
    if (m_project)
        m_record = m_project();
    m_record.drawingFolder = m_record.drawingFolder.trimmed();
    m_record.attributeFolder = m_record.attributeFolder.trimmed();
    // A listed folder that was the project's drawings folder follows a saved change of it.
    if (m_pfad.trimmed() == drawingFolderBefore)
        m_pfad = m_record.drawingFolder;
}

// A history another program's locks kept from opening (longer than a moment) is opened at
// a later refresh.
void TAB_ZEICHN::openHistoryIfClosed()
{
    if (m_history->USED())
        return;
    // A fresh table is tried; if it cannot be opened either, it is dropped and the old one is
    // kept.
    auto *history = new dbZeichn(this);
    if (!history->USED()) {
        delete history;
        return;
    }
    USE(history);
    // The new table replaces the old one, which is deleted, and gets the same project and
    // selected-drawing limit.
    delete std::exchange(m_history, history);
    limitHistory(*m_history, m_record.number, m_hasSelection ? std::optional(m_selectedName) : std::nullopt);
}

void TAB_ZEICHN::REFRESHDWGINFO()
{
    openHistoryIfClosed();
    // Always records the *.DWG files of the project's drawings folder, whatever folder or type the
    // list shows.
    recordDrawingFiles(*m_history, m_record.number, listFolder(m_record.drawingFolder, QStringLiteral("*.DWG")));
    REFRESHLVDATUM();
    // The record shown before is shown again, or the position after the last record if it can no
    // longer be reached.
    showRecord(m_shownRecord);
    // Focus goes back to the file list unless the note is being edited or the page is hidden.
    if (!m_zinfo->hasFocus() && isVisible())
        m_lvDateien->currentWidget()->setFocus();
}

void TAB_ZEICHN::REFRESHLVDATUM()
{
    // Another program holding the history's locks: the list stays as it was until the next
    // refresh.
    const std::optional<DrawingHistory> read = readHistory(*m_history, m_record.number, m_selectedName);
    if (!read)
        return;
    const DrawingHistory &found = *read;
    m_lvDatum->clear();
    // The drawing's overall note record, used by the Übersicht mode.
    m_noteRecord = found.noteRecord;
    const QIcon information = resources::drawingHistoryImage(1);
    const QIcon question = resources::drawingHistoryImage(2);
    for (const HistoryChange &change : found.changes) {
        auto *item = new QTreeWidgetItem(m_lvDatum);
        item->setText(0, change.date.toString(QStringLiteral("dd.MM.yyyy")));
        item->setText(1, QString::number(change.record));
        // The information icon marks dates that have a note; the question icon marks those without
        // one.
        item->setIcon(0, change.hasNote ? information : question);
    }
    m_lvDatum->AUTOSIZE();
}

void TAB_ZEICHN::SHOWVORANSICHT()
{
    // The preview file is looked up in the drawings folder, not in the listed folder m_pfad.
    const QString file = m_hasSelection ? fileInFolder(m_record.drawingFolder, m_selectedName) : QString();
    // The preview is cleared unless a pressed file exists there, the listed type contains DWG and
    // the preview is switched on.
    if (file.isEmpty() || !QFileInfo(file).isFile() || !m_typ.contains(QLatin1String("DWG")) || !m_previewOn) {
        m_ocxPreview->setDwgFileName(QString());
        return;
    }
    // A picture that cannot be read goes to the program-wide handler (its preview error).
    core::runGuarded([&] { m_ocxPreview->setDwgFileName(file); });
}

void TAB_ZEICHN::IMPORTDWG(const QStringList &files)
{
    // Dropped or chosen files are copied into the project's current drawings folder, then the list
    // is rebuilt.
    SETPATHS();
    copyIntoFolder(files, m_record.drawingFolder, this);
    refresh();
}

void TAB_ZEICHN::MODIFYVIEW()
{
    m_lvDateien->setView(RBG_ANSICHT());
}

void TAB_ZEICHN::chooseView(int view)
{
    // Checks the button too, so the call also works when the view comes from the settings in
    // showEvent.
    setRBG_ANSICHT(view);
    MODIFYVIEW();
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, viewKey(), pageSetting, viewSettingName(view));
}

void TAB_ZEICHN::PB_BEARBEITEN()
{
    SETPATHS();
    QString file;
    // A pending m_startDatei that names an existing file in the work folder is opened and cleared
    // first, ahead of the pressed file.
    if (!m_record.drawingFolder.isEmpty() && acad::CHANGEWORKDIR(m_record.drawingFolder)) {
        const QString start = fileInFolder(acad::currentWorkFolder(), m_startDatei);
        if (!start.isEmpty() && QFileInfo(start).isFile()) {
            file = start;
            m_startDatei.clear();
        } else if (m_hasSelection) {
            file = fileInFolder(acad::currentWorkFolder(), m_selectedName);
        }
    }
    // The CAD side is started when it is not running, even when no file will be opened.
    if (!acad::CHKOLEOPEN())
        acad::ACADSTART();
    if (file.isEmpty()) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Zeichnung bearbeiten!");
        box.text = QStringLiteral("Bitte wählen Sie erste eine Zeichnung aus.");
        box.icon = platform::MessageIcon::Warning;
        box.owner = this;
        platform::messageService().showMessage(box);
    } else {
        acad::acadLog(QStringLiteral("Öffnen von ") + file);
        openDrawing(file, this);
    }
    // The work path is restored on every path, including after the warning and when CHANGEWORKDIR
    // was never called.
    acad::RESTOREWORKPATH();
    refresh();
}

void TAB_ZEICHN::PB_NEU()
{
    SETPATHS();
    acad::WDLGACADSTART dialog(m_owner);
    ui::resizeToDialogUnits(dialog, {244, 116});   // the form's size, centred on the desktop
    ui::CENTER(dialog);
    dialog.setZEICHNUNGSNAME(QStringLiteral("ZEICHNG"));
    dialog.exec();
    // The file name is worked out before the result is checked; a cancelled dialog or an empty
    // name returns before the CAD side is started.
    const QString file = newDrawingFile(m_record.drawingFolder, dialog.ZEICHNUNGSNAME());
    if (dialog.Result() != 1 || file.isEmpty())
        return;
    if (!acad::CHKOLEOPEN())
        acad::ACADSTART();
    acad::CHANGEWORKDIR(m_record.drawingFolder);
    // A template is used only when the owner's LPROTOTYP property is true; without an owner,
    // m_owner is this page.
    const QString templateFile = m_owner->property("LPROTOTYP").toBool() ? dialog.PROTOTYP() : QString();
    createDrawing(file, templateFile, this);
    acad::RESTOREWORKPATH();
    refresh();
}

QString TAB_ZEICHN::balanceTableFile() const
{
    // An empty attribute folder gets no separator, so the bare FL_ name is returned.
    QString folder = m_record.attributeFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    // Only a name whose collationUpper form contains .DWG gets .DBF; for example, if it yields
    // PLAN1.DWG and the attribute folder is D:/ATTR, the result is D:/ATTR/FL_PLAN1.DBF.
    return folder + QStringLiteral("FL_") + maker::collationUpper(m_selectedName).replace(QStringLiteral(".DWG"), QStringLiteral(".DBF"));
}

void TAB_ZEICHN::PBFLAECHE()
{
    SETPATHS();
    if (!m_hasSelection)
        return;
    // One balance window per drawing: this one takes the place of one the CAD side opened.
    core::destroyWindow(balance::ui::WDTAFLBIL::windowOn(balanceTableFile()));
    // The loop repeats until the window opens or the planner declines a retry after a lock.
    for (;;) {
        auto *balanceWindow = new balance::ui::WDTAFLBIL(window(), balanceTableFile(), false, m_balanceServices);
        const QString lockedOut = balanceWindow->lockedOut();
        if (lockedOut.isEmpty()) {
            balanceWindow->SHOW();
            return;
        }
        // A balance read in part would show wrong sums: the planner may try again.
        delete balanceWindow;
        if (!ui::retryLockedTable(window(), QStringLiteral("Bilanz"), lockedOut))
            return;
    }
}

void TAB_ZEICHN::PBZUORDNEN()
{
    SETPATHS();
    // Nothing is attached without a pressed file, a drawings folder and a successful change of the
    // work folder, yet the work path is restored in every case.
    if (m_hasSelection && !m_record.drawingFolder.isEmpty() && acad::CHANGEWORKDIR(m_record.drawingFolder)) {
        const QString file = fileInFolder(acad::currentWorkFolder(), m_selectedName);
        if (!file.isEmpty())
            attachDrawing(file);
    }
    acad::RESTOREWORKPATH();
}

void TAB_ZEICHN::PB_LOESCHEN()
{
    SETPATHS();
    const QString file = m_hasSelection ? fileInFolder(m_record.drawingFolder, m_selectedName) : QString();
    if (file.isEmpty())
        return;
    // The list is rebuilt only when the file was really deleted after the question.
    if (deleteAfterQuestion(file, QStringLiteral("Zeichnung löschen"),
                            QStringLiteral("Wollen Sie die Zeichnung\r\n") + file + QStringLiteral("\r\nwirklich löschen?"),
                            this))
        refresh();
}

void TAB_ZEICHN::LOADDWG()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, platform::LoadProgramString(61018, QStringLiteral("Zeichnungen importieren")), QString(),
        QStringLiteral("AutoCAD-Zeichnungen (*.DWG *.dwg);;AutoCAD-DXF-Datei (*.DXF *.dxf)"));
    if (!files.isEmpty())
        IMPORTDWG(files);
}

void TAB_ZEICHN::showEvent(QShowEvent *event)
{
    TAB_ZEICHNUNGEN::showEvent(event);
    const int view = viewFromSetting(maker::RegistryReadString(maker::HKEY_CURRENT_USER, viewKey(), pageSetting));
    // With no stored view (0), the page falls back to 4, Details; chooseView then writes the view
    // back.
    chooseView(view == 0 ? 4 : view);
    const QString stored = maker::RegistryReadString(maker::HKEY_CURRENT_USER, typeKey(), pageSetting);
    // Without a stored type, *.DWG is listed and the buttons keep their state; a stored type also
    // sets the buttons by the settings rule.
    if (stored.isEmpty()) {
        setTYP(QStringLiteral("*.DWG"));
    } else {
        setTYP(stored);
        applyTypeToButtons(true);
    }
    m_chkVoransicht->setEnabled(m_typ.contains(QLatin1String("DWG")));
    refresh();
}

void TAB_ZEICHN::changeEvent(QEvent *event)
{
    TAB_ZEICHNUNGEN::changeEvent(event);
    // Each time the window becomes active the page refreshes, so files changed outside the program
    // while it was inactive appear.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        refresh();
}

bool TAB_ZEICHN::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_zinfo && event->type() == QEvent::FocusOut) {
        // A refused note keeps the field, and the refresh waits until it is left again.
        if (saveNote() && m_refreshPending)
            QTimer::singleShot(0, this, &TAB_ZEICHN::refresh);
    }
    return TAB_ZEICHNUNGEN::eventFilter(watched, event);
}

bool TAB_ZEICHN::saveNote()
{
    // Text the note field cannot store is refused before any write; returning false keeps a
    // held-back refresh pending.
    if (ui::refuseUnstorableText(window(), *binder(), QStringLiteral("Zeichnungen")))
        return false;
    // Only a lock is retried; any other failure ends the loop. Declining a retry reloads the
    // record and drops the edit. All these cases return true.
    while (!m_history->SAVERECORD()) {
        if (m_history->STATUSKIND() != maker::ServerError::Locked)
            break;
        if (!ui::retryLockedTable(window(), QStringLiteral("Zeichnungen"), m_history->STATUS())) {
            m_history->REFRESH();
            break;
        }
    }
    return true;
}

void TAB_ZEICHN::refresh()
{
    // While the note is being edited, the refresh is only marked pending; eventFilter runs it
    // after the note is saved on leaving the field.
    if (m_zinfo->hasFocus()) {
        m_refreshPending = true;
        return;
    }
    m_refreshPending = false;
    SETPATHS();
    watchFolder();
    CREATELISTVIEWITEMS();
    REFRESHDWGINFO();
}

void TAB_ZEICHN::fileListPressed(const std::optional<QString> &name)
{
    SETPATHS();
    // A press on no file turns off Open and Zuordnen, but m_hasSelection, m_selectedName and the
    // Bilanz button stay as the last pressed file left them.
    if (!name) {
        m_pbBearbeiten->setEnabled(false);
        m_pbZuordnen->setEnabled(false);
        limitHistory(*m_history, m_record.number, std::nullopt);
    } else {
        m_hasSelection = true;
        m_selectedName = *name;
        m_pbBearbeiten->setEnabled(true);
        m_pbZuordnen->setEnabled(m_typ.contains(QLatin1String("DWG")));
        // Bilanz is offered only when the drawing's balance table file exists.
        m_pbFlaeche->setEnabled(QFileInfo(platform::resolvePath(balanceTableFile())).isFile());
        m_ftName->setText(m_selectedName);
        limitHistory(*m_history, m_record.number, m_selectedName);
    }
    SHOWVORANSICHT();
    REFRESHLVDATUM();
    // In Übersicht (2) the drawing's note record is shown; otherwise none (0) is shown until a
    // date is pressed.
    showRecord(m_historyMode == 2 ? m_noteRecord : 0);
}

void TAB_ZEICHN::historyPressed(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // In Detailinfo the pressed date's record comes from the hidden column; text that toUInt
    // cannot read gives 0, which showRecord treats as no record.
    showRecord(m_historyMode == 1 ? item->text(1).toUInt() : m_noteRecord);
}

void TAB_ZEICHN::typeChosen()
{
    m_typ = m_cbTyp->currentText();
    applyTypeToButtons(false);
    m_chkVoransicht->setEnabled(m_typ.contains(QLatin1String("DWG")));
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, typeKey(), pageSetting, m_typ);
    CREATELISTVIEWITEMS();
    SHOWVORANSICHT();
}

void TAB_ZEICHN::applyTypeToButtons(bool fromSettings)
{
    // Neu is off for any type containing DXF.
    const bool dxf = m_typ.contains(QLatin1String("DXF"));
    m_pbNeu->setEnabled(!dxf);
    // From the settings, Zuordnen is on unless the type is DXF or TCD, so *.* turns it on; after a
    // choice in the combo it is on only for DWG.
    if (fromSettings)
        m_pbZuordnen->setEnabled(!dxf && !m_typ.contains(QLatin1String("TCD")));
    else
        m_pbZuordnen->setEnabled(m_typ.contains(QLatin1String("DWG")));
}

void TAB_ZEICHN::previewToggled()
{
    m_previewOn = m_chkVoransicht->isChecked();
    // Stored as 1 or 0, matching the check for 1 in the constructor.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, pageKey, QStringLiteral("Voransicht"), qint32(m_previewOn ? 1 : 0));
    SHOWVORANSICHT();
}

void TAB_ZEICHN::historyModeChosen(int mode)
{
    m_historyMode = mode;
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, pageKey, QStringLiteral("Detailinfo"), qint32(mode));
    showRecord(mode == 2 ? m_noteRecord : 0);
}

void TAB_ZEICHN::showRecord(quint32 record)
{
    // A record of 0, or one GOTO cannot reach, sets m_shownRecord to 0 and moves the table past
    // its last record through GOBOTTOM and SKIP.
    m_shownRecord = record;
    if (record > 0 && m_history->GOTO(record))
        return;
    m_shownRecord = 0;
    m_history->GOBOTTOM();
    m_history->SKIP();
}

void TAB_ZEICHN::watchFolder()
{
    // Only one folder is watched at a time; a blank or missing folder leaves none watched, so
    // changes there trigger no refresh.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    const QString folder = m_pfad.trimmed().isEmpty() ? QString() : platform::resolvePath(m_pfad.trimmed());
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
}

} // namespace projects
