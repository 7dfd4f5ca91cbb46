/*
 * Reads and changes the balance schemas in two tables: the schema table (name and number) and the
 * node table (sum, groups and area types of each schema). Free helpers read the catalogue's area
 * types, check typed names and order a subtree for deletion. Each BalanceSchemas change runs
 * inside underWriteLocks of the tables it touches, re-reads the current nodes there, validates
 * against them, then appends or deletes. Failures go through fail/failOn into m_error. Reads and
 * changes also set m_lockedOut, so callers test readLockedOut() right after a read.
 */
#include "balance/balanceschemas.h"

#include "maker/catalogtables.h"
#include "maker/collationtext.h"
#include "maker/dbautoinc.h"

#include <QSet>

#include <algorithm>

namespace balance {

namespace {

// Parent name of the sum node; checkGroupName refuses it as a name, so no group can pose as the
// top.
const QString Root = QStringLiteral("ROOT");

// The form names are compared in: trimmed and upper-cased, so " wohnen" and "WOHNEN" are the same
// node.
QString key(const QString &name)
{
    return name.trimmed().toUpper();
}

// Whether the schema has a group (or sum) node of that name.
bool isGroup(const QList<SchemaNode> &nodes, const QString &name)
{
    // Takes the first node whose name matches ignoring case and blanks; an unknown name or an area
    // node gives false, which is how the add methods refuse a parent.
    const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const SchemaNode &n) { return key(n.name) == key(name); });
    return node != nodes.end() && !node->isArea;
}

} // namespace

QList<AreaType> catalogueAreaTypes(maker::MYSERVER &catalogue, QString *lockedOut)
{
    QList<AreaType> types;
    // An empty table makes GOTOP false and the loop ends at once; otherwise it runs until SKIP
    // fails or EOF is reached.
    for (bool more = catalogue.GOTOP(); more && !catalogue.ISEOF(); more = catalogue.SKIP()) {
        if (catalogue.FIELDGET(QStringLiteral("FLAECHE")).toInt() != 1)
            continue;
        const QString code = catalogue.FIELDGET(QStringLiteral("CODE_NR")).toString().trimmed();
        // The offered text is code, blank, type: code "1100" and type "Wohngebiet" give "1100
        // Wohngebiet".
        types.append({code + u' ' + catalogue.FIELDGET(QStringLiteral("TYPUS")).toString().trimmed(), code});
    }
    // The status is read from the reading just done, before GOTOP moves the server back to the
    // top.
    if (lockedOut)
        *lockedOut = catalogue.STATUSKIND() == maker::ServerError::Locked ? catalogue.STATUS() : QString();
    catalogue.GOTOP();
    // Stable, so texts equal ignoring case keep their catalogue order.
    std::stable_sort(types.begin(), types.end(), [](const AreaType &a, const AreaType &b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });
    return types;
}

QList<AreaType> areaTypesNotIn(const QList<AreaType> &all, const QList<SchemaNode> &nodes)
{
    // Only area nodes mark a code as used; groups and the sum are skipped.
    QSet<QString> used;
    for (const SchemaNode &node : nodes) {
        if (node.isArea)
            used.insert(key(node.code));
    }
    QList<AreaType> left;
    for (const AreaType &type : all) {
        if (!used.contains(key(type.code)))
            left.append(type);
    }
    return left;
}

QString checkSchemaName(const QString &typed, const QList<SchemaName> &schemas, QString *error)
{
    const QString name = typed.trimmed();
    // Cleared first, so an empty error after the call means the name may be used.
    error->clear();
    // The duplicate test compares upper-cased names, so "wohnen" is refused when a schema "Wohnen
    // " exists.
    if (name.isEmpty())
        *error = QStringLiteral("Bitte geben Sie einen Namen für das Flächenbilanzschema ein!");
    else if (std::any_of(schemas.begin(), schemas.end(),
                         [&](const SchemaName &s) { return key(s.name) == name.toUpper(); }))
        *error = QStringLiteral("Ein Flächenbilanzschema \"") + name + QStringLiteral("\" gibt es schon!");
    return name;
}

QString checkGroupName(const QString &typed, const QList<SchemaNode> &nodes, QString *error)
{
    const QString name = typed.trimmed();
    error->clear();
    // Compared upper-cased, so "root" in any case is refused.
    if (name.isEmpty())
        *error = QStringLiteral("Bitte geben Sie eine Bezeichnung ein!");
    else if (name.toUpper() == Root)
        *error = QStringLiteral("Die Bezeichnung \"") + name + QStringLiteral("\" ist nicht erlaubt!");
    else if (std::any_of(nodes.begin(), nodes.end(), [&](const SchemaNode &n) { return key(n.name) == name.toUpper(); }))
        *error = QStringLiteral("Die Bezeichnung \"") + name +
                 QStringLiteral("\" gibt es in diesem Flächenbilanzschema schon!");
    return name;
}

// Worked case: SUM, group A under SUM, group B under A, area x under A, area y under B. Asking for
// SUM collects groups SUM, A, B and areas x, y. It returns x, y, B, A, SUM.
QList<SchemaNode> subtreeOf(const QList<SchemaNode> &nodes, const QString &name)
{
    const QString top = key(name);
    const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const SchemaNode &n) { return key(n.name) == top; });
    if (node == nodes.end())
        return {};
    // An area node has no children, so it is the whole subtree.
    if (node->isArea)
        return {*node};
    QList<SchemaNode> areas;
    QList<SchemaNode> groups{*node};
    // A group name enters `seen` once, so parents that form a circle cannot keep the loop going.
    QSet<QString> seen{top};
    QList<QString> pending{top};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        for (const SchemaNode &child : nodes) {
            // parentName is stored trimmed and upper-cased, so it is compared directly with the
            // key form of the current group.
            if (child.parentName != current)
                continue;
            if (child.isArea) {
                areas.append(child);
            } else if (!seen.contains(key(child.name))) {
                seen.insert(key(child.name));
                groups.append(child);
                pending.append(key(child.name));
            }
        }
    }
    // Children were found after their group: backwards, every group comes before its own.
    std::reverse(groups.begin(), groups.end());
    return areas + groups;
}

namespace {

// The reason only when the table's last status is a lock; empty for any other failure.
QString lockedOutOf(const maker::MYSERVER &table)
{
    return table.STATUSKIND() == maker::ServerError::Locked ? table.STATUS() : QString();
}

} // namespace

BalanceSchemas::BalanceSchemas()
    : m_schemas(std::make_unique<maker::dbFlBil>())
    , m_nodes(std::make_unique<maker::dbFlBilDef>())
{
    if (!isOpen()) {
        // Reports the schema table when it is the one not open, otherwise the node table.
        const maker::MYSERVER &unopened = m_schemas->USED() ? static_cast<maker::MYSERVER &>(*m_nodes) : *m_schemas;
        m_error = QStringLiteral("Ich konnte die Flächenbilanzschemata nicht öffnen:\r\n") + unopened.STATUS();
        // Kept apart from m_lockedOut: lockedOut() prefers it, so a lock at opening is not hidden
        // by later, cleared calls.
        m_openingLockedOut = lockedOutOf(unopened);
    }
}

BalanceSchemas::~BalanceSchemas() = default;

bool BalanceSchemas::isOpen() const
{
    return m_schemas->USED() && m_nodes->USED();
}

// Always false, so callers can write `return fail(...)`; in appendSchema the false becomes 0.
bool BalanceSchemas::fail(const QString &text)
{
    m_error = text;
    return false;
}

bool BalanceSchemas::failOn(const maker::MYSERVER &table, const QString &intro)
{
    if (table.STATUSKIND() == maker::ServerError::Locked)
        m_lockedOut = table.STATUS();
    return fail(intro + table.STATUS());
}

// `ran` tells whether underWriteLocks called the change at all. If not, the locks were not
// obtained and the node table's status gives the reason. If it ran, the change's own result and
// error stand.
bool BalanceSchemas::changeNodes(const std::function<bool()> &change)
{
    // Cleared so a lock reason from an earlier call is not read as this change's.
    m_lockedOut.clear();
    bool ran = false;
    const bool done = m_nodes->underWriteLocks([&] {
        ran = true;
        return change();
    });
    if (!ran)
        return failOn(*m_nodes, QStringLiteral("Ich konnte das Flächenbilanzschema nicht ändern:\r\n"));
    return done;
}

QList<SchemaName> BalanceSchemas::schemas(int limit)
{
    QList<SchemaName> list;
    m_schemas->SETORDER(QStringLiteral("FlBilN"));
    // The default limit of -1 never equals a size, so every schema is read; a limit of 1 stops
    // after the first name in order FlBilN.
    for (bool more = m_schemas->GOTOP(); more && !m_schemas->ISEOF() && list.size() != limit;
         more = m_schemas->SKIP())
        list.append({m_schemas->FIELDGETTRIM(QStringLiteral("NAME")).trimmed(),
                     m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toInt()});
    // Set after the loop, so it describes this read and readLockedOut() can be tested next.
    m_lockedOut = lockedOutOf(*m_schemas);
    return list;
}

QList<SchemaNode> BalanceSchemas::nodes(int schema)
{
    QList<SchemaNode> list = readSchemaNodes(*m_nodes, schema);
    m_lockedOut = lockedOutOf(*m_nodes);
    return list;
}

// Without a sum only the schema table is locked. With one, changeNodes runs inside the schema
// lock, so both tables' locks are held before appendSchema writes anything.
int BalanceSchemas::createSchema(const QString &typed, const QString &sum)
{
    m_lockedOut.clear();
    int made = 0;
    bool ran = false;
    const auto append = [&] {
        ran = true;
        made = appendSchema(typed, sum);
        return made != 0;
    };
    // With its sum the new schema is written under both tables' locks, all taken first.
    const bool done = m_schemas->underWriteLocks(sum.trimmed().isEmpty() ? std::function<bool()>(append)
                                                                          : [&] { return changeNodes(append); });
    // The append never ran, so the schema table's locks were refused; its status gives the reason.
    if (!ran) {
        failOn(*m_schemas, QStringLiteral("Ich konnte das Flächenbilanzschema nicht speichern:\r\n"));
        return 0;
    }
    return done ? made : 0;
}

int BalanceSchemas::appendSchema(const QString &typed, const QString &sum)
{
    // Read under the lock, so the duplicate test sees names other programs may just have added.
    const QList<SchemaName> existing = schemas();
    if (readLockedOut())
        return fail(m_lockedOut);
    QString error;
    const QString name = checkSchemaName(typed, existing, &error);
    const QString sumName = sum.trimmed().isEmpty() ? QString() : checkGroupName(sum, {}, &error);
    if (!error.isEmpty())
        return fail(error);
    maker::dbAutoInc counter;
    // A number below 1 means the counter gave none; the counter's own status is reported.
    const qint64 number = counter.NEWID(QStringLiteral("BIL_NR"));
    if (number < 1)
        return failOn(counter, QStringLiteral("Ich konnte keine Nummer für das neue Flächenbilanzschema erhalten:\r\n"));
    // The keys of the node table hold the number in three characters.
    if (number > HighestNumber)
        return fail(QStringLiteral("Es können keine weiteren Flächenbilanzschemata angelegt werden:\r\n"
                                   "alle Nummern bis 999 sind vergeben."));
    // The schema's record is begun first, so that another program's file lock, which keeps its
    // append out, is met before anything is written; it is written last: its sum, written
    // between, is a node of a number no schema has, seen by nobody, and goes again when the
    // schema cannot be written after all.
    const QString notSaved = QStringLiteral("Ich konnte das Flächenbilanzschema nicht speichern:\r\n");
    if (!m_schemas->APPEND() || !m_schemas->FIELDPUT(QStringLiteral("NAME"), name) ||
        !m_schemas->FIELDPUT(QStringLiteral("BIL_NR"), double(number))) {
        failOn(*m_schemas, notSaved);
        m_schemas->REFRESH();   // drops the append, which UNLOCK would otherwise write
        m_schemas->UNLOCK();
        return 0;
    }
    // On failure appendNode has already set the error and released the node table; here only the
    // schema append is dropped.
    if (!sumName.isEmpty() && !appendNode(int(number), false, sumName, 1, {}, {}, Root)) {
        m_schemas->REFRESH();
        m_schemas->UNLOCK();
        return 0;
    }
    // Taken before the schema commit, so a failed commit can delete the sum node just written.
    const quint32 sumRecord = m_nodes->RECNO();
    if (!m_schemas->COMMIT()) {
        failOn(*m_schemas, notSaved);
        m_schemas->REFRESH();
        m_schemas->UNLOCK();
        if (!sumName.isEmpty()) {
            // Saved because deleteRecords may overwrite them with its own failure; the caller
            // should learn why the schema was not saved.
            const QString reason = m_error;
            const QString locked = m_lockedOut;
            deleteRecords(*m_nodes, {sumRecord}, name);
            m_error = reason;
            m_lockedOut = locked;
        }
        return 0;
    }
    m_schemas->UNLOCK();
    return int(number);
}

bool BalanceSchemas::deleteRecords(maker::MYSERVER &table, const QList<quint32> &records,
                                   const QString &schemaName, QList<QVariantList> *deleted)
{
    for (const quint32 record : records) {
        // First pass: every record is locked before any is changed, so a record held elsewhere
        // stops the delete with nothing written.
        if (!table.RLOCK(record)) {
            failOn(table, QStringLiteral("Ein Eintrag des Flächenbilanzschemas\r\n") + schemaName +
                              QStringLiteral("\r\nkonnte nicht gesperrt werden:\r\n"));
            table.UNLOCK();
            return false;
        }
    }
    QList<quint32> done;
    QList<QVariantList> held;
    for (const quint32 record : records) {
        QVariantList values;
        // A failed GOTO leaves ok false, and the record is reported as not deleted.
        bool ok = table.GOTO(record);
        for (int field = 1; ok && field <= table.FCOUNT(); ++field)
            values.append(table.FIELDGET(field));
        // Blanked, the record no longer belongs to its schema in any order.
        for (const maker::StructureRow &field : table.DBSTRUCT()) {
            if (ok)
                ok = table.FIELDPUT(field.name, field.type == QStringLiteral("N") ? QVariant(0.0) : QVariant(QString()));
        }
        // Only records fully deleted reach `done` and `held`, so the undo writes back exactly
        // those.
        if (!ok || !table.DELETERECORD() || !table.COMMIT()) {
            failOn(table, QStringLiteral("Ich konnte einen Eintrag des Flächenbilanzschemas\r\n") + schemaName +
                              QStringLiteral("\r\nnicht löschen:\r\n"));
            table.REFRESH();   // drops the blanked fields, which UNLOCK would otherwise write
            restoreRecords(table, done, held);
            table.UNLOCK();
            return false;
        }
        done.append(record);
        held.append(values);
    }
    table.UNLOCK();
    if (deleted)
        *deleted = held;
    return true;
}

void BalanceSchemas::restoreRecords(maker::MYSERVER &table, const QList<quint32> &records,
                                    const QList<QVariantList> &values)
{
    // The records are still ours and their table was written a moment ago: a change of
    // several records that stopped halfway is undone rather than left half made.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        // RECALL lifts the delete mark, then the fields are written back by position, in the order
        // they were read. A record that cannot be restored is refreshed and left as it is.
        bool ok = table.GOTO(records[i]) && table.RECALL();
        for (int field = 1; ok && field <= values[i].size(); ++field)
            ok = table.FIELDPUT(field, values[i][field - 1]);
        if (!ok || !table.COMMIT())
            table.REFRESH();
    }
}

// Every schema record carrying the number is collected and deleted, not only the first.
bool BalanceSchemas::deleteSchema(const SchemaName &schema)
{
    m_lockedOut.clear();
    bool ran = false;
    const bool done = m_schemas->underWriteLocks([&] {
        ran = true;
        return changeNodes([&] {
            QList<quint32> schemaRecords;
            m_schemas->SETORDER(QStringLiteral("FlBilN"));
            for (bool more = m_schemas->GOTOP(); more && !m_schemas->ISEOF(); more = m_schemas->SKIP()) {
                if (m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toInt() == schema.number)
                    schemaRecords.append(m_schemas->RECNO());
            }
            // Empty intro: the error is the lock reason alone.
            if (m_schemas->STATUSKIND() == maker::ServerError::Locked)
                return failOn(*m_schemas, {});
            // nodes() sets m_lockedOut, which is tested next.
            const QList<SchemaNode> all = nodes(schema.number);
            if (readLockedOut())
                return fail(m_lockedOut);
            // The schema's record is locked before any node goes; the nodes come back when its delete fails.
            for (const quint32 record : schemaRecords) {
                if (!m_schemas->RLOCK(record)) {
                    failOn(*m_schemas, {});
                    m_schemas->UNLOCK();
                    return false;
                }
            }
            // Every node was appended after its parent: backwards, a delete cut short leaves a tree.
            QList<quint32> nodeRecords;
            // readSchemaNodes gives the sum first, then record order; reversed, children go before
            // the groups above them.
            for (auto node = all.rbegin(); node != all.rend(); ++node)
                nodeRecords.append(node->record);
            QList<QVariantList> deletedNodes;
            if (!deleteRecords(*m_nodes, nodeRecords, schema.name, &deletedNodes)) {
                m_schemas->UNLOCK();
                return false;
            }
            if (!deleteRecords(*m_schemas, schemaRecords, schema.name)) {
                // deleteRecords released its locks, so the node records are locked again before
                // they are written back.
                for (const quint32 record : nodeRecords)
                    m_nodes->RLOCK(record);
                restoreRecords(*m_nodes, nodeRecords, deletedNodes);
                m_nodes->UNLOCK();
                return false;
            }
            return true;
        });
    });
    if (!ran)
        return failOn(*m_schemas, QStringLiteral("Ich konnte das Flächenbilanzschema nicht löschen:\r\n"));
    return done;
}

bool BalanceSchemas::appendNode(int schema, bool isArea, const QString &name, int level, const QString &code,
                                const QString &parentCode, const QString &parentName)
{
    // The level written is 1 for the sum and 2 for every other node, whatever its depth; the tree
    // is kept by PARENTNAME alone.
    const bool written = m_nodes->APPEND() && m_nodes->FIELDPUT(QStringLiteral("BIL_NR"), double(schema)) &&
                         m_nodes->FIELDPUT(QStringLiteral("ART"), isArea ? 1.0 : 0.0) &&
                         m_nodes->FIELDPUT(QStringLiteral("NAME"), name) &&
                         m_nodes->FIELDPUT(QStringLiteral("EBENE"), double(level)) &&
                         m_nodes->FIELDPUT(QStringLiteral("CODE_NR"), code) &&
                         m_nodes->FIELDPUT(QStringLiteral("PARENTCODE"), parentCode) &&
                         m_nodes->FIELDPUT(QStringLiteral("PARENTNAME"), maker::collationUpper(parentName.trimmed())) &&
                         m_nodes->COMMIT();
    if (!written) {
        failOn(*m_nodes, QStringLiteral("Ich konnte den Eintrag nicht speichern:\r\n"));
        m_nodes->REFRESH();   // drops the append, which UNLOCK would otherwise write
    }
    // Reached on both paths, releasing the append's lock whether or not the record was written.
    m_nodes->UNLOCK();
    return written;
}

bool BalanceSchemas::addSumNode(int schema, const QString &typed)
{
    return changeNodes([&] {
        const QList<SchemaNode> existing = nodes(schema);
        if (readLockedOut())
            return fail(m_lockedOut);
        // A sum can only be the first node of a schema.
        if (!existing.isEmpty())
            return fail(QStringLiteral("Das Flächenbilanzschema hat schon eine Summe!"));
        QString error;
        const QString name = checkGroupName(typed, existing, &error);
        if (!error.isEmpty())
            return fail(error);
        return appendNode(schema, false, name, 1, {}, {}, Root);
    });
}

bool BalanceSchemas::addGroup(int schema, const QString &parentName, const QString &typed)
{
    return changeNodes([&] {
        const QList<SchemaNode> existing = nodes(schema);
        if (readLockedOut())
            return fail(m_lockedOut);
        // The parent must be an existing group or the sum; an unknown name is refused with the
        // same message as an area.
        if (!isGroup(existing, parentName))
            return fail(QStringLiteral("Eine Fläche kann keine Untergruppe besitzen!"));
        QString error;
        const QString name = checkGroupName(typed, existing, &error);
        if (!error.isEmpty())
            return fail(error);
        return appendNode(schema, false, name, 2, {}, {}, parentName);
    });
}

bool BalanceSchemas::addArea(int schema, const QString &parentName, const AreaType &type, const QString &parentCode)
{
    return changeNodes([&] {
        const QList<SchemaNode> existing = nodes(schema);
        if (readLockedOut())
            return fail(m_lockedOut);
        if (!isGroup(existing, parentName))
            return fail(QStringLiteral("Sie müssen eine Gruppe markieren, um Flächen anzufügen!"));
        // Filtering the one type leaves nothing when an area node of that code already exists.
        if (areaTypesNotIn({type}, existing).isEmpty())
            return fail(QStringLiteral("Die Fläche ") + type.code +
                        QStringLiteral(" gibt es in diesem Flächenbilanzschema schon!"));
        return appendNode(schema, true, type.text, 2, type.code, parentCode, parentName);
    });
}

bool BalanceSchemas::deleteNode(int schema, const QString &schemaName, const QString &name)
{
    return changeNodes([&] {
        const QList<SchemaNode> all = nodes(schema);
        if (readLockedOut())
            return fail(m_lockedOut);
        QList<quint32> records;
        // An unknown name gives no records; deleteRecords then only unlocks and returns true, so
        // nothing is deleted and no error is set.
        for (const SchemaNode &node : subtreeOf(all, name))
            records.append(node.record);
        return deleteRecords(*m_nodes, records, schemaName);
    });
}

} // namespace balance
