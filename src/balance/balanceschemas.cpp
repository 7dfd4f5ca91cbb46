#include "balance/balanceschemas.h"

#include "maker/catalogtables.h"
#include "maker/collationtext.h"
#include "maker/dbautoinc.h"

#include <QSet>
#include <QThread>

#include <algorithm>

namespace balance {

namespace {

const QString Root = QStringLiteral("ROOT");

QString key(const QString &name)
{
    return name.trimmed().toUpper();
}

// Whether the schema has a group (or sum) node of that name.
bool isGroup(const QList<SchemaNode> &nodes, const QString &name)
{
    const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const SchemaNode &n) { return key(n.name) == key(name); });
    return node != nodes.end() && !node->isArea;
}

} // namespace

QList<AreaType> catalogueAreaTypes(maker::MYSERVER &catalogue)
{
    QList<AreaType> types;
    for (bool more = catalogue.GOTOP(); more && !catalogue.ISEOF(); more = catalogue.SKIP()) {
        if (catalogue.FIELDGET(QStringLiteral("FLAECHE")).toInt() != 1)
            continue;
        const QString code = catalogue.FIELDGET(QStringLiteral("CODE_NR")).toString().trimmed();
        types.append({code + u' ' + catalogue.FIELDGET(QStringLiteral("TYPUS")).toString().trimmed(), code});
    }
    catalogue.GOTOP();
    std::stable_sort(types.begin(), types.end(), [](const AreaType &a, const AreaType &b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });
    return types;
}

QList<AreaType> areaTypesNotIn(const QList<AreaType> &all, const QList<SchemaNode> &nodes)
{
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
    error->clear();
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
    if (name.isEmpty())
        *error = QStringLiteral("Bitte geben Sie eine Bezeichnung ein!");
    else if (name.toUpper() == Root)
        *error = QStringLiteral("Die Bezeichnung \"") + name + QStringLiteral("\" ist nicht erlaubt!");
    else if (std::any_of(nodes.begin(), nodes.end(), [&](const SchemaNode &n) { return key(n.name) == name.toUpper(); }))
        *error = QStringLiteral("Die Bezeichnung \"") + name +
                 QStringLiteral("\" gibt es in diesem Flächenbilanzschema schon!");
    return name;
}

QList<SchemaNode> subtreeOf(const QList<SchemaNode> &nodes, const QString &name)
{
    const QString top = key(name);
    const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const SchemaNode &n) { return key(n.name) == top; });
    if (node == nodes.end())
        return {};
    if (node->isArea)
        return {*node};
    QList<SchemaNode> areas;
    QList<SchemaNode> groups{*node};
    QSet<QString> seen{top};
    QList<QString> pending{top};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        for (const SchemaNode &child : nodes) {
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
    return areas + groups;
}

namespace {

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
        const maker::MYSERVER &unopened = m_schemas->USED() ? static_cast<maker::MYSERVER &>(*m_nodes) : *m_schemas;
        m_error = QStringLiteral("Ich konnte die Flächenbilanzschemata nicht öffnen:\r\n") + unopened.STATUS();
        m_openingLockedOut = lockedOutOf(unopened);
    }
}

BalanceSchemas::~BalanceSchemas() = default;

bool BalanceSchemas::isOpen() const
{
    return m_schemas->USED() && m_nodes->USED();
}

void BalanceSchemas::setLockRetries(int attempts, int waitMs)
{
    m_lockAttempts = std::max(1, attempts);
    m_lockWaitMs = waitMs;
}

bool BalanceSchemas::fail(const QString &text)
{
    m_error = text;
    return false;
}

QList<SchemaName> BalanceSchemas::schemas(int limit)
{
    QList<SchemaName> list;
    m_schemas->SETORDER(QStringLiteral("FlBilN"));
    for (bool more = m_schemas->GOTOP(); more && !m_schemas->ISEOF() && list.size() != limit;
         more = m_schemas->SKIP())
        list.append({m_schemas->FIELDGETTRIM(QStringLiteral("NAME")).trimmed(),
                     m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toInt()});
    m_lockedOut = lockedOutOf(*m_schemas);
    return list;
}

QList<SchemaNode> BalanceSchemas::nodes(int schema)
{
    QList<SchemaNode> list = readSchemaNodes(*m_nodes, schema);
    m_lockedOut = lockedOutOf(*m_nodes);
    return list;
}

int BalanceSchemas::createSchema(const QString &typed)
{
    QString error;
    const QString name = checkSchemaName(typed, schemas(), &error);
    if (!error.isEmpty())
        return fail(error);
    maker::dbAutoInc counter;
    const qint64 number = counter.NEWID(QStringLiteral("BIL_NR"));
    if (number < 1)
        return fail(QStringLiteral("Ich konnte keine Nummer für das neue Flächenbilanzschema erhalten:\r\n") +
                    counter.STATUS());
    // The keys of the node table hold the number in three characters.
    if (number > HighestNumber)
        return fail(QStringLiteral("Es können keine weiteren Flächenbilanzschemata angelegt werden:\r\n"
                                   "alle Nummern bis 999 sind vergeben."));
    if (!m_schemas->APPEND() || !m_schemas->FIELDPUT(QStringLiteral("NAME"), name) ||
        !m_schemas->FIELDPUT(QStringLiteral("BIL_NR"), double(number)) || !m_schemas->COMMIT()) {
        const QString reason = m_schemas->STATUS();
        m_schemas->REFRESH();   // drops the append, which UNLOCK would otherwise write
        m_schemas->UNLOCK();
        return fail(QStringLiteral("Ich konnte das Flächenbilanzschema nicht speichern:\r\n") + reason);
    }
    m_schemas->UNLOCK();
    return int(number);
}

bool BalanceSchemas::deleteRecord(maker::MYSERVER &table, quint32 record, const QString &schemaName)
{
    if (!table.GOTO(record))
        return fail(table.STATUS());
    bool locked = false;
    for (int attempt = 0; attempt < m_lockAttempts && !locked; ++attempt) {
        if (attempt > 0)
            QThread::msleep(m_lockWaitMs);
        locked = table.RLOCK();
    }
    if (!locked)
        return fail(QStringLiteral("Ein Eintrag des Flächenbilanzschemas\r\n") + schemaName +
                    QStringLiteral("\r\nwird gerade bearbeitet und konnte nicht gelöscht werden.\r\n"
                                   "Bitte versuchen Sie es später noch einmal."));
    // Blanked, the record no longer belongs to its schema in any order.
    for (const maker::StructureRow &field : table.DBSTRUCT())
        table.FIELDPUT(field.name, field.type == QStringLiteral("N") ? QVariant(0.0) : QVariant(QString()));
    const bool deleted = table.DELETERECORD() && table.COMMIT();
    const QString reason = table.STATUS();
    table.UNLOCK();
    if (!deleted)
        return fail(QStringLiteral("Ich konnte einen Eintrag des Flächenbilanzschemas\r\n") + schemaName +
                    QStringLiteral("\r\nnicht löschen:\r\n") + reason);
    return true;
}

bool BalanceSchemas::deleteSchema(const SchemaName &schema)
{
    // The nodes first: a delete that stops leaves the schema to be deleted again.
    for (const SchemaNode &node : nodes(schema.number)) {
        if (!deleteRecord(*m_nodes, node.record, schema.name))
            return false;
    }
    m_schemas->SETORDER(QStringLiteral("FlBilN"));
    for (bool more = m_schemas->GOTOP(); more && !m_schemas->ISEOF(); more = m_schemas->SKIP()) {
        if (m_schemas->FIELDGET(QStringLiteral("BIL_NR")).toInt() == schema.number)
            return deleteRecord(*m_schemas, m_schemas->RECNO(), schema.name);
    }
    return true;
}

bool BalanceSchemas::appendNode(int schema, bool isArea, const QString &name, int level, const QString &code,
                                const QString &parentCode, const QString &parentName)
{
    const bool written = m_nodes->APPEND() && m_nodes->FIELDPUT(QStringLiteral("BIL_NR"), double(schema)) &&
                         m_nodes->FIELDPUT(QStringLiteral("ART"), isArea ? 1.0 : 0.0) &&
                         m_nodes->FIELDPUT(QStringLiteral("NAME"), name) &&
                         m_nodes->FIELDPUT(QStringLiteral("EBENE"), double(level)) &&
                         m_nodes->FIELDPUT(QStringLiteral("CODE_NR"), code) &&
                         m_nodes->FIELDPUT(QStringLiteral("PARENTCODE"), parentCode) &&
                         m_nodes->FIELDPUT(QStringLiteral("PARENTNAME"), maker::collationUpper(parentName.trimmed())) &&
                         m_nodes->COMMIT();
    const QString reason = m_nodes->STATUS();
    if (!written)
        m_nodes->REFRESH();   // drops the append, which UNLOCK would otherwise write
    m_nodes->UNLOCK();
    if (!written)
        return fail(QStringLiteral("Ich konnte den Eintrag nicht speichern:\r\n") + reason);
    return true;
}

bool BalanceSchemas::addSumNode(int schema, const QString &typed)
{
    const QList<SchemaNode> existing = nodes(schema);
    if (!existing.isEmpty())
        return fail(QStringLiteral("Das Flächenbilanzschema hat schon eine Summe!"));
    QString error;
    const QString name = checkGroupName(typed, existing, &error);
    if (!error.isEmpty())
        return fail(error);
    return appendNode(schema, false, name, 1, {}, {}, Root);
}

bool BalanceSchemas::addGroup(int schema, const QString &parentName, const QString &typed)
{
    const QList<SchemaNode> existing = nodes(schema);
    if (!isGroup(existing, parentName))
        return fail(QStringLiteral("Eine Fläche kann keine Untergruppe besitzen!"));
    QString error;
    const QString name = checkGroupName(typed, existing, &error);
    if (!error.isEmpty())
        return fail(error);
    return appendNode(schema, false, name, 2, {}, {}, parentName);
}

bool BalanceSchemas::addArea(int schema, const QString &parentName, const AreaType &type, const QString &parentCode)
{
    const QList<SchemaNode> existing = nodes(schema);
    if (!isGroup(existing, parentName))
        return fail(QStringLiteral("Sie müssen eine Gruppe markieren, um Flächen anzufügen!"));
    if (areaTypesNotIn({type}, existing).isEmpty())
        return fail(QStringLiteral("Die Fläche ") + type.code + QStringLiteral(" gibt es in diesem Flächenbilanzschema schon!"));
    return appendNode(schema, true, type.text, 2, type.code, parentCode, parentName);
}

bool BalanceSchemas::deleteNode(int schema, const QString &schemaName, const QString &name)
{
    for (const SchemaNode &node : subtreeOf(nodes(schema), name)) {
        if (!deleteRecord(*m_nodes, node.record, schemaName))
            return false;
    }
    return true;
}

} // namespace balance
