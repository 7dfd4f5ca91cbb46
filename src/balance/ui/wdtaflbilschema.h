#pragma once

#include "balance/balanceschemas.h"
#include "platform/reports/report.h"
#include "ui/mydatawindow.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace balance::ui {

class WDTAFLBIL;

// The printed schema balance: the template "FlBilSch.rpt" from the work directory, reading
// the rows under the alias "FLPR" (field F: a tab for each level below the sum, then the
// item text). The rows are handed over in memory, so two users printing at once do not
// share a work table. It prints under the area balance's texts (balancePrintTexts).
platform::reports::Report schemaReport(const QString &workDirectory, const QList<SchemaRow> &rows);

// The page "Schematische Darstellung Flächen" of the balance window: the drawing's areas
// placed under the groups of the schema chosen in the box, each group with the total below
// it; the count of areas and of those the schema does not cover; a selected area zooms
// AutoCAD to it when the window is on top with AutoZoom; "Drucken..." prints the tree. The
// window's workbook takes its rows into the fourth sheet. A schema another program's lock keeps
// from being read is never summed as if it were empty: at the opening the page names the lock
// (lockedOut), and a schema chosen later asks "Wiederholen" or "Abbrechen", which keeps the
// schema shown before.
class WDTAFLBILSCHEMA : public ::ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    explicit WDTAFLBILSCHEMA(WDTAFLBIL *owner);

    // The area balance the page is built from (the area page's list); builds the tree.
    void setAreas(const BalanceList &areas);
    // Another program's lock kept the schemas or the first schema's nodes from being read:
    // the German reason, naming the table; empty when they were read whole.
    const QString &lockedOut() const { return m_lockedOut; }

    void LISTBOXSELECT(int index);
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current);
    void PBDRUCKEN();

    // The rows of the last build, as tree, print and workbook show them.
    const QList<SchemaRow> &rows() const { return m_rows; }
    QComboBox *schemaBox() const { return m_schemaBox; }
    QTreeWidget *tree() const { return m_tree; }
    QLabel *infoText() const { return m_info; }

private:
    void buildForm();
    void buildTree(const QList<SchemaNode> &nodes);

    WDTAFLBIL *m_owner;
    BalanceSchemas m_schemas;
    BalanceList m_areas;
    QString m_lockedOut;
    int m_shownSchema = 0;
    QList<SchemaRow> m_rows;
    QComboBox *m_schemaBox = nullptr;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_info = nullptr;
};

} // namespace balance::ui
