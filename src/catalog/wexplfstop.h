#pragma once

#include "maker/ui/myexplorer.h"

#include <QHash>
#include <QPointer>

class QAction;
class QMenu;

namespace maker {
class MYSERVER;
}

namespace catalog {

// Where a code stands in the designation explorer, by its digits only: characters 3 to 5 of
// the trimmed code "000" a group, else characters 4 and 5 "00" a subgroup, else an entry
// (also codes too short for these positions).
enum class ExplorerLevel { Entry = 0, Subgroup = 1, Group = 2 };
ExplorerLevel explorerLevel(const QString &code);

// The explorer's picture of a code (from 1): the number n in its first two characters gives
// n + 1 for 0 to 15, 17 above; text that is no number counts as 0.
int explorerImage(const QString &code);

// The designation explorer "Brelvane Morvellian Festsetzungen": a small window, always on
// top, showing the designation table as a tree of groups, subgroups and entries under
// "Festsetzungen"; a double click or "&Zeichnen" of its context menu draws the designation
// with its standard draw line (the table's own command is not used). The table belongs to
// the creator and stays open for drawing. No command of the program opens it.
class WEXPLFSTOP : public maker::MYEXPLORER
{
    Q_OBJECT
public:
    WEXPLFSTOP(QWidget *owner, maker::MYSERVER &designations);
    ~WEXPLFSTOP() override;

    void SHOW();
    bool VISIBLE() const { return m_visible; }
    Q_INVOKABLE void AUSBLENDEN();
    Q_INVOKABLE void ACADCMD();
    // Has no target in this program: the catalogue is opened from the shell's menu.
    Q_INVOKABLE void SHOWOBJEKTVERWALTUNG() {}

    QMenu *MNUEXPLFSTOP() const { return m_menu; }
    QAction *drawItem() const { return m_draw; }
    // The item of a name (a trimmed code, or BRNTROOT); nullptr when there is none.
    QTreeWidgetItem *item(const QString &name) const { return m_items.value(name); }
    // The item of the current selection or the last double click.
    QTreeWidgetItem *currentItem() const { return m_current; }

protected:
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current, QTreeWidgetItem *previous) override;
    void TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item) override;

private:
    void INITDATA();

    maker::MYSERVER &m_table;
    QHash<QString, QTreeWidgetItem *> m_items;
    QTreeWidgetItem *m_current = nullptr;
    bool m_visible = false;
    QMenu *m_menu;
    QAction *m_draw;
};

} // namespace catalog
