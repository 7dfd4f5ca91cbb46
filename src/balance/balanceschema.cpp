#include "balance/balanceschema.h"

#include "maker/myserver.h"

#include <QHash>

namespace balance {

namespace {

const QString Root = QStringLiteral("ROOT");

QString nodeKey(const QString &name)
{
    return name.trimmed().toUpper();
}

// The nodes by their identity (the trimmed, upper-cased name); the first of equal names
// wins, as a seek would find it.
QHash<QString, int> nodesByName(const QList<SchemaNode> &nodes)
{
    QHash<QString, int> byName;
    for (int i = int(nodes.size()) - 1; i >= 0; --i)
        byName[nodeKey(nodes[i].name)] = i;
    return byName;
}

} // namespace

QString schemaKey(int schemaNumber)
{
    return QStringLiteral("%1").arg(schemaNumber, 3);
}

QList<SchemaNode> readSchemaNodes(maker::MYSERVER &nodeTable, int schemaNumber)
{
    QList<SchemaNode> nodes;
    if (!nodeTable.SETORDER(QStringLiteral("EBENE")) || !nodeTable.SEEK(schemaKey(schemaNumber)))
        return nodes;
    while (!nodeTable.ISEOF() && nodeTable.FIELDGET(QStringLiteral("BIL_NR")).toInt() == schemaNumber) {
        SchemaNode node;
        node.name = nodeTable.FIELDGET(QStringLiteral("NAME")).toString().trimmed();
        node.isArea = nodeTable.FIELDGET(QStringLiteral("ART")).toInt() == 1;
        node.code = nodeTable.FIELDGET(QStringLiteral("CODE_NR")).toString().trimmed();
        node.parentName = nodeKey(nodeTable.FIELDGET(QStringLiteral("PARENTNAME")).toString());
        node.record = nodeTable.RECNO();
        nodes.append(node);
        if (!nodeTable.SKIP())
            break;
    }
    return nodes;
}

SchemaBalance buildSchemaBalance(const QList<SchemaNode> &nodes, const BalanceList &areas, int decimals)
{
    SchemaBalance result;
    result.areaCount = int(areas.items.size());

    const QHash<QString, int> byName = nodesByName(nodes);
    int sumNode = -1;
    for (int i = 0; i < nodes.size() && sumNode < 0; ++i) {
        if (!nodes[i].isArea && nodes[i].parentName == Root)
            sumNode = i;
    }

    // An area type covers its areas when its parents are groups all the way up to the sum
    // node; a chain longer than the schema has nodes is a circle.
    auto chainReachesSum = [&](const SchemaNode &area) {
        QString parent = area.parentName;
        for (qsizetype step = 0; step <= nodes.size(); ++step) {
            const auto it = byName.constFind(parent);
            if (it == byName.cend() || nodes[*it].isArea)
                return false;
            if (*it == sumNode)
                return true;
            if (nodes[*it].parentName == Root)
                return false;
            parent = nodes[*it].parentName;
        }
        return false;
    };
    QHash<QString, int> areaByCode;
    for (int i = 0; i < nodes.size(); ++i) {
        const QString code = nodes[i].code.toUpper();
        if (sumNode >= 0 && nodes[i].isArea && !code.isEmpty() && !areaByCode.contains(code) &&
            chainReachesSum(nodes[i]))
            areaByCode.insert(code, i);
    }

    for (const BalanceItem &item : areas.items) {
        const auto it = areaByCode.constFind(item.code.trimmed().toUpper());
        if (it == areaByCode.cend()) {
            ++result.missingCount;
            continue;
        }
        result.entries.append({item.designation, item.code.trimmed(), true, nodes[*it].parentName,
                               item.value, item.handle});
    }
    if (result.entries.isEmpty())
        return result;

    // The groups in the order they are first needed: the entries are walked from the first,
    // the list growing meanwhile, and each parent not yet listed is appended, so a group's
    // own group follows only when the walk reaches the group's entry.
    const QString sumName = nodeKey(nodes[sumNode].name);
    const Decimal zero{0, decimals};
    QHash<QString, qsizetype> groupEntry;
    for (qsizetype i = 0; i < result.entries.size(); ++i) {
        const QString parent = result.entries[i].parent;
        if (parent == sumName || groupEntry.contains(parent))
            continue;
        const QString above = nodes[byName.value(parent)].parentName;
        result.entries.append({parent, {}, false, above, zero, {}});
        groupEntry.insert(parent, result.entries.size() - 1);
    }

    // Each leaf counts once in every group above it and once in the sum.
    Decimal total = zero;
    const qsizetype leaves = result.entries.size() - groupEntry.size();
    for (qsizetype i = 0; i < leaves; ++i) {
        const Decimal value = result.entries[i].value;
        total += value;
        for (QString parent = result.entries[i].parent; parent != sumName;) {
            SchemaEntry &group = result.entries[groupEntry.value(parent)];
            group.value += value;
            parent = group.parent;
        }
    }
    result.entries.append({sumName, {}, false, Root, total, {}});
    return result;
}

QString schemaInfoText(const SchemaBalance &balance)
{
    QString text = QString::number(balance.areaCount) + QStringLiteral(" Flächen vorhanden");
    if (balance.missingCount > 0)
        text += QStringLiteral(", ") + QString::number(balance.missingCount) +
                QStringLiteral(" Flächen nicht im Schema enthalten!");
    return text;
}

QString schemaItemText(const SchemaEntry &entry)
{
    return entry.name.trimmed() + QStringLiteral("    (") + entry.value.text() + QStringLiteral(" m²)");
}

QList<SchemaRow> schemaRows(const SchemaBalance &balance)
{
    QList<SchemaRow> rows;
    if (balance.entries.isEmpty())
        return rows;
    // Children of each group in entry order; only groups and the sum can be parents, so a
    // leaf named like a group gets none.
    QHash<QString, QList<qsizetype>> children;
    for (qsizetype i = 0; i + 1 < balance.entries.size(); ++i)
        children[balance.entries[i].parent].append(i);

    struct Pending
    {
        qsizetype entry;
        int level;
    };
    QList<Pending> stack{{balance.entries.size() - 1, 1}};
    while (!stack.isEmpty()) {
        const Pending next = stack.takeLast();
        const SchemaEntry &entry = balance.entries[next.entry];
        rows.append({schemaItemText(entry), entry.handle, next.level, entry.isLeaf});
        if (entry.isLeaf)
            continue;
        // Pushed first to last, so they come out last to first.
        for (qsizetype child : children.value(entry.name))
            stack.append({child, next.level + 1});
    }
    return rows;
}

} // namespace balance
