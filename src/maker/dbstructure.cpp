/*
 * Opens the data dictionary: DATABASE as this server, and STRUCTURE and INDEX as owned child
 * servers related on STR(NR), building missing index files first. A lookup finds the table's
 * number through the NAME order. It then reads the child rows with that NR from where the relation
 * has placed them, and returns this server to the NR order.
 */
#include "maker/dbstructure.h"

#include "maker/collationtext.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QFileInfo>

namespace maker {
namespace {

struct OrderSpec
{
    const char *tag;
    const char *key;
};

bool existsInWorkDirectory(const QString &name)
{
    return QFileInfo::exists(QString::fromStdString(resolveTableFile(name).string()));
}

// Builds a dictionary table's index file when it is missing, on the table opened
// exclusively; when another program has it open, its index is there already or will be
// built by the next start.
void ensureIndexFile(const QString &table, std::initializer_list<OrderSpec> orders)
{
    // Nothing is done when the index exists already, or when there is no table to index.
    if (existsInWorkDirectory(table + QStringLiteral(".CDX")) || !existsInWorkDirectory(table + QStringLiteral(".DBF")))
        return;
    // The second argument is shared = false: the orders are made only while this program holds the
    // table alone.
    MYSERVER server(table, false);
    if (!server.USED())
        return;
    for (const OrderSpec &order : orders)
        server.CREATEORDER(QString::fromLatin1(order.tag), table, QString::fromLatin1(order.key));
    server.CLOSE();
}

QString prepareDictionary()
{
    if (!existsInWorkDirectory(QStringLiteral("DATABASE.DBF"))) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Dateninkonsistenz");
        box.text = QStringLiteral("Ich konnte die Datenbanken nicht initialisieren!\r\nBitte installieren Sie das Programm neu!");
        box.icon = platform::MessageIcon::Warning;
        platform::messageService().showMessage(box);
    } else {
        ensureIndexFile(QStringLiteral("DATABASE"), {{"NR", "STR(NR)"}, {"NAME", "UPPER(DBF_NAME)"}});
    }
    // The name is returned even when the table is missing, so the base constructor tries to open
    // it and the server stays unused.
    return QStringLiteral("DATABASE");
}

std::unique_ptr<MYSERVER> openPart(const QString &table, const char *key)
{
    ensureIndexFile(table, {{"NR", key}});
    auto server = std::make_unique<MYSERVER>(table);
    if (!server->USED())
        return nullptr;
    server->SETORDER(QStringLiteral("NR"));
    return server;
}

} // namespace

DBSTRUCTURE::DBSTRUCTURE(QObject *parent) : MYSERVER(prepareDictionary(), true, false, QStringLiteral("DBFCDX"), parent)
{
    if (!USED())
        return;
    SETORDER(QStringLiteral("NR"));
    m_structure = openPart(QStringLiteral("STRUCTURE"), "STR(NR)+UPPER(NAME)");
    m_index = openPart(QStringLiteral("INDEX"), "STR(NR)");
    // Only parts that have a controlling order are related; a part without one gets no relation.
    for (MYSERVER *part : {m_structure.get(), m_index.get()})
        if (part && !part->ORDER().isEmpty())
            SETRELATION(*part, QStringLiteral("STR(NR)"));
}

DBSTRUCTURE::~DBSTRUCTURE() { DBSTRUCTURE::CLOSE(); }

bool DBSTRUCTURE::CLOSE()
{
    // Relations go first, before the children they point at are closed and released.
    CLEARRELATION();
    if (m_index)
        m_index->CLOSE();
    m_index.reset();
    if (m_structure)
        m_structure->CLOSE();
    m_structure.reset();
    return MYSERVER::CLOSE();
}

bool DBSTRUCTURE::findTable(const QString &name, int &number)
{
    if (!USED() || !SETORDER(QStringLiteral("NAME")))
        return false;
    // Whole-key match on the trimmed, upper-cased name: " roads " seeks "ROADS" and does not stop
    // on "ROADSIDE".
    const bool found = SEEK(collationUpper(name.trimmed()), true);
    if (found)
        number = FIELDGET(QStringLiteral("NR")).toInt();
    return found;
}

Structure DBSTRUCTURE::GETSTRUCTURE(const QString &name)
{
    Structure rows;
    int number = 0;
    // The loop relies on the relation having moved STRUCTURE to the table's first field record; it
    // stops at the first record with another NR or at the end.
    if (findTable(name, number) && m_structure) {
        for (; !m_structure->ISEOF() && m_structure->FIELDGET(QStringLiteral("NR")).toInt() == number;
             m_structure->SKIP())
            rows.append({m_structure->FIELDGETTRIM(QStringLiteral("NAME")).trimmed(),
                         m_structure->FIELDGETTRIM(QStringLiteral("TYPE")).trimmed().toUpper(),
                         m_structure->FIELDGET(QStringLiteral("LENGTH")).toInt(),
                         m_structure->FIELDGET(QStringLiteral("DECS")).toInt()});
    }
    // findTable left NAME controlling; NR is restored on success and failure alike.
    if (USED())
        SETORDER(QStringLiteral("NR"));
    return rows;
}

QList<IndexRow> DBSTRUCTURE::GETINDEX(const QString &name)
{
    QList<IndexRow> rows;
    int number = 0;
    if (findTable(name, number) && m_index) {
        for (; !m_index->ISEOF() && m_index->FIELDGET(QStringLiteral("NR")).toInt() == number; m_index->SKIP())
            rows.append({m_index->FIELDGETTRIM(QStringLiteral("FILENAME")).trimmed(),
                         m_index->FIELDGETTRIM(QStringLiteral("INDEXNAME")).trimmed(),
                         m_index->FIELDGETTRIM(QStringLiteral("INDEXKEY")).trimmed()});
    }
    if (USED())
        SETORDER(QStringLiteral("NR"));
    return rows;
}

QString DBSTRUCTURE::GETDEFAULTVALUE(const QString &name, const QString &field)
{
    int number = 0;
    if (!findTable(name, number) || !m_structure)
        return {};
    // The whole key, so that a field whose name begins another's finds its own record.
    if (!m_structure->SEEK(QStringLiteral("%1").arg(number, 4) + collationUpper(field.trimmed()), true))
        return {};
    return m_structure->FIELDGETTRIM(QStringLiteral("DEFAULT"));
}

} // namespace maker
