/*
 * Runs the report pipeline from template text to laid-out pages. parseTemplate reads the text,
 * bindReport resolves each section's fields against named row sources, and layoutPages splits the
 * resulting lines into pages of a given body size. While it does so it fills the header and footer
 * placeholders. The describe helpers flatten each page into a "==" marker line followed by one
 * string per ReportLine, so a whole layout compares as one list. Other tests call formatValue
 * directly and check summing rules, binding errors, the fallback to a field's own decimals and
 * pages filled by variable line heights.
 */
#include "platform/reports/reportlayout.h"

#include <gtest/gtest.h>

using namespace platform::reports;

namespace {

// A line as "kind: text | cell | cell".
QString describe(const ReportLine &line)
{
    // The letter is looked up by the LineKind's integer value, so the order of this array follows
    // the enum's order. The tests below show S for a section, C for column headings, G for a group
    // heading, D for a detail, F for a footer, T for a total and B for a blank line.
    static const char *const kinds[] = {"S", "C", "G", "D", "F", "T", "B"};
    // The text comes first, then each cell. An empty text therefore leaves two spaces before the
    // first " | ", as in "C:  | Schlüssel".
    QString text = QString::fromLatin1(kinds[static_cast<int>(line.kind)]) + QStringLiteral(": ") + line.text;
    for (const QString &cell : line.cells)
        text += QStringLiteral(" | ") + cell;
    return text;
}

// Each page gives one marker line holding its header and footer after placeholder substitution,
// followed by that page's lines.
QStringList describe(const QList<ReportPage> &pages)
{
    QStringList lines;
    for (const ReportPage &page : pages) {
        lines << QStringLiteral("== %1 / %2").arg(page.header, page.footer);
        for (const ReportLine &line : page.lines)
            lines << describe(line);
    }
    return lines;
}

// The first two codes differ only by trailing blanks. The expected layout puts them in one group
// and prints both as "1100", so trailing whitespace is dropped before values are grouped and
// printed.
MemoryRowSource areas()
{
    return MemoryRowSource({"CODE_NR", "BEZEICHN", "FLAECHE"},
                           {{"1100  ", "Wohnen", 1200.0},
                            {"1100", "Wohnen", 800.0},
                            {"1200", "Gewerbe", 500.0}});
}

// Every template is bound to the single alias fl_bi, so a section without a source line takes it.
// The title and date feed {title} and {date}. A body of 100 lines keeps most tests on one page.
QList<ReportPage> layout(const QString &text, RowSource &rows, int bodyLines = 100)
{
    return layoutPages(bindReport(parseTemplate(text), {{"fl_bi", &rows}}), bodyLines,
                       PageTexts{"Flächenbilanz", QDate(2002, 8, 15)});
}

} // namespace

TEST(ReportLayout, GroupsCarryTheirSumsAndTheSectionItsTotal)
{
    MemoryRowSource rows = areas();
    const QList<ReportPage> pages = layout(QStringLiteral(
        "pageheader \"{title} {date}\"\n"
        "pagefooter \"Seite {page} von {pages}\"\n"
        "section \"Einzelnachweis\"\n"
        "column CODE_NR width 20 heading Schlüssel\n"
        "column FLAECHE width 20 heading m² align right decimals 2 sum\n"
        "column FLAECHE width 20 heading ha align right decimals 2 divide 10000 sum\n"
        "group CODE_NR heading \"Schlüssel {CODE_NR}\" footer \"Summe {BEZEICHN}\"\n"
        "total Gesamt\n"
        "section \"Kumulierter Nachweis\"\n"
        "column CODE_NR width 20 heading Schlüssel\n"
        "column BEZEICHN width 40 heading Bezeichnung\n"
        "column FLAECHE width 20 heading m² align right decimals 2 sum\n"
        "column FLAECHE width 20 heading ha align right decimals 2 divide 10000 sum\n"
        "group CODE_NR footer values\n"
        "details no\n"), rows);

    // The group footer "Summe {BEZEICHN}" is filled from the group's rows. The footer's first cell
    // stays empty because the text takes that place.
    EXPECT_EQ(describe(pages), QStringList({
        "== Flächenbilanz 15.08.2002 / Seite 1 von 1",
        "S: Einzelnachweis",
        "C:  | Schlüssel | m² | ha",
        "G: Schlüssel 1100",
        "D:  | 1100 | 1200.00 | 0.12",
        "D:  | 1100 | 800.00 | 0.08",
        "F: Summe Wohnen |  | 2000.00 | 0.20",
        "G: Schlüssel 1200",
        "D:  | 1200 | 500.00 | 0.05",
        "F: Summe Gewerbe |  | 500.00 | 0.05",
        "T: Gesamt |  | 2500.00 | 0.25",
        "B: ",
        "S: Kumulierter Nachweis",
        "C:  | Schlüssel | Bezeichnung | m² | ha",
        "F:  | 1100 | Wohnen | 2000.00 | 0.20",
        "F:  | 1200 | Gewerbe | 500.00 | 0.05",
    }));
}

// NAME groups nest inside NR groups. "a" and "A" open separate inner groups because codes are
// compared with case. Each inner footer closes before its outer one: table 1 sums to 10 + 5 + 1 =
// 16.
TEST(ReportLayout, NestedGroupsCloseInnermostFirstAndCodesDifferingInCaseStayApart)
{
    // Only the rows that open an NR group carry a DATUM. The group heading is filled from that
    // row, so the shorter rows never show the missing field.
    MemoryRowSource rows({"NR", "NAME", "LENGTH", "DATUM"},
                         {{1, "a", 10, QDate(2002, 7, 5)}, {1, "A", 5}, {1, "A", 1}, {2, "A", 7, QDate(2002, 8, 15)}});
    const QList<ReportPage> pages = layout(QStringLiteral(
        "column NAME width 20\n"
        "column LENGTH width 20 sum\n"
        "group NR heading \"Tabelle {NR} vom {DATUM}\" footer \"Tabelle {NR}\"\n"
        "group NAME footer \"Feld {NAME}\"\n"), rows);

    // Without pageheader and pagefooter the marker has empty texts. Two columns without headings
    // give "C:  |  | ".
    EXPECT_EQ(describe(pages), QStringList({
        "==  / ",
        "C:  |  | ",
        "G: Tabelle 1 vom 05.07.2002",
        "D:  | a | 10",
        "F: Feld a |  | 10",
        "D:  | A | 5",
        "D:  | A | 1",
        "F: Feld A |  | 6",
        "F: Tabelle 1 |  | 16",
        "G: Tabelle 2 vom 15.08.2002",
        "D:  | A | 7",
        "F: Feld A |  | 7",
        "F: Tabelle 2 |  | 7",
    }));
}

// Each page holds 5 body lines. Page 1 holds S, C, G and rows 1 to 2. Page 2 repeats C and takes
// rows 3 to 5. Group B's heading would then be the fifth and last line, so it moves to page 3
// together with row 6.
TEST(ReportLayout, PageBreaksRepeatTheColumnHeadingsAndKeepHeadingsWithTheirRows)
{
    QList<QVariantList> data;
    // Rows 1 to 5 get code A and rows 6 to 7 get code B.
    for (int i = 1; i <= 7; ++i)
        data << QVariantList{i <= 5 ? "A" : "B", i};
    MemoryRowSource rows({"CODE_NR", "N"}, data);
    const QList<ReportPage> pages = layout(QStringLiteral(
        "pagefooter \"{page}/{pages}\"\n"
        "section Liste\n"
        "column N width 20 heading Nummer\n"
        "group CODE_NR heading \"Gruppe {CODE_NR}\"\n"), rows, 5);

    EXPECT_EQ(describe(pages), QStringList({
        "==  / 1/3",
        "S: Liste",
        "C:  | Nummer",
        "G: Gruppe A",
        "D:  | 1",
        "D:  | 2",
        "==  / 2/3",
        "C:  | Nummer",
        "D:  | 3",
        "D:  | 4",
        "D:  | 5",
        // The next group's heading would be the page's last line: it moves on with its row.
        "==  / 3/3",
        "C:  | Nummer",
        "G: Gruppe B",
        "D:  | 6",
        "D:  | 7",
    }));
    // No page may exceed the body height passed to layout.
    for (const ReportPage &page : pages)
        EXPECT_LE(page.lines.size(), 5);
}

// Even without rows the layout gives a page with column headings. The total prints a zero sum with
// the column's two decimals.
TEST(ReportLayout, AnEmptySourceGivesOnePageWithHeadingsAndAZeroTotal)
{
    MemoryRowSource rows({"CODE_NR", "FLAECHE"}, {});
    const QList<ReportPage> pages = layout(
        QStringLiteral("column CODE_NR width 20\ncolumn FLAECHE width 20 decimals 2 sum\ntotal Gesamt\n"), rows);
    EXPECT_EQ(describe(pages), QStringList({"==  / ", "C:  |  | ", "T: Gesamt |  | 0.00"}));
}

// A column without decimals prints the shortest form of the number, so 0.1 + 0.2 shows as 0.3. A
// negative value that rounds to zero prints without a sign. Booleans become Ja or Nein. Text loses
// only its trailing whitespace. A null value prints empty.
TEST(ReportLayout, ValuesAreWrittenWithPointDecimals)
{
    Column plain;
    Column twoDecimals;
    twoDecimals.decimals = 2;
    // Copying twoDecimals keeps its two decimals, and only the divisor is added.
    Column hectares = twoDecimals;
    hectares.divisor = 10000;
    struct Case
    {
        QVariant value;
        // A reference is enough because the three columns are declared before the cases and
        // outlive them.
        const Column &column;
        const char *expected;
    };
    const Case cases[] = {
        {1234.5, plain, "1234.5"},
        {0.1 + 0.2, plain, "0.3"},
        {42, plain, "42"},
        {qlonglong(9000000000), plain, "9000000000"},
        {1234.5, twoDecimals, "1234.50"},
        {-0.001, twoDecimals, "0.00"},
        {1200.0, hectares, "0.12"},
        {QDate(2002, 7, 5), plain, "05.07.2002"},
        {true, plain, "Ja"},
        {false, plain, "Nein"},
        {"\tWOHNEN    (12500.5 m²)   ", plain, "\tWOHNEN    (12500.5 m²)"},
        {QVariant(), twoDecimals, ""},
    };
    // The expected text is added to the failure message so that a failing case can be identified.
    for (const Case &c : cases)
        EXPECT_EQ(formatValue(c.value, c.column), QString::fromUtf8(c.expected)) << c.expected;
}

// Numeric text with a leading blank is summed. An empty string and a null add nothing. 12.5 + 2
// gives 14.5, printed without fixed decimals. Text that is not a number throws a ReportDataError
// during layout, and the message names the field and the value.
TEST(ReportLayout, SumColumnsAddNumbersAndNumericTextButRefuseOtherText)
{
    MemoryRowSource numericText({"CODE_NR", "FLAECHE"}, {{"a", " 12.50"}, {"b", ""}, {"c", QVariant()}, {"d", 2}});
    EXPECT_EQ(describe(layout(QStringLiteral("column CODE_NR width 20\ncolumn FLAECHE width 20 sum\ntotal T\n"),
                              numericText))
                  .last(),
              "T: T |  | 14.5");

    MemoryRowSource text({"FLAECHE"}, {{"12"}, {"zwölf"}});
    try {
        layout(QStringLiteral("column FLAECHE width 20 sum\n"), text);
        // Getting here means layout returned without refusing the text value.
        ADD_FAILURE() << "accepted";
    } catch (const ReportDataError &error) {
        EXPECT_EQ(error.message(), "Feld FLAECHE: „zwölf“ ist keine Zahl und kann nicht summiert werden");
    }
}

TEST(ReportLayout, BindingRefusesSourcesAndFieldsTheDataLacks)
{
    MemoryRowSource first({"CODE_NR"}, {});
    MemoryRowSource second({"NAME"}, {});
    struct Case
    {
        const char *text;
        QList<NamedSource> sources;
        const char *says;
    };
    const Case cases[] = {
        {"column CODE_NR width 10\n", {{"a", &first}, {"b", &second}}, "Zeile 1: Abschnitt ohne Datenquelle"},
        {"section x\nsource c\ncolumn CODE_NR width 10\n", {{"a", &first}}, "Zeile 1: Datenquelle c nicht vorhanden"},
        {"\ncolumn NAME width 10\n", {{"a", &first}}, "Zeile 2: Feld NAME fehlt in der Datenquelle a"},
        {"column CODE_NR width 10\ngroup NAME\n", {{"a", &first}}, "Feld NAME fehlt"},
        {"column CODE_NR width 10\ngroup CODE_NR footer \"{NAME}\"\n", {{"a", &first}}, "Feld NAME fehlt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            bindReport(parseTemplate(QString::fromUtf8(c.text)), c.sources);
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError &error) {
            // The check uses contains so the "Zeile n:" prefix need not be spelled out for every
            // case.
            EXPECT_TRUE(QString::fromStdString(error.what()).contains(QString::fromUtf8(c.says))) << error.what();
        }
    }

    // Aliases and field names are matched ignoring case.
    const BoundReport bound = bindReport(parseTemplate("source A\ncolumn name width 10\n"), {{"a", &second}});
    // columnFields holds indexes into the source's field list, so "name" resolves to NAME at index
    // 0.
    EXPECT_EQ(bound.sections[0].columnFields, QList<int>{0});
}

// The third argument of MemoryRowSource gives each field's decimals. A column with its own
// decimals keeps them. A column without any takes the field's: 3 gives "1200.000", while 0 and -1
// both print "1200". The total follows the same rule, and the ha column keeps its explicit 2.
TEST(ReportLayout, AColumnWithoutDecimalsTakesTheFieldsOwn)
{
    struct Case
    {
        int fieldDecimals;
        QStringList lines;
    };
    const QList<Case> cases{
        {0, {"D:  | 1200 | 1200 | 0.12", "D:  | 0 | 0 | 0.00", "T: Gesamt |  | 1200 | 0.12"}},
        {3, {"D:  | 1200 | 1200.000 | 0.12", "D:  | 0 | 0.000 | 0.00", "T: Gesamt |  | 1200.000 | 0.12"}},
        {-1, {"D:  | 1200 | 1200 | 0.12", "D:  | 0 | 0 | 0.00", "T: Gesamt |  | 1200 | 0.12"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fieldDecimals);
        MemoryRowSource rows({"FLAECHE"}, {{1200.0}, {0.0}}, {c.fieldDecimals});
        QStringList lines = describe(layout(QStringLiteral("column FLAECHE width 20 heading m² decimals 0\n"
                                                           "column FLAECHE width 20 heading m² sum\n"
                                                           "column FLAECHE width 20 heading ha decimals 2 divide 10000 sum\n"
                                                           "total Gesamt\n"),
                                            rows));
        // Only detail and total lines are kept, so each case compares just the cells the decimals
        // affect.
        lines.removeIf([](const QString &line) { return !line.startsWith("D:") && !line.startsWith("T:"); });
        EXPECT_EQ(lines, c.lines);
    }
}

// A value wider than its column takes more lines of text: pages are filled by those lines, and
// the repeated column headings count by their own height too.
TEST(ReportLayout, TallLinesFillPagesByTheirHeight)
{
    QList<QVariantList> data;
    for (int i = 1; i <= 5; ++i)
        data << QVariantList{"A", i};
    MemoryRowSource rows({"CODE_NR", "N"}, data);
    // Rows 2 and 4 wrap onto three lines, the column headings onto two.
    const LineHeight height = [](const ReportLine &line) {
        // Column headings count as two lines of text.
        if (line.kind == LineKind::ColumnHeadings)
            return 2;
        // value(0) yields an empty string for lines without cells, so section lines count as one
        // line.
        return line.cells.value(0) == "2" || line.cells.value(0) == "4" ? 3 : 1;
    };
    // The body holds 6 text lines. Page 1 holds S(1) + C(2) + row 1(1) = 4, and row 2's 3 would
    // make 7. Page 2 holds C(2) + row 2(3) + row 3(1) = 6. Page 3 holds C(2) + row 4(3) + row 5(1)
    // = 6.
    const QList<ReportPage> pages =
        layoutPages(bindReport(parseTemplate("section Liste\ncolumn N width 20 heading Nummer\n"), {{"fl_bi", &rows}}), 6,
                    PageTexts{}, height);
    EXPECT_EQ(describe(pages), QStringList({
        "==  / ",
        "S: Liste",
        "C:  | Nummer",
        "D:  | 1",
        "==  / ",
        "C:  | Nummer",
        "D:  | 2",
        "D:  | 3",
        "==  / ",
        "C:  | Nummer",
        "D:  | 4",
        "D:  | 5",
    }));
    for (const ReportPage &page : pages) {
        int used = 0;
        for (const ReportLine &line : page.lines) {
            // Each line stores the height measured for it, and page filling adds up those stored
            // heights.
            EXPECT_EQ(line.height, height(line));
            used += line.height;
        }
        EXPECT_LE(used, 6);
    }
}
