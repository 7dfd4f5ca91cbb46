/*
 * Builds a stay-on-top explorer window that lists the objects of a drawing's three balance tables
 * under one root, grouped by kind, and zooms to an object when its item is selected. fillTree runs
 * once from the constructor. For each entry of kKinds it opens the table prefix + drawing + ".DBF"
 * in the folder, reads its list in record order and closes it again. The tree therefore holds
 * copied texts, and no table stays open. Tables that cannot be opened are collected in m_problems
 * and only reported by SHOW. HIDE stores the position that SHOW moves back to.
 */
#include "balance/ui/wexplobjtop.h"

#include "balance/balancelist.h"
#include "balance/objectzoom.h"
#include "maker/myserver.h"
#include "maker/ui/mylistview.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QTreeWidget>

#include <utility>

namespace balance::ui {
namespace {

// Only object items carry a handle in this role; the root and the kind items leave it empty, so
// selecting them zooms nothing.
constexpr int kHandleRole = Qt::UserRole;

enum class Picture { Root, Area, Line, Point };

// The tree's pictures, drawn here: a small plan for the root, a filled patch for areas, a
// stroke for lines, a dot for points.
QIcon picture(Picture kind)
{
    // Every picture is drawn on a transparent 16 by 16 pixmap, the icon size the constructor gives
    // the tree.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green(60, 140, 60), blue(40, 80, 170), red(180, 50, 40);
    switch (kind) {
    case Picture::Root:
        painter.fillRect(1, 1, 8, 8, green);
        painter.setPen(QPen(blue, 2));
        painter.drawLine(2, 14, 14, 6);
        painter.setBrush(red);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        break;
    case Picture::Area:
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(green);
        painter.drawRect(2, 3, 12, 10);
        break;
    case Picture::Line:
        painter.setPen(QPen(blue, 2));
        painter.drawLine(2, 13, 14, 3);
        break;
    case Picture::Point:
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(QPointF(8, 8), 4, 4);
        break;
    }
    return QIcon(pixmap);
}

// Builds the root and the kind nodes: the name goes into UserRole + 1, the role where object items
// keep code plus handle, and the text is shown in bold.
QTreeWidgetItem *boldItem(const QString &name, const QString &text, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem({text});
    item->setData(0, Qt::UserRole + 1, name);
    item->setIcon(0, icon);
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    return item;
}

// One row per balance table: the prefix builds its file name, name and text label its node, kind
// selects how the list is read, and picture its icon.
struct KindOfObjects
{
    const char *prefix;
    const char *name;
    const char *text;
    BalanceKind kind;
    Picture picture;
    const char *unit;      // after the value in an object's text; nullptr: no value shown
};

// The order here is the order of the kind nodes under the root; points have no unit, so they show
// only code and designation.
const KindOfObjects kKinds[] = {
    {"FL_", "FLAECHEN", "Flächen", BalanceKind::Areas, Picture::Area, "m²"},
    {"LI_", "LINIEN", "Linien", BalanceKind::Lengths, Picture::Line, "m"},
    {"ME_", "PUNKTE", "Punkte", BalanceKind::Quantities, Picture::Point, nullptr},
};

} // namespace

WEXPLOBJTOP::WEXPLOBJTOP(QWidget *owner, const QString &folder, const QString &drawing) : MYEXPLORER(owner, false)
{
    // The window deletes itself when closed, which is why SHOW guards against being destroyed
    // while a box waits.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Brelvane-Objekte"));
    // m_position starts at 10,10, so the first window opens there.
    move(m_position);
    resize(300, 500);
    // Only the tree of the explorer is used here; its list view stays hidden.
    listView()->hide();
    treeView()->setHeaderHidden(true);
    treeView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView()->setIconSize(QSize(16, 16));
    // Filled before the window is shown; any problems found wait in m_problems until SHOW.
    fillTree(folder, drawing);
}

void WEXPLOBJTOP::fillTree(const QString &folder, const QString &drawing)
{
    QTreeWidget *tree = treeView();
    tree->clear();
    QTreeWidgetItem *root = boldItem(QStringLiteral("BRNTROOT"), QStringLiteral("Brelvane-Objekte"), picture(Picture::Root));
    tree->addTopLevelItem(root);
    for (const KindOfObjects &kind : kKinds) {
        // folder must end with its separator. Example: folder "C:/data/" and drawing "PLAN1" give
        // "C:/data/FL_PLAN1.DBF", then spelled as on the disk.
        const QString file = platform::resolvePath(folder + QLatin1String(kind.prefix) + drawing + QStringLiteral(".DBF"));
        // A table that does not exist is skipped without a message; only one that exists but will
        // not open is reported.
        if (!QFileInfo(file).isFile())
            continue;
        maker::MYSERVER table(file, true, true, QStringLiteral("DBFCDX"));
        if (!table.USED()) {
            // Only the first lock reason is kept; later ones still get a box through m_problems.
            if (table.STATUSKIND() == maker::ServerError::Locked && m_lockedOut.isEmpty())
                m_lockedOut = table.STATUS();
            // The tree goes on with the other kinds, but the planner must know what is missing.
            m_problems << QStringLiteral("Ich kann die Tabelle ") + QFileInfo(file).fileName()
                              + QStringLiteral(" nicht öffnen, ihre Objekte fehlen in der Liste!\r\n")
                              + table.failureReport();
            continue;
        }
        table.TURBOEIN();
        // Read in record order rather than code order, so the tree follows the table's records.
        const BalanceList balance = readBalanceList(table, kind.kind, ListOrder::Records);
        // A lock met while reading counts only when no earlier table has already set a reason.
        if (m_lockedOut.isEmpty())
            m_lockedOut = balance.lockedOut;
        // Closed before the items are built, because they take their texts from the copied list.
        table.CLOSE();
        // A kind whose table has no records gets no node at all.
        if (balance.items.isEmpty())
            continue;
        const QIcon icon = picture(kind.picture);
        QTreeWidgetItem *kindItem = boldItem(QLatin1String(kind.name), QString::fromUtf8(kind.text), icon);
        root->addChild(kindItem);
        QList<QTreeWidgetItem *> objects;
        for (const BalanceItem &object : balance.items) {
            // Records without a code are left out of the tree.
            if (object.code.isEmpty())
                continue;
            QString text = object.code + QLatin1Char(' ') + object.designation;
            if (kind.unit)
                text += QStringLiteral(" (") + object.value.text() + QString::fromUtf8(kind.unit) + QLatin1Char(')');
            auto *item = new QTreeWidgetItem({text});
            item->setIcon(0, icon);
            item->setData(0, Qt::UserRole + 1, object.code + object.handle);
            item->setData(0, kHandleRole, object.handle);
            objects.append(item);
        }
        // All object items are added to their kind node in a single call.
        kindItem->addChildren(objects);
    }
    root->setExpanded(true);
}

void WEXPLOBJTOP::SHOW()
{
    move(m_position);
    show();
    raise();
    // The boxes wait for the planner while automation requests are answered, which may replace
    // this window; by now its creator knows it, so that they reach it.
    const QPointer<WEXPLOBJTOP> alive(this);
    // std::exchange empties the list, so each problem is shown only once; a later SHOW shows no
    // boxes.
    for (const QString &text : std::exchange(m_problems, {})) {
        platform::showMessageBox(QStringLiteral("Brelvane-Objekte"), text, platform::MessageIcon::Warning, this);
        // The window was destroyed while the box waited: stop without touching any member.
        if (!alive)
            return;
    }
}

void WEXPLOBJTOP::HIDE()
{
    // Stores where the window was, so the next SHOW puts it back there.
    m_position = pos();
    hide();
}

void WEXPLOBJTOP::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    if (!current)
        return;
    // Root and kind items hold no handle and are ignored; an object item zooms at once.
    const QString handle = current->data(0, kHandleRole).toString();
    if (!handle.isEmpty())
        zoomToObject(handle);
}

} // namespace balance::ui
