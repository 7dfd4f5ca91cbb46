/*
 * Reads a balance table's records into a BalanceList and turns that list into the list view's
 * columns and cells and into tab-separated clipboard text. readBalanceList builds one FieldMap of
 * field positions per read. It sets the table's order and reads with notifications suspended,
 * under a file lock when one is granted. It falls back to an in-memory sort by upper-cased code
 * and leaves the server on its first record. groups() sums runs of adjacent equal codes for the
 * cumulative part, and textsOf supplies each kind's captions and the quotient's divisor.
 */
#include "balance/balancelist.h"

#include "balance/balancetables.h"
#include "maker/myserver.h"

#include <algorithm>

namespace balance {
namespace {

QString name(const char *field) { return QString::fromLatin1(field); }

// Field positions and decimals of one table, looked up once for all its records.
struct FieldMap
{
    explicit FieldMap(maker::MYSERVER &table)
    {
        const maker::Structure structure = table.DBSTRUCT();
        // A position of 0 or less counts as a missing field: textOf then gives an empty text and
        // numberOf gives zero.
        const auto position = [&](const char *field) { return table.FIELDPOS(name(field)); };
        // Positions start at 1 and the structure at 0, so position 3 reads entry 2; a missing
        // field gets 0 decimals.
        const auto decimals = [&](int pos) { return pos > 0 ? structure.at(pos - 1).decimals : 0; };
        code = position(fields::CODE_NR);
        designation = position(fields::BEZEICHN);
        value = position(fields::FLAECHE);
        handle = position(fields::OBJ_ID);
        number = position(fields::LFD_NUM);
        weight1 = position(fields::WERT1);
        weight2 = position(fields::WERT2);
        weight3 = position(fields::WERT3);
        buildingType = position(fields::TYPUS);
        dwellings = position(fields::ANZAHL);
        valueDecimals = decimals(value);
        dwellingDecimals = decimals(dwellings);
    }

    // Results of FIELDPOS, looked up once so the record loop does no name lookups.
    int code, designation, value, handle, number, weight1, weight2, weight3, buildingType, dwellings;
    int valueDecimals, dwellingDecimals;
};

QString textOf(maker::MYSERVER &table, int position)
{
    return position > 0 ? table.FIELDGET(position).toString().trimmed() : QString();
}

Decimal numberOf(maker::MYSERVER &table, int position, int decimals)
{
    // A missing field still yields a Decimal with the requested decimals, so its text keeps the
    // column's format.
    return Decimal::fromDouble(position > 0 ? table.FIELDGET(position).toDouble() : 0.0, decimals);
}

BalanceItem readItem(maker::MYSERVER &table, const FieldMap &map)
{
    BalanceItem item;
    item.code = textOf(table, map.code);
    item.designation = textOf(table, map.designation);
    item.value = numberOf(table, map.value, map.valueDecimals);
    item.handle = textOf(table, map.handle);
    // LFD_NUM and the three weights are always read with 0 decimals, whatever the table declares.
    item.number = numberOf(table, map.number, 0);
    item.weight1 = numberOf(table, map.weight1, 0);
    item.weight2 = numberOf(table, map.weight2, 0);
    item.weight3 = numberOf(table, map.weight3, 0);
    item.buildingType = textOf(table, map.buildingType);
    item.dwellings = numberOf(table, map.dwellings, map.dwellingDecimals);
    return item;
}

QString cell(const QString &text) { return text + QLatin1Char('\t'); }

} // namespace

const KindTexts &textsOf(BalanceKind kind)
{
    // The divisor takes m² to ha and m to km for the quotient column; quantities have divisor 0
    // and no second caption, and hasQuotient keeps them from dividing.
    static const KindTexts areas{QStringLiteral("Fläche (m²)"), QStringLiteral("Fläche (ha)"), 10000,
                                 QStringLiteral("Flächenbilanz"), QStringLiteral("flbil.rpt"),
                                 QStringLiteral("Flächenbilanz.prn")};
    static const KindTexts lengths{QStringLiteral("Länge (m)"), QStringLiteral("Länge (km)"), 1000,
                                   QStringLiteral("Längenbilanz"), QStringLiteral("Linbil.rpt"),
                                   QStringLiteral("Längenbilanz.prn")};
    static const KindTexts quantities{QStringLiteral("Anzahl"), QString(), 0, QStringLiteral("Mengenbilanz"),
                                      QStringLiteral("Mengbil.rpt"), QStringLiteral("Mengenbilanz.prn")};
    switch (kind) {
    case BalanceKind::Areas:
        return areas;
    case BalanceKind::Lengths:
        return lengths;
    case BalanceKind::Quantities:
        // Breaking out rather than returning sends any value outside the three enumerators to the
        // quantities texts as well.
        break;
    }
    return quantities;
}

QList<BalanceGroup> BalanceList::groups() const
{
    QList<BalanceGroup> groups;
    for (const BalanceItem &item : items) {
        // A group starts whenever the code differs exactly from the previous item's, so codes A,
        // A, B, A give three groups: A (two items), B, A. Codes differing only in case stay
        // separate groups even though the sort puts them side by side.
        if (groups.isEmpty() || groups.last().code != item.code)
            groups.append({item.code, item.designation, Decimal{0, item.value.decimals}});
        groups.last().sum += item.value;
    }
    return groups;
}

BalanceList readBalanceList(maker::MYSERVER &table, BalanceKind kind, ListOrder order)
{
    BalanceList list;
    list.kind = kind;
    // An unused table gives an empty list that still carries its kind.
    if (!table.USED())
        return list;
    // SETORDER fails when the table has no CODE_NR tag; the empty name then switches to record
    // order.
    const bool ordered = order == ListOrder::Codes && table.SETORDER(name(fields::CODE_NR));
    if (!ordered)
        table.SETORDER(QString());
    const FieldMap map(table);
    list.valueDecimals = map.valueDecimals;
    list.dwellingDecimals = map.dwellingDecimals;
    table.SUSPENDNOTIFICATION();
    // Under the file lock no other program can write, so the table layer reads the records
    // in pages instead of one by one; the CAD side waits for the moment of the read.
    const bool locked = table.FLOCK();
    list.items.reserve(qsizetype(table.LASTREC()));
    for (table.GOTOP(); !table.ISEOF(); table.SKIP())
        list.items.append(readItem(table, map));
    // Checked after the loop: a lock held by another program ended the reading early, and the
    // reason is kept for the caller.
    if (table.STATUSKIND() == maker::ServerError::Locked)
        list.lockedOut = table.STATUS();
    // Only a lock that was actually granted is released.
    if (locked)
        table.UNLOCK();
    // The stable sort keeps record order among equal upper-cased codes, giving the same order the
    // tag would.
    if (order == ListOrder::Codes && !ordered) {
        std::stable_sort(list.items.begin(), list.items.end(), [](const BalanceItem &a, const BalanceItem &b) {
            return a.code.toUpper() < b.code.toUpper();
        });
    }
    // The server is left on its first record and notifications are resumed, whichever order was
    // used.
    table.GOTOP();
    table.RESETNOTIFICATION();
    return list;
}

QList<ListColumn> listColumns(BalanceKind kind)
{
    const KindTexts &texts = textsOf(kind);
    QList<ListColumn> columns{
        {QStringLiteral("CODE_NR"), QStringLiteral("Schlüssel"), 5, false},
        {QStringLiteral("BEZEICHNUNG"), QStringLiteral("Bezeichnung"), 30, false},
        {QStringLiteral("AREA_M"), texts.valueCaption, 10, true},
    };
    // Quantities leave out the quotient column, so they have eleven columns and the other kinds
    // twelve.
    if (kind != BalanceKind::Quantities)
        columns.append({QStringLiteral("AREA_HA"), texts.secondCaption, 10, true});
    columns.append({
        {QStringLiteral("OBJEKT_ID"), QStringLiteral("Objekt-ID"), 10, true},
        {QStringLiteral("LFD_NUM"), QStringLiteral("Lfd. Nummer"), 5, true},
        {QStringLiteral("WERT1"), QStringLiteral("Wert 1"), 5, true},
        {QStringLiteral("WERT2"), QStringLiteral("Wert 2"), 5, true},
        {QStringLiteral("WERT3"), QStringLiteral("Wert 3"), 5, true},
        {QStringLiteral("GEBTYP"), QStringLiteral("Gebäudetyp"), 25, true},
        {QStringLiteral("WOHNEINHEITEN"), QStringLiteral("Wohneinheiten"), 5, true},
        {QStringLiteral("Dummy"), QString(), 1, false},
    });
    return columns;
}

QStringList listCells(const BalanceList &list, const BalanceItem &item)
{
    // Cells follow listColumns' order; the quotient cell appears only when that column exists, and
    // the closing empty text fills the Dummy column.
    QStringList cells{item.code, item.designation, item.value.text()};
    if (list.hasQuotient())
        cells.append(list.quotientOf(item.value).text());
    cells << item.handle << item.number.text() << item.weight1.text() << item.weight2.text() << item.weight3.text()
          << item.buildingType << item.dwellings.text() << QString();
    return cells;
}

QString clipboardText(const BalanceList &list)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    switch (list.kind) {
    case BalanceKind::Areas:
        text = QStringLiteral("Brelvane Morvellian 5-Flächenbilanz\r\n\r\n"
                              "Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)\r\n"
                              "SCHLÜSSEL\tBEZEICHNUNG\tGROESSE m²\tGROESSE ha\tNUMMER\tWERT1\tWERT2\tWERT3\t\r\n");
        break;
    case BalanceKind::Lengths:
        text = QStringLiteral("Brelvane Morvellian 5-Längenbilanz\r\n\r\n"
                              "Einzelnachweis der Längen (aufgelistet nach Schlüsselnummer)\r\n"
                              "SCHLÜSSEL\tBEZEICHNUNG\tLÄNGE m\tLÄNGE km\tNUMMER\tWERT1\tWERT2\tWERT3\t\r\n");
        break;
    case BalanceKind::Quantities:
        text = QStringLiteral("Brelvane Morvellian 5-Mengenbilanz\r\n\r\n"
                              "Einzelnachweis der Mengen (aufgelistet nach Schlüsselnummer)\r\n"
                              "SCHLÜSSEL\tBEZEICHNUNG\tANZAHL\tNUMMER\tWERT1\tWERT2\tWERT3\tGEBÄUDETYP\tWOHNEINHEITEN\t\r\n");
        break;
    }
    // Areas and lengths get the quotient but neither building type nor dwellings, and quantities
    // the reverse, matching each kind's header line. Every cell ends with a tab, so each line ends
    // with a tab before CRLF.
    for (const BalanceItem &item : list.items) {
        text += cell(item.code) + cell(item.designation) + cell(item.value.text());
        if (list.hasQuotient())
            text += cell(list.quotientOf(item.value).text());
        text += cell(item.number.text()) + cell(item.weight1.text()) + cell(item.weight2.text()) +
                cell(item.weight3.text());
        if (!list.hasQuotient())
            text += cell(item.buildingType) + cell(item.dwellings.text());
        text += crlf;
    }
    switch (list.kind) {
    case BalanceKind::Areas:
        text += QStringLiteral("\r\n\r\n\r\nKumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)\r\n"
                               "SCHLÜSSEL\tBEZEICHNUNG\tGROESSE m²\tGROESSE ha\t\r\n");
        break;
    case BalanceKind::Lengths:
        text += QStringLiteral("\r\n\r\n\r\nKumulierter Nachweis der Längen (aufgelistet nach Schlüsselnummer)\r\n"
                               "SCHLÜSSEL\tBEZEICHNUNG\tLÄNGE m\tLÄNGE km\t\r\n");
        break;
    case BalanceKind::Quantities:
        text += QStringLiteral("\r\n\r\n\r\nKumulierter Nachweis der Mengen (aufgelistet nach Schlüsselnummer)\r\n"
                               "SCHLÜSSEL\tBEZEICHNUNG\tANZAHL\t\r\n");
        break;
    }
    // The cumulative part relies on groups(), so equal codes add up only when adjacent, which the
    // read order provides.
    for (const BalanceGroup &group : list.groups()) {
        // Unlike the itemised lines, the sum has no trailing tab; the quotient is joined with a
        // leading tab instead.
        text += cell(group.code) + cell(group.designation) + group.sum.text();
        if (list.hasQuotient())
            text += QLatin1Char('\t') + list.quotientOf(group.sum).text();
        text += crlf;
    }
    return text;
}

} // namespace balance
