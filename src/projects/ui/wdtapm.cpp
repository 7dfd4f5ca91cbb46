/*
 * Builds and runs the project window. WDTAPM_KF lays out the tab control with the information
 * page, and WDTAPM opens the project's document, adds the drawings page and the five folder pages
 * when the project is found, and can open a start file through a chosen start page. The
 * constructor then makes the project the shell's active one, registers an automation face under
 * the project name, and connects the information page's saves so that a rename or a folder change
 * reaches the caption, the shell and the pages. Closing removes the window from the shell and
 * hides AutoCAD after the last window; the destructor unregisters it. The helpers in the anonymous
 * namespace build the document's request hooks, which create balance and object-explorer windows
 * with no parent.
 */
#include "projects/ui/wdtapm.h"

#include "balance/ui/wdtaflbil.h"
#include "balance/ui/wexplobjtop.h"

#include "projects/pm_db.h"
#include "projects/projectdocument.h"
#include "projects/projectface.h"
#include "projects/recentprojects.h"
#include "projects/dbzeichn.h"
#include "projects/ui/pm_tab.h"
#include "projects/ui/projectwindows.h"
#include "projects/ui/tab_info.h"
#include "projects/ui/tab_zeichnungen.h"

#include "acad/acadaccess.h"
#include "core/logging.h"
#include "core/openprojects.h"
#include "maker/catalogtables.h"
#include "maker/registry.h"
#include "maker/ui/wdlgeingabe.h"
#include "resources/images.h"
#include "ui/dialogunits.h"
#include "ui/mytabcontrol.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace projects {
namespace {

// GETTBPASSWORT: the masked input "Bitte geben Sie das Passwort für die Topobase ein";
// empty when cancelled.
QString GETTBPASSWORT(QWidget *owner)
{
    // The dialog is owned by the caller's window; SHOW runs it before EINGABE is read, so the
    // result is what the field holds once the dialog is done.
    maker::WDLGEINGABE input(owner, QStringLiteral("Bitte geben Sie das Passwort für die Topobase ein"), true);
    input.SHOW();
    return input.EINGABE();
}

// The first steps of the construction: the log line, then the project's own server on the
// project table, standing on the project's record.
balance::ui::BalanceWindowServices balanceServices()
{
    // Only the log is supplied; every balance window built from these services logs through
    // core::LOGGING.
    return {core::LOGGING};
}

// The project window's services for the CAD side's requests: the log, the status bar, the
// designation table of the current profile, and the balance windows, shown on top and owned
// by no window (the application object owns them).
ProjectRequests::Hooks requestHooks(ProjectWindows &shell)
{
    ProjectRequests::Hooks hooks;
    hooks.log = core::LOGGING;
    // The lambda keeps a reference to the shell, so these hooks must not be used after the shell
    // is gone.
    hooks.statusText = [&shell](const QString &text) { shell.setStatusText(text); };
    // Each call opens a fresh designation table, and the caller owns it through the unique_ptr.
    hooks.openDesignationTable = [] { return std::make_unique<maker::dbFestsetz>(); };
    // Each call builds a new parentless window; finding one that already shows an area table is
    // left to balanceWindowOn.
    hooks.createBalanceWindow = [](const QString &areaTable) -> QObject * {
        return new balance::ui::WDTAFLBIL(nullptr, areaTable, true, balanceServices());
    };
    hooks.createObjectExplorer = [](const QString &folder, const QString &drawing) -> QObject * {
        return new balance::ui::WEXPLOBJTOP(nullptr, folder, drawing);
    };
    // Returns the lock text of whichever of the two window kinds it is given; any other object, or
    // a null one, gives an empty string.
    hooks.lockedOut = [](QObject *window) -> QString {
        if (auto *balanceWindow = qobject_cast<balance::ui::WDTAFLBIL *>(window))
            return balanceWindow->lockedOut();
        if (auto *explorer = qobject_cast<balance::ui::WEXPLOBJTOP *>(window))
            return explorer->lockedOut();
        return {};
    };
    hooks.balanceWindowOn = [](const QString &areaTable) -> QObject * { return balance::ui::WDTAFLBIL::windowOn(areaTable); };
    // Objects that are not balance windows are ignored; true shows the window through its own
    // SHOW, false only hides it.
    hooks.setBalanceWindowVisible = [](QObject *object, bool visible) {
        if (auto *window = qobject_cast<balance::ui::WDTAFLBIL *>(object)) {
            if (visible)
                window->SHOW();
            else
                window->hide();
        }
    };
    hooks.showObjectExplorer = [](QObject *object) {
        if (auto *explorer = qobject_cast<balance::ui::WEXPLOBJTOP *>(object))
            explorer->SHOW();
    };
    return hooks;
}

ProjectDocument *openDocument(ProjectWindows &shell, const QString &projectKey)
{
    // The attempt is logged before the document is built, so it appears even when the project then
    // turns out to be missing or locked.
    core::LOGGING(QStringLiteral("Öffnen von ") + projectKey);
    return new ProjectDocument(projectKey, requestHooks(shell));
}

// The five folder pages, in their order on the tab control.
struct FolderPage
{
    const char *nameSym;
    const char *caption;
    const char *field;
    const char *type;
    const char *pageName;
    const char *toolTip;
    int tabImage;
    int itemImage;
};

// followSavedFolders finds these pages again by nameSym, so each nameSym must stay unique and
// equal to the object name addFilePages gives its page.
const FolderPage folderPages[] = {
    {"RASTER", "&Rasterdaten", fields::R_PFAD, "*.TIF", "Rasterdaten", "Liste der zum Projekt existierenden Rasterdateien", 6, 6},
    {"SACHDATEN", "Sachdaten", fields::S_PFAD, "*.DBF", "Sachdaten", "Liste der zum Projekt existierenden Sachdaten", 4, 4},
    {"TEXTE", "&Texte", fields::T_PFAD, "*.DOC", "Texte", "Liste der zum Projekt existierenden Dokumente", 2, 2},
    {"TABELLEN", "Tabellen", fields::K_PFAD, "*.XLS", "Tabellen", "Liste der zum Projekt existierenden Tabellen", 3, 3},
    {"MULTIMEDIA", "Multimedia", fields::M_PFAD, "*.AVI", "Multimedia",
     "Liste der zum Projekt existierenden Multimediadateien", 5, 5},
};

} // namespace

// The window and its information page both bind to the document's table; the page's close request
// goes to the shell's CLOSEPROJEKT.
WDTAPM_KF::WDTAPM_KF(QWidget *owner, ProjectDocument *document, ProjectWindows &shell)
    : ui::MYDATAWINDOW(owner, &document->table()),
      m_document(document),
      m_shell(shell),
      m_tabs(new ui::MYTABCONTROL),
      m_info(new TAB_INFO(nullptr, &document->table(), [&shell] { shell.CLOSEPROJEKT(); }))
{
    // As a child of the window, the document is deleted together with it, so m_document stays
    // valid for the window's whole life.
    document->setParent(this);
    setWindowTitle(QStringLiteral("Projektmanager"));
    setWindowIcon(resources::icon(resources::Image::ICOPROJEKTLADEN_KF));
    QList<QIcon> images;
    // Image numbers start at 1, so list position 0 holds image 1 and the list has
    // projectWindowImageCount entries.
    for (int image = 1; image <= resources::projectWindowImageCount; ++image)
        images.append(resources::projectWindowImage(image));
    m_tabs->SETIMAGELIST(images);
    m_tabs->setObjectName(QStringLiteral("TAB_PROJEKTE"));
    // Zero margins let the tab control fill the form view and follow the window's size.
    auto *layout = new QVBoxLayout(formView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->APPENDTAB(QStringLiteral("TAB_INFO"), QStringLiteral("&Projektinformationen"), m_info);
    m_tabs->setTabToolTip(m_tabs->indexOf(m_info), QStringLiteral("Projektinformationen"));
    m_tabs->setCurrentWidget(m_info);
    // The start size is 472 by 241 dialog units.
    ui::resizeToDialogUnits(*this, {472, 241});
}

WDTAPM::WDTAPM(ProjectWindows &shell, const QString &projectKey, const QString &startPage, const QString &file)
    : WDTAPM_KF(shell.owner(), openDocument(shell, projectKey), shell)
{
    // Closing deletes the window, which runs the destructor's unregistering.
    setAttribute(Qt::WA_DeleteOnClose);
    m_document->drawingStart = false;
    setWindowIcon(resources::icon(resources::Image::ICOPROJEKTOPEN));
    // A window on a project that was not found keeps only the information page.
    if (found())
        addFilePages();
    // The conditions short-circuit: a file is handed over only when a start page was named and
    // SELECTTAB accepted it, and CURRENTPAGE is then that page.
    if (!startPage.isEmpty() && tabControl()->SELECTTAB(startPage) && !file.isEmpty()) {
        // A start file is opened by the page it belongs to; the information page opens none.
        QWidget *page = tabControl()->CURRENTPAGE();
        if (auto *drawings = qobject_cast<TAB_ZEICHN *>(page)) {
            // The start file is set before PB_BEARBEITEN runs, so the command has it to open.
            drawings->setSTARTDATEI(file);
            drawings->PB_BEARBEITEN();
        } else if (auto *folder = qobject_cast<PM_TAB *>(page)) {
            folder->setSTARTDATEI(file);
            folder->PB_BEARBEITEN();
        }
    }
    const QString name = projectName();
    // A window on no project goes at once; its caption names the project asked for, as the
    // log's line of its close does.
    setWindowTitle(found() ? name : projectKey);
    shell.setStatusText(projectKey + QStringLiteral(": DDE-Informationen erstellt!"));
    shell.setAKTIVESPROJEKT(name);
    shell.registry().setActiveDocumentName(name);
    shell.setStatusText(QStringLiteral("Ich setze die Werte für: ") + shell.registry().activeDocumentName());
    // The face gets this window, the document and a callback that asks for the password with this
    // window as the dialog's owner.
    shell.registry().REGISTERPROJECT(name, std::make_shared<ProjectFace>(this, m_document, [this] { return GETTBPASSWORT(this); }));
    // Before the information page saves a new name, the shell may refuse it; the refusal text
    // comes from renameRefusal.
    infoPage()->setNameCheck([this](const QString &newName) { return m_shell.renameRefusal(newName, this); });
    connect(infoPage(), &TAB_INFO::recordSaved, this, &WDTAPM::followRename);
    const QString lockedOut = m_document->lockedOut();
    // Three outcomes are logged: found, not found without a lock, or not opened with the lock's
    // own text appended.
    core::LOGGING(projectKey + (found()                ? QStringLiteral(" erfolgreich geöffnet")
                                : lockedOut.isEmpty() ? QStringLiteral(" nicht gefunden!")
                                                      : QStringLiteral(" nicht geöffnet: ") + lockedOut));
}

WDTAPM::~WDTAPM()
{
    // The registry entry goes first, then the shell drops the window from its lists.
    m_shell.registry().UNREGISTERPROJECT(this);
    m_shell.windowGone(this);
}

bool WDTAPM::found() const { return m_document->found(); }

void WDTAPM::addFilePages()
{
    CHKZEICHNUNGSDB();
    // The lambda reads the number and the Z and S folders anew at each call, so the drawings page
    // always works with the record as last saved.
    const auto record = [this] {
        return ProjectRecord{m_document->table().FIELDGET(QString::fromLatin1(fields::P_NR)).toDouble(),
                             m_document->folder(fields::Z_PFAD), m_document->folder(fields::S_PFAD)};
    };
    auto *drawings = new TAB_ZEICHN(this, record);
    drawings->setObjectName(QStringLiteral("TAB_ZEICHN"));
    drawings->setBalanceServices(balanceServices());
    drawings->setPFAD(m_document->folder(fields::Z_PFAD));
    drawings->setTYP(QStringLiteral("*.DWG"));
    drawings->setITEMIMAGE(resources::projectWindowImage(1));
    // Columns are created before the items that fill them, and only after the folder and the mask
    // are set.
    drawings->CREATELISTVIEWCOLUMNS();
    drawings->CREATELISTVIEWITEMS();
    // Tab image 1 is ICOACADMAP, the drawings picture of projectWindowImage.
    tabControl()->APPENDTAB(QStringLiteral("ZEICHNUNGEN"), QStringLiteral("&Zeichnungen"), drawings, 1);
    tabControl()->setTabToolTip(tabControl()->indexOf(drawings),
                                QStringLiteral("Liste der zum Projekt existierenden AutoCAD Map-Zeichnungen"));
    for (const FolderPage &folderPage : folderPages) {
        auto *page = new PM_TAB(this);
        // This object name is what followSavedFolders passes to findChild to find the page later.
        page->setObjectName(QString::fromLatin1(folderPage.nameSym));
        page->setTYP(QString::fromLatin1(folderPage.type));
        page->setPFAD(m_document->folder(folderPage.field));
        page->setITEMIMAGE(resources::projectWindowImage(folderPage.itemImage));
        page->CREATELISTVIEWCOLUMNS();
        page->CREATELISTVIEWITEMS();
        page->setNAME(QString::fromLatin1(folderPage.pageName));
        // Captions and tooltips are read as UTF-8 so they may hold umlauts; the other fields are
        // plain ASCII read as Latin-1.
        tabControl()->APPENDTAB(QString::fromLatin1(folderPage.nameSym), QString::fromUtf8(folderPage.caption), page,
                                folderPage.tabImage);
        tabControl()->setTabToolTip(tabControl()->indexOf(page), QString::fromUtf8(folderPage.toolTip));
    }
}

void WDTAPM::followRename()
{
    // The document learns of the save first, so projectName and the folders below reflect the
    // saved record.
    m_document->recordSaved();
    followSavedFolders();
    const QString oldName = windowTitle();
    // The caption holds the last name shown: with caption ALT and saved name NEU, the caption
    // becomes NEU and the shell is told the old name ALT.
    if (projectName() == oldName)
        return;
    setWindowTitle(projectName());
    m_shell.projectRenamed(this, oldName);
}

// The pages list the folders as saved: a saved change of folders reaches them at once, as it
// reaches the CAD side's requests.
void WDTAPM::followSavedFolders()
{
    // The drawings page rereads its folders through its record callback; the folder pages are
    // given their new folder explicitly before refreshing.
    if (auto *drawings = findChild<TAB_ZEICHN *>())
        drawings->refresh();
    for (const FolderPage &folderPage : folderPages) {
        if (auto *page = findChild<PM_TAB *>(QString::fromLatin1(folderPage.nameSym))) {
            page->setPFAD(m_document->folder(folderPage.field));
            page->refresh();
        }
    }
}

QString WDTAPM::CZEICHNUNG() const { return m_document->CZEICHNUNG; }

void WDTAPM::setCZEICHNUNG(const QString &name) { m_document->CZEICHNUNG = name; }

bool WDTAPM::LPROTOTYP() const { return m_document->LPROTOTYP; }

void WDTAPM::setLPROTOTYP(bool useTemplate) { m_document->LPROTOTYP = useTemplate; }

QString WDTAPM::projectName() const { return m_document->projectName(); }

bool WDTAPM::QUERYCLOSE()
{
    m_document->drawingStart = false;
    return true;
}

void WDTAPM::ACTIVATE()
{
    const QString name = projectName();
    m_shell.setAKTIVESPROJEKT(name);
    m_shell.registry().setActiveDocumentName(name);
    // Only the value "1" makes the drawing folder AutoCAD's plot style path; any other value or a
    // missing entry leaves it untouched.
    if (maker::RegistryReadString(maker::HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras"),
                                  QStringLiteral("ACAD-Plotstiltabelle")) == QLatin1String("1"))
        acad::ACADSETPROP(acad::AcadProperty::PRINTERSTYLESHEETPATH, m_document->folder(fields::Z_PFAD));
    m_shell.setStatusText(QStringLiteral("Ich setze die Werte für: ") + m_shell.registry().activeDocumentName());
}

void WDTAPM::closeEvent(QCloseEvent *event)
{
    if (!QUERYCLOSE()) {
        event->ignore();
        return;
    }
    // The count of project windows still open drives the status text and, when it is 0, hiding
    // AutoCAD and disabling its menu item.
    const int left = m_shell.REMOVEPROJEKT(this);
    m_shell.setStatusText(openProjectsStatusText(left));
    if (left == 0) {
        try {
            if (acad::CHKOLEOPEN())
                acad::ACADSETPROP(acad::AcadProperty::VISIBLE, false);
        } catch (...) {
            // AutoCAD's trouble must not keep the project window open.
        }
        m_shell.enableAcadItem(false);
    }
    // A window another program's lock kept from its project never opened it: its log lines
    // said so, and there is nothing to tell closed.
    if (found() || m_document->lockedOut().isEmpty())
        core::LOGGING(windowTitle() + QStringLiteral(" geschlossen!"));
    // The base class handles the event only after all of this window's bookkeeping is done.
    WDTAPM_KF::closeEvent(event);
}

} // namespace projects
