#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace maker {
class MYSERVER;
}

namespace catalog {

// One item of the catalogue tree: its name (the trimmed code in upper case; "BRNTROOT" for
// the root), its text, its image (from 1), bold or not, and its parent (an index into the
// item list; -1 for an item at the tree's top level).
struct TreeItem
{
    QString name;
    QString text;
    int image = 0;
    bool bold = false;
    int parent = -1;
};

inline constexpr char16_t kRootName[] = u"BRNTROOT";

// Builds the catalogue tree from the records in code order. The root "Festsetzungen" comes
// first. A group hangs under the root; a subgroup under the last group; an entry of up to
// five characters under the last subgroup since the last group, else under that group, else
// under the root; a code of six or more characters under the item whose name is its longest
// beginning already in the tree, or at the top level beside the root when there is none.
class CatalogTreeBuilder
{
public:
    CatalogTreeBuilder();
    // Adds the record with this code and designation; an empty code adds nothing.
    void add(const QString &code, const QString &typus);
    const QList<TreeItem> &items() const { return m_items; }
    // The index of the item of that name, -1 when there is none (the first added wins).
    int find(const QString &name) const { return m_byName.value(name, -1); }

private:
    int placeShort(int level);
    int placeLong(const QString &name) const;

    QList<TreeItem> m_items;
    QHash<QString, int> m_byName;
    // The last subgroup and the last group read (names), as the tree is built in code order.
    QString m_lastSubgroup;
    QString m_lastGroup;
};

// The tree of a whole table, read from its first record to its end in its present order;
// `progress` (when given) hears each record's number (from 1) and the record count.
QList<TreeItem> buildCatalogTree(maker::MYSERVER &table, const std::function<void(int, int)> &progress = {});

} // namespace catalog
