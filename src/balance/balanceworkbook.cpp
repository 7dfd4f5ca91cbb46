/*
 * Turns the balance lists of a drawing into an .xlsx workbook through libxlsxwriter.
 * writeBalanceWorkbook creates the workbook, adds three sheets in kind order and hands each list
 * to writeSheet. writeSheet lays out the title, the itemised records and the code groups through a
 * SheetWriter, which converts the layout's 1-based rows and columns to the library's 0-based ones
 * and tracks column widths. An optional fourth sheet holds the area schema. The file is written by
 * workbook_close, so every failure path after creation closes the workbook and then removes the
 * file at that path.
 */
#include "balance/balanceworkbook.h"

#include "platform/writefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <map>

namespace balance {
namespace {

// One sheet per balance kind, created whether or not the drawing has that balance, so each kind's
// sheet position stays fixed.
constexpr int kSheetCount = 3;

// The 1-based sheet position of a kind; Quantities, and any value outside the listed cases, land
// on the third sheet.
int sheetNumber(BalanceKind kind)
{
    switch (kind) {
    case BalanceKind::Areas:
        return 1;
    case BalanceKind::Lengths:
        return 2;
    case BalanceKind::Quantities:
        break;
    }
    return 3;
}

// The German texts of one sheet: the title (followed by the drawing's name), the itemised and
// cumulative section titles, and their column headings. The heading lists must match the columns
// that writeSheet fills for each kind.
struct SheetTexts
{
    QString title;
    QString itemised;
    QStringList itemisedHeadings;
    QString cumulative;
    QStringList cumulativeHeadings;
};

// Quantities have no measured value, so their itemised headings skip the two size columns and add
// building type and dwellings, and their cumulative headings end in a single count.
SheetTexts sheetTexts(BalanceKind kind)
{
    switch (kind) {
    case BalanceKind::Areas:
        return {QStringLiteral("Flächenbilanz für "),
                QStringLiteral("Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)"),
                {"Schlüssel", "Bezeichnung", "Größe m²", "Größe ha", "ID", "NUMMER", "WERT1", "WERT2", "WERT3"},
                QStringLiteral("Kumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)"),
                {"Schlüssel", "Bezeichnung", "Größe m²", "Größe ha"}};
    case BalanceKind::Lengths:
        return {QStringLiteral("Längenbilanz für "),
                QStringLiteral("Einzelnachweis der Längen (aufgelistet nach Schlüsselnummer)"),
                {"Schlüssel", "Bezeichnung", "Länge m", "Länge km", "ID", "NUMMER", "WERT1", "WERT2", "WERT3"},
                QStringLiteral("Kumulierter Nachweis der Längen (aufgelistet nach Schlüsselnummer)"),
                {"Schlüssel", "Bezeichnung", "Länge m", "Länge km"}};
    case BalanceKind::Quantities:
        break;
    }
    return {QStringLiteral("Mengenbilanz für "),
            QStringLiteral("Einzelnachweis der Objekte (aufgelistet nach Schlüsselnummer)"),
            {"Schlüssel", "Bezeichnung", "ID", "NUMMER", "WERT1", "WERT2", "WERT3", "GEBÄUDETYPUS", "WOHNEINHEITEN"},
            QStringLiteral("Kumulierter Nachweis der Objekte (aufgelistet nach Schlüsselnummer)"),
            {"Schlüssel", "Bezeichnung", "Anzahl"}};
}

// Writes cells by row and column from 1, as the layout counts them, and keeps the longest
// text of each column for the fitted widths.
class SheetWriter
{
public:
    explicit SheetWriter(lxw_worksheet *sheet) : m_sheet(sheet) {}

    // Row 1, column 1 goes to cell (0,0). The width noted is the QString length in UTF-16 units,
    // not the number of UTF-8 bytes written.
    void text(int row, int column, const QString &value)
    {
        worksheet_write_string(m_sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), value.toUtf8().constData(), nullptr);
        note(column, int(value.size()));
    }
    void number(int row, int column, const Decimal &value) { number(row, column, value.toDouble(), value.text()); }
    // A quotient in full precision; its width is that of its two-decimal text.
    void quotient(int row, int column, const Decimal &value, int divisor)
    {
        // The cell holds value/divisor as a double; only the noted width comes from the Decimal's
        // own quotient text.
        number(row, column, value.toDouble() / divisor, value.quotient(divisor).text());
    }
    void texts(int row, const QStringList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            text(row, i + 1, values.at(i));
    }
    // Spreadsheet programs cannot fit widths on their own when the file is opened, so the
    // fitted width is written: the longest text plus a little room.
    void fitColumns(int first, int last)
    {
        // A column that was never written gets width 2, because map::operator[] inserts 0 for it.
        for (int column = first; column <= last; ++column)
            worksheet_set_column(m_sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), m_longest[column] + 2.0,
                                 nullptr);
    }

private:
    void number(int row, int column, double value, const QString &shown)
    {
        worksheet_write_number(m_sheet, lxw_row_t(row - 1), lxw_col_t(column - 1), value, nullptr);
        note(column, int(shown.size()));
    }
    // Keeps the largest length seen per column over all rows, itemised and cumulative alike.
    void note(int column, int length) { m_longest[column] = std::max(m_longest[column], length); }

    lxw_worksheet *m_sheet;
    std::map<int, int> m_longest;
};

// Row layout for n records and g groups: title in row 1, itemised title in row 4, its headings in
// row 6, records in rows 7 to 6+n, cumulative title in row 10+n, its headings in row 12+n, groups
// in rows 13+n to 12+n+g. The caller's row-limit check relies on this last row.
void writeSheet(lxw_worksheet *sheet, const QString &name, const BalanceList &list)
{
    const SheetTexts texts = sheetTexts(list.kind);
    const bool quantities = list.kind == BalanceKind::Quantities;
    const int divisor = textsOf(list.kind).divisor;
    SheetWriter out(sheet);
    int row = 1;
    out.text(row, 1, texts.title + name);
    row += 3;
    out.text(row, 1, texts.itemised);
    row += 2;
    out.texts(row, texts.itemisedHeadings);
    for (const BalanceItem &item : list.items) {
        ++row;
        int column = 1;
        out.text(row, column++, item.code);
        out.text(row, column++, item.designation);
        // Areas and lengths put the value and value/divisor in columns 3 and 4, which moves the
        // handle to column 5; quantities put the handle in column 3.
        if (!quantities) {
            out.number(row, column++, item.value);
            out.quotient(row, column++, item.value, divisor);
        }
        out.text(row, column++, item.handle);
        out.number(row, column++, item.number);
        out.number(row, column++, item.weight1);
        out.number(row, column++, item.weight2);
        out.number(row, column++, item.weight3);
        // Only quantities append building type and dwellings, which gives every kind nine itemised
        // columns.
        if (quantities) {
            out.text(row, column++, item.buildingType);
            out.number(row, column++, item.dwellings);
        }
    }
    row += 4;
    out.text(row, 1, texts.cumulative);
    row += 2;
    out.texts(row, texts.cumulativeHeadings);
    for (const BalanceGroup &group : list.groups()) {
        ++row;
        out.text(row, 1, group.code);
        out.text(row, 2, group.designation);
        out.number(row, 3, group.sum);
        if (!quantities)
            out.quotient(row, 4, group.sum, divisor);
    }
    // Column 1 (codes and the long section titles) keeps its default width. Columns 2 to 5 are
    // fitted for areas and lengths, columns 2 and 3 for quantities.
    out.fitColumns(2, quantities ? 3 : 5);
}

// Schema rows start at row 5, one per row. Each text is indented by placing it in the column equal
// to its level, so level 1 goes in the first column.
void writeSchemaSheet(lxw_worksheet *sheet, const QString &name, const QList<SchemaRow> &rows)
{
    SheetWriter out(sheet);
    out.text(1, 1, QStringLiteral("Flächenbilanzschema für ") + name);
    int row = 5;
    int deepest = 1;
    for (const SchemaRow &schemaRow : rows) {
        out.text(row++, schemaRow.level, schemaRow.text);
        deepest = std::max(deepest, schemaRow.level);
    }
    // Only the deepest level's column is fitted; the shallower columns keep their default width.
    out.fitColumns(deepest, deepest);
}

// The workbook library answers with its own code; what the system refused it leaves in errno
// (its file steps are plain stdio, and it names errno as the system's error itself).
QString workbookFailureCause(lxw_error result, int systemError)
{
    // A non-zero errno means the system refused a file step. Otherwise only the library's numeric
    // code is reported.
    if (systemError != 0)
        return platform::writeFailureCause(systemError);
    return QStringLiteral("Die Bibliothek für Arbeitsmappen meldet den Fehler %1.").arg(int(result));
}

} // namespace

// Every occurrence anywhere in the path is removed, with case respected: "C:\Proj\FL_A1.DBF" gives
// "C:\Proj\A1".
QString workbookTitleName(const QString &areaTablePath)
{
    QString name = areaTablePath;
    return name.remove(QStringLiteral("FL_")).remove(QStringLiteral(".DBF"));
}

// completeBaseName drops only the last suffix, and the prefix test ignores case:
// "C:/Proj/fl_A1.DBF" gives "C:/Proj/A1.xlsx".
QString workbookFile(const QString &areaTablePath)
{
    const QFileInfo table(areaTablePath);
    QString drawing = table.completeBaseName();
    if (drawing.startsWith(QStringLiteral("FL_"), Qt::CaseInsensitive))
        drawing.remove(0, 3);
    return table.dir().filePath(drawing + QStringLiteral(".xlsx"));
}

bool ISEXCELINSTALLED() { return true; }

QString GETEXCELVERSION() { return QStringLiteral("Excel"); }

bool writeBalanceWorkbook(const QString &file, const QString &name, const QList<BalanceList> &balances, QString *error,
                          const QList<SchemaRow> &schemaRows)
{
    // encodeName gives the local 8-bit file name that the library's stdio file calls take.
    const QByteArray path = QFile::encodeName(file);
    lxw_workbook *workbook = workbook_new(path.constData());
    if (!workbook) {
        if (error)
            *error = QStringLiteral("Die Arbeitsmappe %1 kann nicht angelegt werden.").arg(file);
        return false;
    }
    std::array<lxw_worksheet *, kSheetCount> sheets{};
    // Each sheet is named "Tabelle<n>" unless a list of its kind is present, in which case the
    // kind's title names it. If several lists share a kind, the last one's title wins.
    for (int number = 1; number <= kSheetCount; ++number) {
        QString sheetName = QStringLiteral("Tabelle%1").arg(number);
        for (const BalanceList &list : balances) {
            if (sheetNumber(list.kind) == number)
                sheetName = textsOf(list.kind).title;
        }
        sheets[size_t(number - 1)] = workbook_add_worksheet(workbook, sheetName.toUtf8().constData());
    }
    // Before a list is written, its last row (12 + records + groups, as laid out in writeSheet)
    // must fit on the sheet. One list that is too long discards the whole workbook, including the
    // sheets already written.
    for (const BalanceList &list : balances) {
        // The title rows, the two headings, the records and the code groups.
        if (12 + list.items.size() + list.groups().size() > qsizetype(LXW_ROW_MAX)) {
            // The workbook must still be closed to free it; this writes a partial file, which is
            // removed at once.
            workbook_close(workbook);
            QFile::remove(file);
            if (error)
                *error = QStringLiteral("Die %1 hat mehr Zeilen, als ein Tabellenblatt fassen kann.")
                             .arg(textsOf(list.kind).title);
            return false;
        }
        writeSheet(sheets[size_t(sheetNumber(list.kind) - 1)], name, list);
    }
    if (!schemaRows.isEmpty()) {
        // Schema rows occupy rows 5 to 4+size, so this test checks the last of them.
        if (4 + schemaRows.size() > qsizetype(LXW_ROW_MAX)) {
            workbook_close(workbook);
            QFile::remove(file);
            if (error)
                *error = QStringLiteral("Das Flächenbilanzschema hat mehr Zeilen, als ein Tabellenblatt fassen kann.");
            return false;
        }
        // Added after the three kind sheets, so the schema is always the fourth sheet.
        writeSchemaSheet(workbook_add_worksheet(workbook, "Flächenbilanzschema"), name, schemaRows);
    }
    // Cleared so that only an errno set during workbook_close reaches workbookFailureCause.
    errno = 0;
    const lxw_error result = workbook_close(workbook);
    if (result != LXW_NO_ERROR) {
        if (error)
            *error = QStringLiteral("Die Arbeitsmappe %1 konnte nicht geschrieben werden. %2")
                         .arg(file, workbookFailureCause(result, errno));
        // Removes whatever the failed close left at the path, so no workbook remains after a
        // failed write.
        QFile::remove(file);
        return false;
    }
    return true;
}

} // namespace balance
