/*
 * Builds the explorer window: a horizontal splitter holding the tree and the list, each wrapped
 * under a label when asked, and relays their activity to virtual handlers that do nothing in the
 * base. Selection changes and column clicks arrive as signals. Presses and double-clicks on either
 * viewport arrive through eventFilter, which looks up the item under the cursor. Pane 1 is the
 * tree and pane 2 is the list throughout.
 */
#include "maker/ui/myexplorer.h"

#include "maker/ui/mylistview.h"
#include "maker/ui/windowsupport.h"

#include <QEvent>
#include <algorithm>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace maker {

MYEXPLORER::MYEXPLORER(QWidget *owner, bool paneLabels, QTreeWidget *tree, MYLISTVIEW *list)
    : QMainWindow(owner),
      m_tree(tree ? tree : new QTreeWidget),
      m_list(list ? list : new MYLISTVIEW),
      m_splitter(new QSplitter(Qt::Horizontal, this))
{
    // Panes given by the caller are used as they are. Adding them to the splitter, directly or
    // inside a pane container, places them under this window.
    m_tree->setHeaderHidden(true);
    if (paneLabels) {
        m_splitter->addWidget(pane(m_tree, m_treeLabel));
        m_splitter->addWidget(pane(m_list, m_listLabel));
    } else {
        m_splitter->addWidget(m_tree);
        m_splitter->addWidget(m_list);
    }
    m_splitter->setChildrenCollapsible(false);
    setCentralWidget(m_splitter);

    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *previous) { TREEVIEWSELECTIONCHANGED(current, previous); });
    connect(m_list, &MYLISTVIEW::columnClicked, this, [this](const QString &column) { LISTVIEWCOLUMNCLICK(column); });
    m_tree->viewport()->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
}

// Stacks a label above the view. The label is handed back through labelWidget, which fills
// m_treeLabel or m_listLabel.
QWidget *MYEXPLORER::pane(QWidget *view, QLabel *&labelWidget)
{
    auto *container = new QWidget;
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    labelWidget = new QLabel(container);
    layout->addWidget(labelWidget);
    layout->addWidget(view);
    return container;
}

QLabel *MYEXPLORER::paneLabel(int pane) const
{
    return pane == 1 ? m_treeLabel : pane == 2 ? m_listLabel : nullptr;
}

int MYEXPLORER::PANEWIDTH(int pane) const
{
    const QList<int> sizes = m_splitter->sizes();
    // An out-of-range pane number answers 0.
    return pane >= 1 && pane <= sizes.size() ? sizes.at(pane - 1) : 0;
}

void MYEXPLORER::SETPANEWIDTH(int pane, int width)
{
    if (pane != 1 && pane != 2)
        return;
    // Before the window is shown the splitter has no real size yet: it gets the window's
    // width first, so that the shares keep when the window appears.
    if (!isVisible())
        m_splitter->resize(QMainWindow::width(), m_splitter->height());
    QList<int> sizes = m_splitter->sizes();
    // A hidden window divides its own width less the handle. At a width of 600 with a 5-pixel
    // handle, SETPANEWIDTH(1, 200) gives 200 and 395. A visible window divides its panes' current
    // sum, and a width above the total leaves 0 for the other pane.
    const int total = isVisible() ? sizes.value(0) + sizes.value(1)
                                  : std::max(QMainWindow::width() - m_splitter->handleWidth(), 0);
    const int own = std::max(width, 0);
    const int other = std::max(total - own, 0);
    sizes = pane == 1 ? QList<int>{own, other} : QList<int>{other, own};
    m_splitter->setSizes(sizes);
}

bool MYEXPLORER::CENTER()
{
    centerOnDesktop(*this);
    return true;
}

bool MYEXPLORER::eventFilter(QObject *watched, QEvent *event)
{
    const bool tree = watched == m_tree->viewport();
    const bool list = watched == m_list->viewport();
    if ((tree || list) && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        // itemAt answers nullptr off every entry, and that is what the handlers receive.
        QTreeWidgetItem *item = tree ? m_tree->itemAt(at) : m_list->itemAt(at);
        if (event->type() == QEvent::MouseButtonPress) {
            if (tree)
                TREEVIEWMOUSEBUTTONDOWN(item, mouse->button());
            else
                LISTVIEWMOUSEBUTTONDOWN(item, mouse->button());
        } else if (tree) {
            TREEVIEWMOUSEBUTTONDOUBLECLICK(item);
        } else {
            LISTVIEWMOUSEBUTTONDOUBLECLICK(item);
        }
    }
    // The handlers have already run here, and the event is passed on to the base filter.
    return QMainWindow::eventFilter(watched, event);
}

// Handlers that do nothing, for subclasses to override.
void MYEXPLORER::TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *, QTreeWidgetItem *) {}
void MYEXPLORER::TREEVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *, Qt::MouseButton) {}
void MYEXPLORER::TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *) {}
void MYEXPLORER::LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *, Qt::MouseButton) {}
void MYEXPLORER::LISTVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *) {}
void MYEXPLORER::LISTVIEWCOLUMNCLICK(const QString &) {}

} // namespace maker
