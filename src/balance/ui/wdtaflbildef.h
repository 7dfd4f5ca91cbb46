#pragma once

#include "balance/balanceschemas.h"
#include "ui/mydatawindow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace balance::ui {

// Asks for one line of text; empty when the user cancelled.
using AskText = std::function<QString(QWidget *owner, const QString &prompt)>;

// The schema editor ("Flächenbilanzen verwalten"): the schemas in a box, the tree of the
// current schema (groups and area types below the sum node, context menu "&Neue Gruppe" and
// "&Löschen"), the area types of the current profile's catalogue that the schema does not
// hold yet (a double click adds one under the selected group; a double click on an area in
// the tree takes it out again). Every change is written at once; the tree and the list are
// built again from the tables after each change, so they show what was really written.
// A change or a reading that another program's lock stops asks the planner "Wiederholen" or
// "Abbrechen"; Abbrechen leaves the tables and the window as they were, and a window that
// cannot read again what it wrote closes rather than show what is not on disk.
// The window deletes itself when it is closed.
class WDTAFLBILDEF : public ::ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    explicit WDTAFLBILDEF(QWidget *owner, AskText ask = {});
    ~WDTAFLBILDEF() override;

    // Opens the editor with the shell as owner unless a balance window is shown (then it
    // tells the user so): the schemas must not change under an open balance. While another
    // program's lock keeps the schemas from being read, the planner is told so and may try
    // again ("Wiederholen") or give up.
    static void EXTRASFLBIL(QWidget *shell, bool balanceShown);

    // The typed name is new: "&Neu..." enabled.
    void EDITCHANGE(const QString &text);
    Q_INVOKABLE void PBNEU();
    Q_INVOKABLE void PBLOESCHEN();
    Q_INVOKABLE void PBABBRUCH();
    Q_INVOKABLE void PBAPPEND();
    Q_INVOKABLE void NEUEGRUPPE();
    Q_INVOKABLE void DELETEELEM();
    void LISTBOXSELECT(int index);
    void TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item);

    QComboBox *schemaBox() const { return m_schemaBox; }
    QTreeWidget *tree() const { return m_tree; }
    QListWidget *areaList() const { return m_areaList; }
    QPushButton *newButton() const { return m_newButton; }
    QMenu *contextMenu() const { return m_menu; }
    // The tree item of a node, found by its name ignoring case; nullptr when none.
    QTreeWidgetItem *findNode(const QString &name) const;

private:
    // What the window shows, read whole from the tables.
    struct Shown
    {
        QList<SchemaName> schemas;
        int current = 0;   // the schema shown; 0 when there is none
        QList<SchemaNode> nodes;
    };
    enum class Step { Done, Failed, Cancelled };

    void buildForm();
    // Runs a step on the tables until it is done, fails for another reason than a lock (the
    // planner is told why) or the planner gives up on another program's lock.
    Step runStep(const std::function<bool()> &step);
    // Reads the schemas and the nodes of `current` (or of the first schema); false when another
    // program's lock cut the reading short.
    bool read(int current, Shown &shown);
    // Reads and shows the tables again after a change; a schema without nodes is asked for its
    // sum node when `askSum`. When the planner gives up reading, the window closes: what it
    // shows is no longer what is on disk.
    void refresh(int current, bool askSum);
    void showTables(const Shown &shown);
    // Asks for the sum node of the shown schema when it has none and writes it.
    void askSumNode(const Shown &shown);
    void selectNode(const QString &name);
    SchemaName currentSchema() const;
    QString selectedNodeName() const;
    bool selectedIsGroup() const;
    void warn(const QString &text);

    AskText m_ask;
    BalanceSchemas m_schemas;
    QString m_lockedOut;   // why another program's lock kept the opening from the tables
    QList<AreaType> m_areaTypes;   // of the catalogue, read at the opening
    QList<SchemaName> m_shownSchemas;
    int m_shownSchema = 0;
    QComboBox *m_schemaBox = nullptr;
    QTreeWidget *m_tree = nullptr;
    QListWidget *m_areaList = nullptr;
    QPushButton *m_newButton = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_newGroup = nullptr;
    // The values of the sum and group nodes made in this window since their schema was
    // chosen ("0" and "GRUP"), by upper-cased name. The tree is read from the table again
    // after every change, and a node read from the table has its trimmed CODE_NR as value.
    QHash<QString, QString> m_madeHere;
    int m_madeHereSchema = 0;
};

} // namespace balance::ui
