#pragma once

#include <QMainWindow>
#include <QPoint>

class QLabel;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace maker {

class MYLISTVIEW;

// The maker's explorer window: a tree pane and a list pane side by side, divided by a
// splitter, each optionally under a label. The panes' events go to the virtual methods of
// the same names, which a subclass overrides; the base ones do nothing. An event that
// happens off every entry hands over nullptr.
class MYEXPLORER : public QMainWindow
{
    Q_OBJECT

public:
    // The panes may be given (subclasses of the tree and of MYLISTVIEW); missing ones are
    // made plain. The window takes ownership of them.
    MYEXPLORER(QWidget *owner, bool paneLabels, QTreeWidget *tree = nullptr, MYLISTVIEW *list = nullptr);

    QTreeWidget *treeView() const { return m_tree; }
    MYLISTVIEW *listView() const { return m_list; }
    // The label above pane 1 (tree) or 2 (list); nullptr without pane labels.
    QLabel *paneLabel(int pane) const;

    // Width of pane 1 (tree) or 2 (list); the splitter gives the rest to the other pane.
    int PANEWIDTH(int pane) const;
    void SETPANEWIDTH(int pane, int width);
    bool CENTER();

protected:
    virtual void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    virtual void TREEVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item, Qt::MouseButton button);
    virtual void TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item);
    virtual void LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item, Qt::MouseButton button);
    virtual void LISTVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item);
    virtual void LISTVIEWCOLUMNCLICK(const QString &column);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *pane(QWidget *view, QLabel *&labelWidget);

    QTreeWidget *m_tree;
    MYLISTVIEW *m_list;
    QSplitter *m_splitter;
    QLabel *m_treeLabel = nullptr;
    QLabel *m_listLabel = nullptr;
};

} // namespace maker
