/*
 * Builds the catalogue tree as a flat list whose parents are indexes into the same list, so an
 * item can only hang under one added before it. The constructor puts the root at index 0. add()
 * places each code either by the last group and subgroup seen (codes under six characters) or by
 * its longest beginning already in the tree. buildCatalogTree feeds a table's records from the top
 * in its present order, so that order decides the placement.
 */
#include "catalog/catalogtree.h"

#include "catalog/catalogrecord.h"
#include "maker/myserver.h"

namespace catalog {

CatalogTreeBuilder::CatalogTreeBuilder()
{
    TreeItem root;
    root.name = QString::fromUtf16(kRootName);
    root.text = QStringLiteral("Festsetzungen");
    root.image = kRootImage;
    root.bold = true;
    m_items.append(root);
    m_byName.insert(root.name, 0);
}

void CatalogTreeBuilder::add(const QString &code, const QString &typus)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return;
    TreeItem item;
    item.name = trimmed.toUpper();
    item.text = trimmed + u' ' + typus.trimmed();
    item.image = treeImage(trimmed);

    // Length is judged without blanks, so "12 345" counts as five characters and is placed as a
    // short code.
    QString bare = trimmed;
    bare.remove(u' ');
    const int level = int(codeLevel(trimmed));
    if (bare.size() >= 6) {
        item.parent = placeLong(item.name);
    } else {
        item.parent = placeShort(level);
        // Only groups and subgroups move the remembered parents; a new group clears the subgroup,
        // so later entries cannot fall under the previous group's subgroup.
        if (level == int(CodeLevel::Group)) {
            m_lastGroup = item.name;
            m_lastSubgroup.clear();
        } else if (level == int(CodeLevel::Subgroup)) {
            m_lastSubgroup = item.name;
        }
    }
    // A duplicate name still adds an item, but find keeps pointing at the first.
    if (!m_byName.contains(item.name))
        m_byName.insert(item.name, int(m_items.size()));
    m_items.append(item);
}

int CatalogTreeBuilder::placeShort(int level)
{
    // Slots above the item's own level, nearest first: subgroup, group, root.
    const QString parents[] = {m_lastSubgroup, m_lastGroup, QString::fromUtf16(kRootName)};
    // Starting at the item's own level skips slots at or below it: a group (2) looks only at the
    // root, a subgroup (1) at the last group then the root, an entry (0) at all three.
    for (int slot = level; slot < 3; ++slot) {
        const int index = parents[slot].isEmpty() ? -1 : find(parents[slot]);
        if (index >= 0)
            return index;
    }
    return 0;
}

int CatalogTreeBuilder::placeLong(const QString &name) const
{
    // Tries beginnings from one shorter than the name down to one character: "123456" tries
    // "12345", "1234" … "1".
    for (qsizetype length = name.size() - 1; length > 0; --length) {
        const int index = find(name.left(length));
        if (index >= 0)
            return index;
    }
    return -1;
}

QList<TreeItem> buildCatalogTree(maker::MYSERVER &table, const std::function<void(int, int)> &progress)
{
    CatalogTreeBuilder builder;
    if (!table.USED())
        return builder.items();
    const int count = int(table.RECCOUNT());
    int counter = 0;
    table.GOTOP();
    while (!table.ISEOF()) {
        ++counter;
        if (progress)
            progress(counter, count);
        builder.add(table.FIELDGETTRIM(QStringLiteral("CODE_NR")), table.FIELDGETTRIM(QStringLiteral("TYPUS")));
        if (!table.SKIP(1))
            break;
    }
    return builder.items();
}

} // namespace catalog
