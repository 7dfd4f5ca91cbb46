/*
 * Drives the project explorer window: a tree with a root, one item per listed project and six
 * folder items under each, beside a list of projects or of one folder's files. The tree and the
 * list are built from the project table server that OPENSERVER opens, walking it through
 * listProjects and recording in m_treeCutShort, m_listCutShort and m_openLockedOut whether another
 * program's lock cut a build short, which the title then shows. Tree and list clicks move the
 * table to the chosen project's record and keep m_currentProject, which opening, deleting and
 * exporting act on. Export, import and deletion rebuild the tree through rebuildTree, and a
 * one-second timer reads the table again when the shell reports a change, unless m_busy says a
 * build, export or import is still running.
 */
#include "projects/explorer/projectexplorer.h"

#include "core/logging.h"
#include "maker/collationtext.h"
#include "maker/mydir.h"
#include "maker/myserver.h"
#include "maker/registry.h"
#include "maker/system.h"
#include "maker/ui/mylistview.h"
#include "maker/ui/widesttexts.h"
#include "maker/ui/windowsupport.h"
#include "projects/pm_db.h"
#include "platform/messageservice.h"
#include "platform/ziparchive.h"
#include "projects/explorer/projectexchange.h"
#include "projects/explorer/projectshell.h"
#include "projects/explorer/projecttable.h"
#include "projects/pm_db.h"
#include "resources/images.h"
#include "ui/lockedtable.h"
#include "ui/mywarning.h"
#include "ui/wdlganimation.h"

#include <QCloseEvent>
#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QStorageInfo>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

#include <array>
#include <utility>

namespace projects {

namespace {

// The root item's name; kindOf tells the root from projects by its value, and this name holds no
// "P_", so it is never taken for a project.
const QString ROOT_NAME = QStringLiteral("PROJEKT");
const QString EXPLORER_TITLE = QStringLiteral("Projekt-Explorer");
const QString EXPORT_CAPTION = QStringLiteral("Projektinformationen exportieren");
const QString IMPORT_CAPTION = QStringLiteral("Projektinformationen importieren");
// Registry key under HKEY_CURRENT_USER whose value named by a folder's text gives the file mask
// listed for that folder; the drawings folder ignores it and always lists "*.DWG".
const QString FILE_TYPES_KEY = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projektmanager\\Dateityp");

// A project's six folder items, in tree order: name prefix, text, folder field, the tree
// image when closed (the open one comes before it) and the list image of its files.
struct FolderItem
{
    QString name;
    QString text;
    const char *field;
    int treeImage;
    int listImage;
};
// The order here is the order of the folder items under each project; folderItem finds an entry by
// its text, so the texts must stay distinct.
const FolderItem FOLDER_ITEMS[] = {
    {QStringLiteral("Zeichnungen"), QStringLiteral("Zeichnungen"), fields::Z_PFAD, 4, 1},
    {QStringLiteral("Raster"), QStringLiteral("Rasterdaten"), fields::R_PFAD, 6, 2},
    {QStringLiteral("Sachdaten"), QStringLiteral("Sachdaten"), fields::S_PFAD, 12, 5},
    {QStringLiteral("Texte"), QStringLiteral("Texte"), fields::T_PFAD, 8, 3},
    {QStringLiteral("Tabellen"), QStringLiteral("Tabellen"), fields::K_PFAD, 10, 4},
    {QStringLiteral("Multimedia"), QStringLiteral("Multimedia"), fields::M_PFAD, 14, 6},
};
// Prefix of a project item's name; kindOf treats any name holding "P_" as a project, and none of
// the folder prefixes above holds it.
const QString PROJECT_NAME_PREFIX = QStringLiteral("P_");
const int PROJECT_TREE_IMAGE = 2;
const int PROJECT_LIST_IMAGE = 7;

// A tree item's picture: its image, and the one before it in the list while it is selected.
// Made once per image and shared by every item (the tree has thousands).
QIcon treeIcon(int image)
{
    // Function-local cache, filled lazily and never emptied; it is reached from item data() calls
    // made by the view.
    static QHash<int, QIcon> made;
    auto found = made.find(image);
    if (found == made.end()) {
        QIcon icon;
        // Both sizes are added so the view can pick the closer pixmap for its icon size.
        for (const int side : {16, 32}) {
            icon.addPixmap(resources::explorerTreeImage(image).pixmap(side), QIcon::Normal);
            icon.addPixmap(resources::explorerTreeImage(image - 1).pixmap(side), QIcon::Selected);
        }
        found = made.insert(image, icon);
    }
    return *found;
}

// The tree item of a project or of one of its folders. Its text, name, value and image are
// fixed when it is made and answered from its own members: a tree of thousands of items is
// built several times faster than by storing each of them through setData. The name is a
// prefix and a number ("P_" and the project number, "Zeichnungen" and the record number),
// put together when asked for.
class ProjectTreeItem : public QTreeWidgetItem
{
public:
    // `number` is the project number for a project item and the record number for a folder item:
    // project 17 is named "P_17", the raster folder of record 5 is "Raster5".
    ProjectTreeItem(const QString &text, const QString &value, const QString &namePrefix, qint64 number, int image)
        : m_text(text), m_value(value), m_namePrefix(namePrefix), m_number(number), m_image(image)
    {
    }

    // Only column 0 is answered from the members; other columns and roles fall back to the base
    // item's own storage.
    QVariant data(int column, int role) const override
    {
        if (column == 0) {
            switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return m_text;
            case Qt::DecorationRole:
                return treeIcon(m_image);
            // The name is joined on each call rather than stored, so a build keeps one prefix
            // string per item instead of one name string.
            case PROJEKTEXPLORER::NameRole:
                return m_namePrefix + QString::number(m_number);
            case PROJEKTEXPLORER::ValueRole:
                return m_value;
            default:
                break;
            }
        }
        // Anything not set here (font, flags, etc.) comes from the stored data of QTreeWidgetItem,
        // which setFont and similar calls still write to.
        return QTreeWidgetItem::data(column, role);
    }

private:
    QString m_text;
    QString m_value;
    QString m_namePrefix;
    qint64 m_number;
    int m_image;
};

// An entry of the list: a project or a file with its name, size, date and time, and the
// image of its kind; the size is right-aligned. Made and answered like ProjectTreeItem.
class ProjectListEntry : public QTreeWidgetItem
{
public:
    using Texts = std::array<QString, 4>;

    // `texts` holds name, size, date and time in column order; the fifth, empty "Dummy" column has
    // no text and falls through to the base.
    ProjectListEntry(Texts texts, int image) : m_texts(std::move(texts)), m_image(image) {}

    QVariant data(int column, int role) const override
    {
        // Columns past the four texts, and negative ones, go to the base item.
        if (column >= 0 && column < int(m_texts.size())) {
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return m_texts.at(std::size_t(column));
            if (column == 0 && role == Qt::DecorationRole)
                return resources::explorerListImage(m_image);
            // Only the size column is right-aligned, matching the header alignment set in
            // BUILDLISTVIEWCOLUMNS.
            if (column == 1 && role == Qt::TextAlignmentRole)
                return int(Qt::AlignRight);
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    Texts m_texts;
    int m_image;
};

// Positions of the project table's fields that are read for every project, looked up once
// per build rather than by name for every record.
struct ProjectFields
{
    // Built once per tree or list build; the positions stay valid only while the table that was
    // open at that time stays open.
    explicit ProjectFields(const maker::MYSERVER &table)
        : number(position(table, fields::P_NR)),
          name(position(table, fields::P_NAME)),
          drawings(position(table, fields::Z_PFAD)),
          creator(position(table, fields::ERZEUGER)),
          lastWrite(position(table, fields::LASTWRITE)),
          lastTime(position(table, fields::LASTTIME))
    {
    }

    static int position(const maker::MYSERVER &table, const char *field)
    {
        // Returns whatever FIELDPOS gives for a missing field; the callers read these positions
        // unchecked.
        return table.FIELDPOS(QString::fromLatin1(field));
    }

    int number;
    int name;
    int drawings;
    int creator;
    int lastWrite;
    int lastTime;
};

// Linear search over the six entries, comparing the shown text exactly (case matters); nullptr for
// any other text, such as a project name.
const FolderItem *folderItem(const QString &text)
{
    for (const FolderItem &folder : FOLDER_ITEMS) {
        if (text == folder.text)
            return &folder;
    }
    return nullptr;
}

// Guards against a second rebuild while the first waits for an answer or imports.
class BusyScope
{
public:
    // Remembers the value it found so that nested scopes leave the flag set until the outermost
    // one ends.
    explicit BusyScope(bool &busy) : m_busy(busy), m_was(busy) { m_busy = true; }
    // Restores rather than clears, so an inner scope inside an export or import does not drop the
    // outer one's guard.
    ~BusyScope() { m_busy = m_was; }

private:
    bool &m_busy;
    bool m_was;
};

} // namespace

bool isFolderText(const QString &text)
{
    // A project whose name equals a folder text such as "Texte" would also count as a folder here;
    // callers pass the tree item's shown text.
    return folderItem(text) != nullptr;
}

QString pageOfFolder(const QString &text)
{
    // "Rasterdaten" in any case maps to the page "Raster"; every other folder text is its own page
    // name, e.g. "Sachdaten" stays "Sachdaten".
    return text.toUpper() == QStringLiteral("RASTERDATEN") ? QStringLiteral("Raster") : text;
}

PROJEKTEXPLORER::PROJEKTEXPLORER(QWidget *owner, ProjectShell &shell)
    : maker::MYEXPLORER(owner, true, new QTreeWidget, new maker::MYLISTVIEW), m_shell(shell)
{
    setObjectName(QStringLiteral("PROJEKTEXPLORER"));
    treeView()->setObjectName(QStringLiteral("PROJTREEVIEW"));
    // Names keep their whole length: the tree scrolls sideways rather than cut them (its
    // column is sized when the tree is built, see fitTreeColumn).
    treeView()->header()->setStretchLastSection(false);
    listView()->setObjectName(QStringLiteral("PROJLISTVIEW"));
    // Drives DISPATCH once per second through timerEvent; stopped in closeEvent.
    m_timer.start(1000, this);
    resize(900, 600);
    CENTER();
    // The tree pane takes a third of the window width, 300 of the 900 pixels set above.
    SETPANEWIDTH(1, qRound(width() / 3.0));
    setWindowTitle(EXPLORER_TITLE);
    setWindowIcon(resources::icon(resources::Image::ICOPM_EXPLORER));
    treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeView(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(treeView()->viewport()->mapToGlobal(at)); });
    listView()->setDragEnabled(false);
    // Folder existence is cached only for the first build and the first root listing, which both
    // test every project's drawings folder; after the reset each test goes to disk again.
    m_foldersLookedAt.emplace();
    // The table must be open before the tree is built, and the columns must exist before the root
    // is chosen and the list filled.
    OPENSERVER();
    BUILDTREEVIEWITEMS();
    BUILDLISTVIEWCOLUMNS();
    // Choosing the root lists every project and sizes the list's columns to them: sizing
    // them once more here would measure the same entries again.
    treeView()->setCurrentItem(treeView()->topLevelItem(0));
    // Dropped here so that later rebuilds see folders created or removed since.
    m_foldersLookedAt.reset();
    // Items are not edited in place; the NameRole/ValueRole data would not follow an edited text
    // anyway.
    treeView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

PROJEKTEXPLORER::~PROJEKTEXPLORER() = default;

void PROJEKTEXPLORER::OPENSERVER()
{
    // Reset on each open so that a later successful open clears the "incomplete" title.
    m_openLockedOut = false;
    for (;;) {
        // Each try replaces the previous server; a failed one stays in m_table with its status for
        // the checks below.
        m_table = openProjectTable();
        if (m_table->USED())
            return;
        // Only another program's lock is worth asking about again; any other failure leaves the
        // loop to the error report.
        if (m_table->STATUSKIND() != maker::ServerError::Locked)
            break;
        // Without the table the explorer has nothing to list: it opens empty and says so.
        if (!ui::retryLockedTable(this, EXPLORER_TITLE, m_table->STATUS())) {
            // The server stays in m_table unopened; builds check USED() and list nothing.
            m_openLockedOut = true;
            showCompleteness();
            return;
        }
    }
    // Without its table the explorer lists nothing: the user is told why, not only the log.
    const QString reason = m_table->failureReport();
    core::LOGGING(QStringLiteral("Projekt-Explorer: ") + reason);
    showBox(QStringLiteral("Fehler"),
            QStringLiteral("Ich konnte die Datei ") + QString::fromLatin1(PM_DB_KF::CNAME) +
                QStringLiteral(" nicht öffnen!\r\n") + reason,
            int(platform::MessageIcon::Error));
}

// Called at every tree build, so the old menu and its actions are deleted first; each action's
// object name is its handler so menuItem can find it.
void PROJEKTEXPLORER::buildMenu()
{
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("MNUPROJEKTEXPLORER"));
    auto add = [this](QMenu *menu, const QString &caption, const char *handler) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(handler));
        // The action calls the explorer method of the same name, e.g. "PROJEKTLOESCHEN" reaches
        // PROJEKTLOESCHEN.
        maker::bindCommand(*action, *this, QString::fromLatin1(handler));
        return action;
    };
    add(m_menu, QStringLiteral("Projekt &öffnen"), "PROJEKTOEFFNEN");
    add(m_menu, QStringLiteral("Projekt &neu"), "DATEIPROJEKTNEU");
    m_menu->addSeparator();
    QMenu *exports = m_menu->addMenu(QStringLiteral("Projekte e&xportieren"));
    add(exports, QStringLiteral("&Alle Projekte..."), "EXPORTALLPROJECTS");
    add(exports, QStringLiteral("&Markiertes Projekt..."), "EXPORTCURRENTPROJECT");
    add(m_menu, QStringLiteral("Projekte &importieren..."), "IMPORTPROJECTS");
    m_menu->addSeparator();
    add(m_menu, QStringLiteral("Projekt &löschen"), "PROJEKTLOESCHEN");
}

QAction *PROJEKTEXPLORER::menuItem(const QString &handler) const
{
    // Finds nested actions too, so the export entries in the submenu are found; nullptr before the
    // first build.
    return m_menu ? m_menu->findChild<QAction *>(handler) : nullptr;
}

// Keyed by the project item's name, "P_" plus the project number; nullptr when no such project is
// in the tree.
QTreeWidgetItem *PROJEKTEXPLORER::treeItem(const QString &name) const { return m_projectItems.value(name); }

void PROJEKTEXPLORER::enableProjectItems(bool enabled)
{
    // Only the actions that need a chosen project; new, import and export-all stay as they are.
    for (const char *handler : {"PROJEKTOEFFNEN", "PROJEKTLOESCHEN", "EXPORTCURRENTPROJECT"})
        menuItem(QString::fromLatin1(handler))->setEnabled(enabled);
}

bool PROJEKTEXPLORER::drawingFolderExists(const QString &folder)
{
    // Outside the first build no cache exists and each call looks at the disk.
    if (!m_foldersLookedAt)
        return projectFolderExists(folder);
    auto found = m_foldersLookedAt->constFind(folder);
    if (found == m_foldersLookedAt->constEnd())
        found = m_foldersLookedAt->insert(folder, projectFolderExists(folder));
    return *found;
}

// Asked while the table stands on a project whose drawings folder is missing. True keeps the
// project listed: when the user answers other than Yes, when the project is open in the shell, or
// when deleting its record fails.
bool PROJEKTEXPLORER::keepMissingProject()
{
    using namespace fields;
    const QString name = m_table->FIELDGETTRIM(P_NAME).trimmed();
    const QString text = QStringLiteral("Die Verzeichnisstruktur für das Projekt ") + name
                         + QStringLiteral(" ist nicht mehr gültig!") + QStringLiteral("\r\n")
                         + QStringLiteral("Das Verzeichnis für Zeichnungen (") + m_table->FIELDGETTRIM(Z_PFAD).trimmed()
                         + QStringLiteral(") existiert nicht mehr!") + QStringLiteral("\r\n")
                         + QStringLiteral("Wenn Sie das Projekt löschen wollen, wählen Sie bitte die Schaltfläche 'Ja', wenn Sie das ")
                         + QStringLiteral("Projekt trotzdem in der Liste sehen wollen, wählen Sie bitte die Schaltflächen 'Nein'");
    if (ui::MYWARNING(this, QStringLiteral("Projektinformation"), text).SHOW() != platform::MessageResult::Yes)
        return true;
    // An open project is never deleted from here, whatever the answer was; names are compared in
    // their collation upper case.
    if (m_shell.ISOPENPROJEKT(maker::collationUpper(name))) {
        showBox(QStringLiteral("Projekt löschen"), QStringLiteral("Ein geöffnetes Projekt kann nicht gelöscht werden!"),
                int(platform::MessageIcon::Warning));
        return true;
    }
    // After a successful delete the project is left out of the tree being built.
    return !deleteProjectRecord(*m_table, name, this);
}

void PROJEKTEXPLORER::BUILDTREEVIEWITEMS()
{
    // Held for the whole build, so DISPATCH and completeList do not start another rebuild while a
    // question about a missing folder is open.
    BusyScope busy(m_busy);
    QTreeWidget *tree = treeView();
    m_projectItems.clear();
    tree->clear();
    // The menu is rebuilt with every tree, so items disabled for an empty tree are enabled again
    // when projects return.
    buildMenu();
    // Built apart from the tree and put in at once: items added to a shown tree one by one
    // each tell the view, which costs more than building them.
    auto *root = new QTreeWidgetItem(QStringList{QString::fromUtf8(ROOT_TEXT)});
    // The root's name and value are stored with setData, since it is a plain QTreeWidgetItem and
    // not a ProjectTreeItem.
    root->setData(0, NameRole, ROOT_NAME);
    root->setData(0, ValueRole, QString::fromUtf8(ROOT_TEXT));
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);

    int listed = 0;
    m_treeCutShort = false;
    if (m_table && m_table->USED()) {
        const QString computer = maker::ComputerName();
        const ProjectFields field(*m_table);
        // A project whose folder is missing is asked about once, also when the table is
        // read again after another program's lock.
        QHash<QString, bool> keptMissing;
        // Run by listProjects when it reads the table again from the start, so projects listed
        // before are not listed twice.
        const auto startOver = [&] {
            qDeleteAll(root->takeChildren());
            m_projectItems.clear();
            listed = 0;
        };
        // listProjects returns false when the listing was not finished, which marks the tree as
        // cut short and shows in the title.
        m_treeCutShort = !listProjects(*m_table, this, EXPLORER_TITLE, startOver, [&] {
            const QString name = m_table->FIELDGETTRIM(field.name).trimmed();
            if (!drawingFolderExists(m_table->FIELDGETTRIM(field.drawings))) {
                // A project with a missing drawings folder that another computer created is left
                // out without asking; only projects this computer created are asked about.
                if (m_table->FIELDGETTRIM(field.creator).trimmed() != computer)
                    return;
                QHash<QString, bool>::const_iterator asked = keptMissing.constFind(name);
                if (asked == keptMissing.constEnd())
                    asked = keptMissing.insert(name, keepMissingProject());
                if (!*asked)
                    return;
            }
            auto *project = new ProjectTreeItem(name, name, PROJECT_NAME_PREFIX,
                                                qint64(m_table->FIELDGET(field.number).toDouble()), PROJECT_TREE_IMAGE);
            const quint32 record = m_table->RECNO();
            for (const FolderItem &folder : FOLDER_ITEMS)
                project->addChild(new ProjectTreeItem(folder.text, name, folder.name, record, folder.treeImage));
            root->addChild(project);
            // Indexed under the same "P_" name that LISTVIEWMOUSEBUTTONDOWN builds from P_NR to
            // find the item again.
            m_projectItems.insert(project->data(0, NameRole).toString(), project);
            ++listed;
        });
    }
    // Called before the root is added so the title already reflects a listing cut short by a lock.
    showCompleteness();
    tree->addTopLevelItem(root);
    root->setExpanded(true);
    // Needs the items in the tree and the root expanded, since it measures through the view.
    fitTreeColumn();
    // With no project listed, every action that acts on projects, including export of all, is
    // disabled.
    if (listed == 0) {
        for (const char *handler : {"PROJEKTOEFFNEN", "PROJEKTLOESCHEN", "EXPORTCURRENTPROJECT", "EXPORTALLPROJECTS"})
            menuItem(QString::fromLatin1(handler))->setEnabled(false);
    }
}

void PROJEKTEXPLORER::rebuildTree()
{
    const QTreeWidgetItem *chosen = treeView()->currentItem();
    // Items are matched by name, "P_" and number or folder prefix and record number, since the old
    // items are deleted by the rebuild.
    const QString chosenName = chosen ? chosen->data(0, NameRole).toString() : QString();
    BUILDTREEVIEWITEMS();
    // The list follows the new tree at once, or it would go on showing projects that are
    // gone (or miss new ones) beside a tree with nothing chosen: the item chosen before
    // when it is still there, else the root with every project.
    QTreeWidgetItem *again = treeView()->topLevelItem(0);
    // With no name remembered the loop does not run and the root is chosen.
    for (QTreeWidgetItemIterator it(treeView()); *it && !chosenName.isEmpty(); ++it) {
        if ((*it)->data(0, NameRole).toString() == chosenName) {
            again = *it;
            break;
        }
    }
    // Choosing the root clears the current project, so open, delete and export-current act on
    // nothing until a project is chosen again.
    if (again == treeView()->topLevelItem(0)) {
        m_currentProject.clear();
        enableProjectItems(false);
    }
    treeView()->setCurrentItem(again);
}

void PROJEKTEXPLORER::fitTreeColumn()
{
    // As wide as the widest project or folder name at its depth, never narrower than the
    // pane; measured once per build (sizing to contents at every expansion would measure
    // thousands of items at every click).
    QTreeWidget *tree = treeView();
    QTreeWidgetItem *root = tree->topLevelItem(0);
    if (!root)
        return;
    // Only the indices WidestTexts returns as candidates are measured through the view, instead of
    // every project.
    maker::WidestTexts projectNames(tree->font());
    for (int i = 0; i < root->childCount(); ++i)
        projectNames.add(root->child(i)->text(0), i);
    const int level = tree->indentation();
    // Each depth adds one indentation: the root one, projects two, folders three; with indentation
    // 20 and a project hint of 180 that project needs 220.
    int widest = tree->sizeHintForIndex(tree->indexFromItem(root)).width() + level;
    for (const int i : projectNames.candidates())
        widest = std::max(widest, tree->sizeHintForIndex(tree->indexFromItem(root->child(i))).width() + 2 * level);
    // The folder texts are the same under every project, so measuring the first project's folders
    // covers all.
    if (root->childCount() > 0) {
        QTreeWidgetItem *project = root->child(0);
        for (int i = 0; i < project->childCount(); ++i)
            widest = std::max(widest, tree->sizeHintForIndex(tree->indexFromItem(project->child(i))).width() + 3 * level);
    }
    // Never narrower than the visible pane, so a short tree still fills it; e.g. widest 220 in a
    // 300-wide viewport gives 300.
    tree->header()->resizeSection(0, std::max(widest, tree->viewport()->width()));
}

void PROJEKTEXPLORER::BUILDLISTVIEWCOLUMNS()
{
    maker::MYLISTVIEW *list = listView();
    list->ADDCOLUMN(QStringLiteral("P_NAME"), QStringLiteral("Name"), 25);
    list->ADDCOLUMN(QStringLiteral("Groesse"), QStringLiteral("Größe"), 10);
    list->ADDCOLUMN(QStringLiteral("Datum"), QStringLiteral("Geändert am"), 10);
    list->ADDCOLUMN(QStringLiteral("Uhrzeit"), QStringLiteral("Geändert um"), 10);
    // An empty trailing column of width 1; ProjectListEntry gives it no text.
    list->ADDCOLUMN(QStringLiteral("Dummy"), QString(), 1);
    list->headerItem()->setTextAlignment(1, Qt::AlignRight);
    // Keeps the plain captions so that RESTORECAPTION can take the sort mark off again in
    // LISTVIEWCOLUMNCLICK and each list build.
    list->SAVECAPTION();
}

void PROJEKTEXPLORER::DELETELISTVIEWITEMS()
{
    listView()->clear();
}

void PROJEKTEXPLORER::AUTOSIZE()
{
    listView()->AUTOSIZE();
}

void PROJEKTEXPLORER::BUILDLISTVIEWITEMS(ListKind kind, const QString &folderText)
{
    using namespace fields;
    maker::MYLISTVIEW *list = listView();
    // Old entries are removed and the captions reset before any early return, so an unopened table
    // leaves an empty list.
    DELETELISTVIEWITEMS();
    list->RESTORECAPTION();
    // Collected and put into the list at once (see BUILDTREEVIEWITEMS).
    QList<QTreeWidgetItem *> entries;
    auto addEntry = [&entries](ProjectListEntry::Texts texts, int image) {
        entries.append(new ProjectListEntry(std::move(texts), image));
    };
    m_listCutShort = false;
    // The list flag is cleared first, so the title reflects only the tree and the open until this
    // listing says otherwise.
    showCompleteness();
    if (!m_table || !m_table->USED())
        return;
    switch (kind) {
    case ListKind::ROOT: {
        // Listing walks the table through every project; the record is restored afterwards so the
        // current project's record stays current.
        const quint32 remembered = m_table->RECNO();
        const ProjectFields field(*m_table);
        const auto startOver = [&entries] {
            qDeleteAll(entries);
            entries.clear();
        };
        m_listCutShort = !listProjects(*m_table, this, EXPLORER_TITLE, startOver, [&] {
            // Only projects whose drawings folder exists are listed here, without asking about the
            // others as the tree build does.
            if (drawingFolderExists(m_table->FIELDGETTRIM(field.drawings)))
                addEntry({m_table->FIELDGETTRIM(field.name), QString(),
                          germanDate(m_table->FIELDGET(field.lastWrite).toDate()), m_table->FIELDGETTRIM(field.lastTime)},
                         PROJECT_LIST_IMAGE);
        });
        showCompleteness();
        // The size column is hidden for projects, which have no size; the other kinds show it at
        // width 20.
        list->SETCOLUMNWIDTH(QStringLiteral("Groesse"), 0);
        m_table->GOTO(remembered);
        break;
    }
    case ListKind::PROJEKT:
        // A project item lists nothing; only the size column is shown again.
        list->SETCOLUMNWIDTH(QStringLiteral("Groesse"), 20);
        break;
    case ListKind::SUBITEM: {
        const FolderItem *folder = folderItem(folderText);
        // A text that is no folder's leaves the list empty.
        if (!folder)
            break;
        const QString mask = QLatin1String(folder->field) == QLatin1String(Z_PFAD)
                                 ? QStringLiteral("*.DWG")
                                 : maker::RegistryReadString(maker::HKEY_CURRENT_USER, FILE_TYPES_KEY, folderText);
        // The mask is appended directly to the folder path from the table's current record, so
        // chooseItem must have moved the table to the project first.
        const QString path = m_table->FIELDGETTRIM(folder->field).trimmed();
        if (!mask.isEmpty() && !path.isEmpty()) {
            for (const maker::MyDirEntry &file : maker::MyDir(path + mask))
                addEntry({file.name, QString::number(file.size), germanDate(file.date), file.time},
                         folder->listImage);
        }
        list->SETCOLUMNWIDTH(QStringLiteral("Groesse"), 20);
        break;
    }
    }
    // All entries go in with one call, as in the tree build; an early return above leaves
    // `entries` empty.
    list->addTopLevelItems(entries);
}

void PROJEKTEXPLORER::showCompleteness()
{
    // Any of the three flags adds the "incomplete" suffix; all three must be clear for the plain
    // title.
    const bool cutShort = m_openLockedOut || m_treeCutShort || m_listCutShort;
    setWindowTitle(cutShort ? EXPLORER_TITLE + QStringLiteral(" (Liste unvollständig)") : EXPLORER_TITLE);
}

PROJEKTEXPLORER::ItemKind PROJEKTEXPLORER::kindOf(const QTreeWidgetItem *item) const
{
    // Projects are told apart by their name holding "P_" (any case), the root by its value;
    // everything else counts as a folder.
    if (item->data(0, NameRole).toString().toUpper().contains(QStringLiteral("P_")))
        return ItemKind::Project;
    if (item->data(0, ValueRole).toString() == QString::fromUtf8(ROOT_TEXT))
        return ItemKind::Root;
    return ItemKind::Folder;
}

void PROJEKTEXPLORER::chooseItem(QTreeWidgetItem *item, bool autosize)
{
    switch (kindOf(item)) {
    case ItemKind::Project:
        m_currentProject = item->text(0);
        // The seek's result is not checked here; the project list shows nothing and needs no
        // record.
        seekProject(*m_table, m_currentProject);
        BUILDLISTVIEWITEMS(ListKind::PROJEKT);
        break;
    case ItemKind::Root:
        BUILDLISTVIEWITEMS(ListKind::ROOT);
        break;
    case ItemKind::Folder:
        // A folder item's parent is its project, whose shown text is the project name.
        m_currentProject = item->parent() ? item->parent()->text(0) : QString();
        // The folder's files are listed from the project's record: where another program's
        // lock keeps it from being found, the record the table stood on is not taken for it.
        if (seekProjectOrAsk(*m_table, m_currentProject, this, EXPLORER_TITLE))
            BUILDLISTVIEWITEMS(ListKind::SUBITEM, item->text(0));
        else
            DELETELISTVIEWITEMS();
        break;
    }
    // Clicks pass false; selection changes size the columns to the new entries.
    if (autosize)
        AUTOSIZE();
}

void PROJEKTEXPLORER::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    // Ignored until the table server exists; the server need not be open.
    if (current && m_table)
        chooseItem(current, true);
}

void PROJEKTEXPLORER::TREEVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item, Qt::MouseButton)
{
    if (!item || !m_table)
        return;
    // A click on the root disables the project actions and lists every project itself, without
    // going through chooseItem.
    if (kindOf(item) == ItemKind::Root) {
        enableProjectItems(false);
        m_currentProject.clear();
        BUILDLISTVIEWITEMS(ListKind::ROOT);
        return;
    }
    enableProjectItems(true);
    chooseItem(item, false);
}

void PROJEKTEXPLORER::TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item)
{
    // Only folder items open the project, at the page named after the folder; double-clicking a
    // project item does nothing here.
    if (item && isFolderText(item->text(0)))
        PROJEKTOEFFNEN(pageOfFolder(item->text(0)));
}

void PROJEKTEXPLORER::LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item, Qt::MouseButton)
{
    // A press on empty space passes nullptr and is ignored.
    if (!item || !m_table || !m_table->USED())
        return;
    const quint32 remembered = m_table->RECNO();
    // The list's first column is taken as a project name; file entries of a folder listing
    // normally find no project, and the table goes back to where it stood.
    if (!seekProject(*m_table, item->text(0))) {
        m_table->GOTO(remembered);
        return;
    }
    // Builds the tree item's key the same way BUILDTREEVIEWITEMS does, from the found record's
    // project number.
    const QString name = QStringLiteral("P_") + QString::number(qint64(m_table->FIELDGET(fields::P_NR).toDouble()));
    if (QTreeWidgetItem *project = treeItem(name)) {
        // Choosing the project in the tree lists it in turn, as a selection change does.
        treeView()->setCurrentItem(project);
        project->setExpanded(true);
    }
}

void PROJEKTEXPLORER::LISTVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item)
{
    QTreeWidgetItem *selected = treeView()->currentItem();
    const QString treeText = selected ? selected->text(0) : QString();
    const QString file = item ? item->text(0) : QString();
    // With a folder chosen in the tree, the double-clicked file is opened on that folder's page;
    // otherwise the current project opens with no page or file.
    if (isFolderText(treeText))
        PROJEKTOEFFNEN(pageOfFolder(treeText), file);
    else
        PROJEKTOEFFNEN();
}

void PROJEKTEXPLORER::LISTVIEWCOLUMNCLICK(const QString &column)
{
    // A click on a new column sorts ascending; a second click on the same column while ascending
    // sorts descending, a third ascending again.
    const bool reverse = column == m_clickedColumn && m_ascending;
    m_clickedColumn = column;
    m_ascending = !reverse;
    maker::MYLISTVIEW *list = listView();
    list->SORTITEMS(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    list->RESTORECAPTION();
    // The mark is added to the restored caption, so only the sorted column shows " >" or " <".
    list->SETCAPTION(column, list->CAPTION(column) + (m_ascending ? QStringLiteral(" >") : QStringLiteral(" <")));
}

void PROJEKTEXPLORER::PROJEKTOEFFNEN(const QString &page, const QString &file)
{
    // Does nothing while no project is chosen.
    if (!m_currentProject.isEmpty())
        m_shell.DATEIPROJEKTBEARBEITEN(m_currentProject, page, file);
}

void PROJEKTEXPLORER::DATEIPROJEKTNEU()
{
    m_shell.DATEIPROJEKTNEU();
}

void PROJEKTEXPLORER::showBox(const QString &caption, const QString &text, int icon)
{
    platform::MessageBoxRequest box;
    box.caption = caption;
    box.text = text;
    // The int is cast back to a MessageIcon, so callers pass the enum's value.
    box.icon = platform::MessageIcon(icon);
    box.owner = this;
    platform::messageService().showMessage(box);
}

void PROJEKTEXPLORER::PROJEKTLOESCHEN()
{
    const QString name = m_currentProject.trimmed();
    if (name.isEmpty() || !m_table || !m_table->USED())
        return;
    // Checked before the question, so an open project is refused without asking.
    if (m_shell.ISOPENPROJEKT(maker::collationUpper(name))) {
        showBox(QStringLiteral("Projekt löschen"), QStringLiteral("Ein geöffnetes Projekt kann nicht gelöscht werden!"),
                int(platform::MessageIcon::Warning));
        return;
    }
    const QString question = QStringLiteral("Wollen Sie das Projekt ") + name + QStringLiteral(" ") + QStringLiteral("wirklich löschen?");
    if (ui::MYWARNING(this, QStringLiteral("Projekt löschen"), question).SHOW() != platform::MessageResult::Yes)
        return;
    // The table is moved to the project first, asking again under a lock; a declined or failed
    // seek leaves the project listed and the tree unrebuilt.
    if (seekProjectOrAsk(*m_table, name, this, QStringLiteral("Projekt löschen")) && deleteProjectRecord(*m_table, name, this)) {
        m_currentProject.clear();
        rebuildTree();
    }
}

void PROJEKTEXPLORER::EXPORTALLPROJECTS()
{
    exportProjects(false);
}

void PROJEKTEXPLORER::EXPORTCURRENTPROJECT()
{
    exportProjects(true);
}

void PROJEKTEXPLORER::exportProjects(bool currentOnly)
{
    // Without a chosen project there is nothing to export.
    if (m_busy || !m_table || !m_table->USED() || (currentOnly && m_currentProject.isEmpty()))
        return;
    // Held for the whole dialog, so the timer does not rebuild the tree behind an open file dialog
    // or question.
    BusyScope busy(m_busy);
    ui::FileDialogRequest request;
    request.save = true;
    request.caption = EXPORT_CAPTION;
    request.initialName = QStringLiteral("BR_PROJEKTE.PED");
    request.filters = {QStringLiteral("Projekt-Export-Datei (*.PED)")};
    if (!currentOnly)
        request.filters.append(QStringLiteral("Projekt-Export-Datei (Format 2000i) (*.PED)"));
    QString file;
    bool zipForm = false;
    for (;;) {
        const ui::FileDialogAnswer answer = m_fileDialog(this, request);
        // An empty answer means the dialog was cancelled.
        if (answer.file.isEmpty())
            return;
        file = answer.file;
        if (!file.endsWith(QStringLiteral(".PED")))
            file += QStringLiteral(".PED");
        // filterIndex 1 is the second filter; when exporting only the current project there is
        // none, so the table form is always used.
        zipForm = !currentOnly && answer.filterIndex == 1;
        // Name and filter are kept so a dialog shown again after No starts where the user left it.
        request.initialName = file;
        request.filterIndex = answer.filterIndex;
        if (QFileInfo::exists(file)) {
            const platform::MessageResult replace = platform::messageService().showMessage(
                {EXPORT_CAPTION,
                 QStringLiteral("Dieser Ordner enthält bereits eine Datei namens ") + file + QStringLiteral(".")
                     + QStringLiteral("\r\n") + QStringLiteral("Soll die vorhandene Datei ersetzt werden?"),
                 platform::MessageIcon::Warning, platform::MessageButtons::YesNoCancel, 2, this});
            // No asks for another name; Cancel or a closed box ends the export.
            if (replace == platform::MessageResult::No)
                continue;
            if (replace != platform::MessageResult::Yes)
                return;
        }
        const QStorageInfo drive(QFileInfo(file).absolutePath());
        // Compares free space with the table file's size alone; a drive whose details cannot be
        // read is not checked.
        if (drive.isValid() && drive.bytesAvailable() < QFileInfo(m_table->FILESPEC()).size()) {
            const platform::MessageResult other = platform::messageService().showMessage(
                {EXPORT_CAPTION,
                 QStringLiteral("Auf dem gewählten Datenträger steht nicht genügend Speicherplatz zur Verfügung.\r\n"
                                "Wollen Sie einen anderen Datenträger wählen?"),
                 platform::MessageIcon::Warning, platform::MessageButtons::YesNo, 1, this});
            if (other == platform::MessageResult::Yes)
                continue;
            return;
        }
        break;
    }

    // The archive takes the table's files as they are on disk, so what this server holds goes
    // there first; the table form's copy does that itself.
    if (zipForm && !ui::retryWhileLocked(this, EXPORT_CAPTION, *m_table, [this] { return m_table->COMMIT(); })) {
        // A refused lock has already been answered in retryWhileLocked, so only other failures get
        // a box.
        if (m_table->STATUSKIND() != maker::ServerError::Locked)
            showBox(EXPORT_CAPTION,
                    QStringLiteral("Die Projektinformationen konnten nicht exportiert werden!\r\n") + m_table->failureReport(),
                    int(platform::MessageIcon::Error));
        return;
    }
    ui::WDLGANIMATION progress(this, EXPORT_CAPTION);
    progress.setINFO(EXPORT_CAPTION);
    progress.SHOW();
    QString error;
    bool written = false;
    if (zipForm) {
        const QString tableFile = m_table->FILESPEC();
        try {
            // RUN shows progress while exportZip works; exportZip reads only the file names, so no
            // table server is touched there.
            progress.RUN([&] { exportZip(tableFile, file); });
            written = true;
        } catch (const platform::ArchiveError &e) {
            error = QString::fromUtf8(e.what());
        }
    } else {
        written = exportTable(*m_table, file, currentOnly, &error);
    }
    // Ended before any message, so the progress window never sits above a result box.
    progress.ENDDIALOG();

    if (!written) {
        core::LOGGING(QStringLiteral("Export der Projekte nach ") + file + QStringLiteral(" fehlgeschlagen: ") + error);
        showBox(EXPORT_CAPTION,
                QStringLiteral("Die Projektinformationen konnten nicht exportiert werden!\r\n") + error,
                int(platform::MessageIcon::Error));
    } else if (zipForm) {
        showBox(EXPORT_CAPTION,
                QStringLiteral("Ich habe die Projektinformationen in die Datei ") + file + QStringLiteral(" exportiert."),
                int(platform::MessageIcon::Warning));
    } else {
        // The table form writes two files, and the box names both; tableFormMemoFile derives the
        // second by changing the extension.
        showBox(EXPORT_CAPTION,
                QStringLiteral("Ich habe die Datei ") + file + QStringLiteral(" erstellt.") + QStringLiteral("\r\n")
                    + QStringLiteral("Bitte beachten Sie, dass Sie bei der Weitergabe Ihrer ") + QStringLiteral("\r\n")
                    + QStringLiteral("Projektinformationen folgende Dateien berücksichtigen müssen:")
                    + QStringLiteral("\r\n") + QStringLiteral("\r\n") + file + QStringLiteral(" und ")
                    + QStringLiteral("\r\n") + tableFormMemoFile(file),
                int(platform::MessageIcon::Warning));
    }
}

void PROJEKTEXPLORER::IMPORTPROJECTS()
{
    // Ignored while another export, import or rebuild is running.
    if (m_busy || !m_table || !m_table->USED())
        return;
    // Given up under another program's lock before a project was written: the tree stands as
    // it was, and reading the table again would only ask about the same lock once more.
    bool leftUnchanged = false;
    {
        BusyScope busy(m_busy);
        ui::FileDialogRequest request;
        request.save = false;
        request.caption = IMPORT_CAPTION;
        request.initialName = QStringLiteral("*.PED");
        request.filters = {QStringLiteral("Projekt-Export-Datei (*.PED)"), QStringLiteral("dBase-Datei (*.DBF)")};
        const ui::FileDialogAnswer answer = m_fileDialog(this, request);
        if (!answer.file.isEmpty()) {
            QString file = answer.file;
            // A name without a dot fourth from the end gets ".PED": "daten" becomes "daten.PED",
            // while "alt.DBF" is kept.
            if (file.size() < 4 || file.at(file.size() - 4) != u'.')
                file += QStringLiteral(".PED");
            ui::WDLGANIMATION progress(this, IMPORT_CAPTION);
            progress.setINFO(QStringLiteral("Projektinformationen "));
            progress.SHOW();
            const auto askDuplicate = [this](const QString &name, const QString &listed, const QString &imported) {
                const QString text = QStringLiteral("Das Projekt ") + name
                                     + QStringLiteral(" ist bereits in Ihrer Projektliste enthalten. ") + QStringLiteral("\r\n")
                                     + QStringLiteral("(Zeichnungsverzeichnis: ") + listed + QStringLiteral(")")
                                     + QStringLiteral("\r\n") + QStringLiteral("Soll ich die neuen Einstellungen zusätzlich importieren?")
                                     + QStringLiteral("\r\n") + QStringLiteral("(Zeichnungsverzeichnis: ") + imported + QStringLiteral(")");
                return platform::messageService().showMessage({IMPORT_CAPTION, text, platform::MessageIcon::Question,
                                                               platform::MessageButtons::YesNo, 1, this})
                       == platform::MessageResult::Yes;
            };
            const auto retryLocked = [this](const QString &reason) {
                // True from the user tries the locked project again, with the number it already
                // took.
                return ui::retryLockedTable(this, IMPORT_CAPTION, reason);
            };
            const ImportOutcome outcome = importProjects(*m_table, file, askDuplicate, retryLocked, [&progress](const QString &name) {
                progress.setINFO(QStringLiteral("Projektinformationen ") + name);
                progress.STEP();
            });
            progress.ENDDIALOG();
            // Only a give-up before any project was written skips the rebuild; one after some
            // imports still shows them.
            leftUnchanged = outcome.status == ImportOutcome::Status::GivenUp && outcome.imported == 0;
            // GivenUp shows no box, since the user chose to stop at the lock question; Done shows
            // none either and the new projects show in the tree.
            if (outcome.status == ImportOutcome::Status::MissingMemo) {
                showBox(IMPORT_CAPTION,
                        QStringLiteral("Ich kann die Daten nicht importieren!\r\nDie Datei ") + outcome.baseName
                            + QStringLiteral(".FPT") + QStringLiteral("\r\n")
                            + QStringLiteral("ist nicht vorhanden. Bitte beachten Sie, dass beim Export der Daten ")
                            + QStringLiteral("auch diese Datei mitgeliefert wird!"),
                        int(platform::MessageIcon::Warning));
            } else if (outcome.status == ImportOutcome::Status::Failed) {
                core::LOGGING(QStringLiteral("Import der Projekte aus ") + file + QStringLiteral(" fehlgeschlagen: ") + outcome.error);
                showBox(IMPORT_CAPTION, QStringLiteral("Ich kann die Daten nicht importieren!\r\n") + outcome.error,
                        int(platform::MessageIcon::Error));
            }
        }
    }
    // Rebuilt also after a failure, since projects written before the failing one are in the
    // table.
    if (!leftUnchanged)
        rebuildTree();
}

void PROJEKTEXPLORER::DISPATCH()
{
    // Skipped while busy; the flag stays set, so the change is picked up at a later tick.
    if (m_busy || !m_shell.PROJEKTCHANGED())
        return;
    readTableAgain();
    // Cleared only after reading again, so a change flagged during the rebuild can still be lost
    // while one before it is not.
    m_shell.setPROJEKTCHANGED(false);
}

void PROJEKTEXPLORER::completeList()
{
    // Reads again only when something is marked incomplete and no other work is running.
    if (!m_busy && (m_openLockedOut || m_treeCutShort || m_listCutShort))
        readTableAgain();
}

void PROJEKTEXPLORER::readTableAgain()
{
    // Closed first so OPENSERVER opens a fresh server and the builds see what other programs
    // wrote.
    if (m_table)
        m_table->CLOSE();
    OPENSERVER();
    rebuildTree();
}

void PROJEKTEXPLORER::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer.timerId())
        DISPATCH();
    else
        MYEXPLORER::timerEvent(event);
}

void PROJEKTEXPLORER::closeEvent(QCloseEvent *event)
{
    // Stopped first so no tick reaches DISPATCH while the table is closing.
    m_timer.stop();
    if (m_table && m_table->USED())
        m_table->CLOSE();
    // Clears the shell's reference through setNPROJEKTLADEN before the window closes.
    m_shell.setNPROJEKTLADEN(nullptr);
    event->accept();
}

} // namespace projects
