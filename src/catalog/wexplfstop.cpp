/*
 * Shows the designation table as a tree and draws the chosen designation. INITDATA reads the whole
 * table once, at construction, and files each code under the last group or subgroup read before
 * it, so the tree follows the table's record order. Each item keeps its upper-case code under
 * NameRole, and m_items finds it by that name. Selection changes and double clicks set m_current;
 * ACADCMD seeks that code, sends its draw line to AutoCAD and returns the table to the record it
 * stood on.
 */
#include "catalog/wexplfstop.h"

#include "acad/acadsendcommand.h"
#include "catalog/catalogpictures.h"
#include "catalog/drawcommand.h"
#include "maker/myserver.h"
#include "maker/system.h"
#include "maker/ui/mylistview.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTreeWidget>

namespace catalog {

namespace {

// The root item's name, kept under NameRole and in m_items like the codes.
const QString rootName = QStringLiteral("BRNTROOT");
constexpr int NameRole = Qt::UserRole;

} // namespace

// Example: "12000" is a group, "12300" a subgroup and "12345" an entry; "12" is an entry, since
// both mid() calls give short text.
ExplorerLevel explorerLevel(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.mid(2, 3) == u"000")
        return ExplorerLevel::Group;
    if (trimmed.mid(3, 2) == u"00")
        return ExplorerLevel::Subgroup;
    return ExplorerLevel::Entry;
}

// Example: "07300" gives 8 and "20000" gives 17; "-1" also gives 17.
int explorerImage(const QString &code)
{
    const int number = code.trimmed().left(2).toInt();
    return number >= 0 && number <= 15 ? number + 1 : 17;
}

WEXPLFSTOP::WEXPLFSTOP(QWidget *owner, maker::MYSERVER &designations)
    : maker::MYEXPLORER(owner, false), m_table(designations), m_menu(new QMenu(QStringLiteral("X"), this)),
      m_draw(nullptr)
{
    setWindowTitle(QStringLiteral("Brelvane Morvellian Festsetzungen"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setGeometry(10, 10, 300, 500);
    listView()->parentWidget()->hide();
    treeView()->setHeaderHidden(true);
    treeView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_menu->addAction(QStringLiteral("&Ausblenden")), &QAction::triggered, this, &WEXPLFSTOP::AUSBLENDEN);
    m_menu->addSeparator();
    m_draw = m_menu->addAction(QStringLiteral("&Zeichnen"));
    m_draw->setObjectName(QStringLiteral("ACADCMD"));
    connect(m_draw, &QAction::triggered, this, &WEXPLFSTOP::ACADCMD);
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("&Objektverwaltung...")), &QAction::triggered, this,
            &WEXPLFSTOP::SHOWOBJEKTVERWALTUNG);
    treeView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeView(), &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(treeView()->viewport()->mapToGlobal(at)); });
    INITDATA();
}

WEXPLFSTOP::~WEXPLFSTOP()
{
    setWindowTitle({});
    m_current = nullptr;
}

void WEXPLFSTOP::INITDATA()
{
    QTreeWidget *tree = treeView();
    tree->clear();
    m_items.clear();
    const QList<QIcon> images = explorerTreeImageList();
    // The root takes picture 0; codes take explorerImage minus 1, so pictures 0 to 16.
    auto *root = new QTreeWidgetItem(tree, {QStringLiteral("Festsetzungen")});
    root->setData(0, NameRole, rootName);
    root->setIcon(0, images.value(0));
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    m_items.insert(rootName, root);
    // The current subgroup (place 1), the current group (place 2) and the root (place 3).
    QString places[3] = {{}, {}, rootName};

    // Suspending notifications and turbo are undone after the loop in reverse order, and GOTOP
    // leaves the table on its first record.
    m_table.GOTOP();
    m_table.SUSPENDNOTIFICATION();
    m_table.TURBOEIN();
    for (; !m_table.ISEOF(); m_table.SKIP()) {
        // Keeps the window responsive while the whole table is read.
        QCoreApplication::processEvents();
        const QString code = m_table.FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed();
        if (code.isEmpty())
            continue;
        const ExplorerLevel level = explorerLevel(code);
        QTreeWidgetItem *parent = root;
        // The search starts at the code's own level: an entry tries the subgroup, then the group,
        // then the root; a subgroup skips straight to the group. A slot with no item falls through
        // to the next.
        for (int place = int(level); place < 3; ++place) {
            if (QTreeWidgetItem *found = m_items.value(places[place])) {
                parent = found;
                break;
            }
        }
        auto *item = new QTreeWidgetItem(parent, {code + u' ' + m_table.FIELDGETTRIM(QStringLiteral("TYPUS")).trimmed()});
        item->setData(0, NameRole, code.toUpper());
        item->setIcon(0, images.value(explorerImage(code) - 1));
        // A duplicate code replaces the earlier item in m_items; both stay in the tree.
        m_items.insert(code.toUpper(), item);
        if (level == ExplorerLevel::Subgroup) {
            places[0] = code.toUpper();
        } else if (level == ExplorerLevel::Group) {
            places[1] = code.toUpper();
            // A new group ends the old subgroup, so its entries do not fall under a subgroup of
            // the previous group.
            places[0].clear();
        }
    }
    m_table.GOTOP();
    m_table.TURBOAUS();
    m_table.RESETNOTIFICATION();
    root->setExpanded(true);
}

void WEXPLFSTOP::SHOW()
{
    m_visible = true;
    setGeometry(10, 10, 300, 500);
    show();
    raise();
}

void WEXPLFSTOP::AUSBLENDEN()
{
    hide();
    m_visible = false;
}

void WEXPLFSTOP::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    // A null current keeps the previous item, so the draw action follows the last real selection.
    if (current)
        m_current = current;
    maker::MYEXPLORER::TREEVIEWSELECTIONCHANGED(current, previous);
    const QString name = m_current ? m_current->data(0, NameRole).toString() : QString();
    // The root's name "BRNTROOT" gives "NTR" here, so drawing stays enabled on it; ACADCMD then
    // does nothing for the root.
    m_draw->setEnabled(name.mid(2, 3) != u"000");
}

void WEXPLFSTOP::TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item)
{
    if (!item)
        return;
    maker::MYEXPLORER::TREEVIEWMOUSEBUTTONDOUBLECLICK(item);
    m_current = item;
    ACADCMD();
}

void WEXPLFSTOP::ACADCMD()
{
    const QString name = m_current ? m_current->data(0, NameRole).toString() : QString();
    const quint32 kept = m_table.RECNO();
    m_table.SETORDER(QStringLiteral("CODE_NR"));
    // A seek that fails draws nothing; the table still goes back to the kept record.
    if (!name.isEmpty() && name != rootName && m_table.SEEK(name, true)) {
        // The standard line of the object's kind; the table's own command is not used here.
        DrawSource source = drawSource(m_table);
        // Clearing objbef makes buildDrawLine use the kind's standard line.
        source.objbef.clear();
        const DrawLine draw = buildDrawLine(source);
        if (draw.error.isEmpty() && !draw.line.isEmpty())
            acad::ACADSENDCOMMAND(draw.line);
    }
    m_table.GOTO(kept);
    maker::FreeMemory();
}

} // namespace catalog
