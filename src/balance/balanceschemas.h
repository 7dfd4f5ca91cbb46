#pragma once

#include "balance/balanceschema.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace maker {
class dbAutoInc;
class dbFlBil;
class dbFlBilDef;
class MYSERVER;
} // namespace maker

namespace balance {

struct SchemaName
{
    QString name;   // trimmed
    int number = 0;
};

// An area type of the catalogue as the schema editor offers it: "1100 Wohngebiet", 1100.
struct AreaType
{
    QString text;
    QString code;
};

// The area types of a catalogue: every record with FLAECHE 1, sorted by text. The server is
// left on its first record. When another program's lock cut the reading short, `lockedOut`
// (if given) gets the German reason and the list is no answer.
QList<AreaType> catalogueAreaTypes(maker::MYSERVER &catalogue, QString *lockedOut = nullptr);
// The area types not yet in the schema: an entry leaves only for an area node of its code
// (the trimmed codes equal, ignoring case).
QList<AreaType> areaTypesNotIn(const QList<AreaType> &all, const QList<SchemaNode> &nodes);

// A schema name as typed: trimmed; empty `error` when it may be used, else why not.
QString checkSchemaName(const QString &typed, const QList<SchemaName> &schemas, QString *error);
// A group (or sum) name as typed: trimmed, not empty, not "ROOT", and no node of the schema
// named alike (ignoring case): a node is found by its name, and a group named like its
// ancestor would make the tree a circle.
QString checkGroupName(const QString &typed, const QList<SchemaNode> &nodes, QString *error);

// The names of `name`'s node and of all nodes below it in the order they are to be deleted:
// areas first, then every group before the group it belongs to, so a delete cut short leaves
// a whole tree. Safe against circles.
QList<SchemaNode> subtreeOf(const QList<SchemaNode> &nodes, const QString &name);

// The schema tables as the editor changes them. Every change is written at once and is one
// step: it reads and writes under the append locks and the index write locks of the tables it
// changes (MYSERVER::underWriteLocks) and locks every record it deletes before it writes, so
// another program's lock stops it before anything is written (a schema is never left without
// the nodes it had, a node never made twice, nothing appended and deleted again).
// Failures answer false with `error()` in German; lockedOut() then tells a lock from other
// failures.
class BalanceSchemas
{
public:
    static constexpr int HighestNumber = 999;

    BalanceSchemas();
    ~BalanceSchemas();

    bool isOpen() const;
    const QString &error() const { return m_error; }
    // Another program's lock kept the opening, the last reading (schemas(), nodes()) or the last
    // change from the tables: the German reason, naming the table; empty when they were read
    // whole or the change failed for another reason. What was read then is no answer: an empty
    // schema may well have nodes.
    const QString &lockedOut() const { return m_openingLockedOut.isEmpty() ? m_lockedOut : m_openingLockedOut; }

    // All schemas, by name.
    QList<SchemaName> schemas(int limit = -1);
    QList<SchemaNode> nodes(int schema);

    // A new schema with the next number of the counter "BIL_NR", with its sum node named `sum`
    // unless that is empty; 0 when refused. Schema and sum are written together or not at all.
    int createSchema(const QString &typed, const QString &sum = {});
    bool deleteSchema(const SchemaName &schema);

    // The sum node of a schema without nodes, a group under a sum or group node, an area
    // type under one; the area's PARENTCODE is the value its parent node has in the editor.
    // PARENTNAME is the parent's name upper-cased as the table's UPPER does.
    bool addSumNode(int schema, const QString &typed);
    bool addGroup(int schema, const QString &parentName, const QString &typed);
    bool addArea(int schema, const QString &parentName, const AreaType &type, const QString &parentCode);
    // Deletes the node and everything below it.
    bool deleteNode(int schema, const QString &schemaName, const QString &name);

private:
    int appendSchema(const QString &typed, const QString &sum);
    bool appendNode(int schema, bool isArea, const QString &name, int level, const QString &code,
                    const QString &parentCode, const QString &parentName);
    // Runs a change of the node table under its append and index write locks (underWriteLocks).
    bool changeNodes(const std::function<bool()> &change);
    // Locks the records first and then deletes them in the order given; a delete stopped on
    // the way writes the ones deleted back. `deleted` gets what they held, for a later undo.
    bool deleteRecords(maker::MYSERVER &table, const QList<quint32> &records, const QString &schemaName,
                       QList<QVariantList> *deleted = nullptr);
    void restoreRecords(maker::MYSERVER &table, const QList<quint32> &records, const QList<QVariantList> &values);
    // The read just made was cut short by a lock: fails with its reason.
    bool readLockedOut() const { return !m_lockedOut.isEmpty(); }
    bool fail(const QString &text);
    // The last operation of `table` failed: `intro` and its reason; a lock is kept in lockedOut().
    bool failOn(const maker::MYSERVER &table, const QString &intro);

    std::unique_ptr<maker::dbFlBil> m_schemas;
    std::unique_ptr<maker::dbFlBilDef> m_nodes;
    QString m_error;
    QString m_lockedOut;
    QString m_openingLockedOut;   // tables another program's lock kept closed stay so
};

} // namespace balance
