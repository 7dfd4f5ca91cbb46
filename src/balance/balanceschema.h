#pragma once

#include "balance/balancelist.h"
#include "platform/decimal.h"

#include <QList>
#include <QString>

namespace maker {
class MYSERVER;
}

namespace balance {

// One node of a balance schema: the sum node (parent "ROOT"), a group or an area type.
struct SchemaNode
{
    QString name;           // trimmed, as typed
    bool isArea = false;    // ART 1
    QString code;           // trimmed CODE_NR of an area; empty on groups and the sum node
    QString parentName;     // trimmed, upper case; "ROOT" on the sum node
    quint32 record = 0;     // in the node table
};

// The key prefix of a schema in every order of the node table: the number as three
// characters, right-aligned.
QString schemaKey(int schemaNumber);

// The nodes of schema `schemaNumber` from the node table (dbFlBilDef), sum node first, the
// others in record order. The table is left in the order "EBENE".
QList<SchemaNode> readSchemaNodes(maker::MYSERVER &nodeTable, int schemaNumber);

// One line of the schema balance: a measured area (leaf), a group or the sum.
struct SchemaEntry
{
    QString name;           // leaf: its designation; group and sum: the upper-cased name
    QString code;           // leaf: its trimmed code; empty otherwise
    bool isLeaf = false;
    QString parent;         // upper-cased name of the group above; "ROOT" for the sum
    Decimal value;          // leaf: its area; group and sum: the total below
    QString handle;         // leaf: its AutoCAD handle
};

struct SchemaBalance
{
    // The leaves in the order of the list, then the groups in the order they are first
    // needed, then the sum; empty when no area is covered.
    QList<SchemaEntry> entries;
    int areaCount = 0;      // records of the area balance
    int missingCount = 0;   // records the schema does not cover
};

// Places each area of `areas` under the group that holds the area type of its code (the
// trimmed codes equal, ignoring case) and totals every group and the sum with the decimals
// of `decimals`. An area type covers its areas only when the chain of its parents runs
// through groups up to the sum node; a parent that is missing, an area type, or part of a
// circle leaves its areas not covered.
SchemaBalance buildSchemaBalance(const QList<SchemaNode> &nodes, const BalanceList &areas, int decimals);

// "37 Flächen vorhanden", with ", 2 Flächen nicht im Schema enthalten!" when some are missing.
QString schemaInfoText(const SchemaBalance &balance);

// "WOHNEN    (12500.5 m²)": the trimmed name, four blanks, the value in brackets.
QString schemaItemText(const SchemaEntry &entry);

// The balance as an outline, depth first from the sum (level 1); the children of a group
// follow it in the reverse order of their entries. The tree, the print and the workbook
// show these rows.
struct SchemaRow
{
    QString text;           // the item text
    QString handle;         // of a leaf; empty for groups and the sum
    int level = 1;
    bool isLeaf = false;
};
QList<SchemaRow> schemaRows(const SchemaBalance &balance);

} // namespace balance
