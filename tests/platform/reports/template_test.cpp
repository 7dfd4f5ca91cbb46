/*
 * Checks that parseTemplate turns report template text into a ReportTemplate and that malformed
 * input raises TemplateError. Page-wide settings such as font, orientation, margins, header and
 * footer must come before the first section. Each section then collects its source, columns,
 * groups, total and details flag. Columns written before any section line open an implicit first
 * section. Errors carry a 1-based line, or 0 when the template has no section. loadTemplate also
 * adds the file path and decodes the file as Windows-1252.
 */
#include "platform/reports/reporttemplate.h"
#include "support/tempinstallation.h"

#include <gtest/gtest.h>

using namespace platform::reports;

TEST(ReportTemplate, ReadsPageSettingsSectionsColumnsGroupsAndTotals)
{
    // CRLF endings, a comment line, a blank line and indentation are all accepted. Doubled quotes
    // inside a quoted text stand for one literal quote.
    const ReportTemplate layout = parseTemplate(QStringLiteral(
        "# Flächenbilanz\r\n"
        "font \"DejaVu Sans\" 8.5\r\n"
        "orientation landscape\r\n"
        "margins 12\r\n"
        "pageheader \"{title} vom {date}\"\r\n"
        "pagefooter \"Seite {page} von {pages}\"\r\n"
        "\r\n"
        "section \"Einzelnachweis der Flächen\"\r\n"
        "  source fl_bi\r\n"
        "  column CODE_NR width 20 heading \"Schlüssel\"\r\n"
        "  column FLAECHE width 25 heading \"Größe ha\" align right decimals 2 divide 10000 sum\r\n"
        "  group CODE_NR heading \"Schlüssel {CODE_NR}\" footer \"Summe {CODE_NR}\"\r\n"
        "  total \"Gesamt\"\r\n"
        "section \"\"\r\n"
        "  column CODE_NR width 20 heading \"\"\"Kumuliert\"\"\"\r\n"
        "  group CODE_NR footer values\r\n"
        "  details no\r\n"));

    EXPECT_EQ(layout.fontFamily, "DejaVu Sans");
    EXPECT_DOUBLE_EQ(layout.fontPoints, 8.5);
    EXPECT_EQ(layout.orientation, Orientation::Landscape);
    EXPECT_DOUBLE_EQ(layout.marginMm, 12);
    EXPECT_EQ(layout.pageHeader, "{title} vom {date}");
    EXPECT_EQ(layout.pageFooter, "Seite {page} von {pages}");
    ASSERT_EQ(layout.sections.size(), 2);

    const Section &items = layout.sections[0];
    EXPECT_EQ(items.line, 8);
    EXPECT_EQ(items.heading, "Einzelnachweis der Flächen");
    EXPECT_EQ(items.source, "fl_bi");
    ASSERT_EQ(items.columns.size(), 2);
    EXPECT_EQ(items.columns[0].heading, "Schlüssel");
    EXPECT_EQ(items.columns[0].align, Align::Left);
    EXPECT_FALSE(items.columns[0].sum);
    const Column &area = items.columns[1];
    EXPECT_EQ(area.field, "FLAECHE");
    EXPECT_DOUBLE_EQ(area.widthMm, 25);
    EXPECT_EQ(area.align, Align::Right);
    EXPECT_EQ(area.decimals, 2);
    EXPECT_DOUBLE_EQ(area.divisor, 10000);
    EXPECT_TRUE(area.sum);
    ASSERT_EQ(items.groups.size(), 1);
    EXPECT_EQ(items.groups[0].heading, "Schlüssel {CODE_NR}");
    EXPECT_EQ(items.groups[0].footer, FooterKind::Text);
    EXPECT_EQ(items.groups[0].footerText, "Summe {CODE_NR}");
    EXPECT_EQ(items.total, "Gesamt");
    // A section without a details line prints its details.
    EXPECT_TRUE(items.details);

    const Section &cumulative = layout.sections[1];
    EXPECT_EQ(cumulative.columns[0].heading, "\"Kumuliert\"");
    EXPECT_EQ(cumulative.groups[0].footer, FooterKind::Values);
    EXPECT_FALSE(cumulative.details);
    // A section without a total line has no total, and an empty quoted heading is allowed.
    EXPECT_FALSE(cumulative.total.has_value());
}

TEST(ReportTemplate, ColumnsBeforeAnySectionLineFormTheFirstSection)
{
    const ReportTemplate layout = parseTemplate(QStringLiteral("pageheader x\ncolumn NAME width 40\n"));
    ASSERT_EQ(layout.sections.size(), 1);
    EXPECT_EQ(layout.sections[0].line, 2);
    EXPECT_TRUE(layout.sections[0].heading.isEmpty());
    EXPECT_TRUE(layout.sections[0].source.isEmpty());
}

TEST(ReportTemplate, MalformedTemplatesNameTheLineAtFault)
{
    struct Case
    {
        const char *text;
        int line;
        const char *says;
    };
    const Case cases[] = {
        {"column NAME width 10\ncolum NAME width 10\n", 2, "unbekanntes Schlüsselwort „colum“"},
        {"column NAME width 10 heading \"Name\n", 1, "Anführungszeichen nicht geschlossen"},
        {"column NAME width 10 heading \"Na\"me\n", 1, "Leerzeichen nach dem Text"},
        {"column NAME width 10 heading Na\"me\n", 1, "Anführungszeichen mitten im Wort"},
        {"column NAME\n", 1, "ohne Breite"},
        {"column NAME width\n", 1, "die Breite fehlt"},
        {"column NAME width zehn\n", 1, "„zehn“ ist keine gültige Zahl"},
        {"column NAME width 0\n", 1, "keine gültige Zahl"},
        {"column NAME width 10 decimals 2.5x\n", 1, "keine gültige Zahl"},
        {"column NAME width 10 divide 0\n", 1, "keine gültige Zahl"},
        {"column NAME width 10 align middle\n", 1, "left oder right"},
        {"column NAME width 10 bold\n", 1, "unbekannte Spaltenangabe „bold“"},
        {"column 1NAME width 10\n", 1, "kein gültiger Name"},
        {"column NAME width 10\ngroup NAME heading \"{NAME\"\n", 2, "Platzhalter nicht geschlossen"},
        {"column NAME width 10\ngroup NAME heading \"{}\"\n", 2, "leerer Platzhalter"},
        {"column NAME width 10\ngroup NAME footer \"a}b\"\n", 2, "„}“ ohne „{“"},
        {"column NAME width 10\ngroup NAME footer \"{A B}\"\n", 2, "kein Feldname"},
        {"column NAME width 10\ngroup NAME sorted\n", 2, "unbekannte Gruppenangabe"},
        {"pagefooter \"Seite {seite}\"\ncolumn NAME width 10\n", 1, "unbekannter Platzhalter {seite}"},
        {"column NAME width 10\nfont Sans 9\n", 2, "font gehört vor den ersten Abschnitt"},
        {"margins 10\nmargins 12\ncolumn NAME width 10\n", 2, "margins doppelt"},
        {"font Sans 200\ncolumn NAME width 10\n", 1, "Schriftgröße"},
        {"orientation sideways\ncolumn NAME width 10\n", 1, "portrait oder landscape"},
        {"column NAME width 10\ndetails maybe\n", 2, "yes oder no"},
        {"column NAME width 10\ntotal \"A\"\ntotal \"B\"\n", 3, "Gesamtsumme des Abschnitts doppelt"},
        {"source a\nsource b\ncolumn NAME width 10\n", 2, "Datenquelle des Abschnitts doppelt"},
        {"column NAME width 10 extra\n", 1, "unbekannte Spaltenangabe „extra“"},
        {"section \"A\" \"B\"\ncolumn NAME width 10\n", 1, "überzähliges Argument „B“"},
        {"column NAME width 10\nsection \"leer\"\n\n", 2, "Abschnitt ohne Spalten"},
        {"column NAME width 10\ndetails no\n", 1, "druckt nichts"},
        {"# nur ein Kommentar\n", 0, "keinen Abschnitt"},
        {"section a\ncolumn N width 10 sum\ntotal Summe\n", 1, "Summentext ohne Platz"},
        {"column N width 10 sum\ngroup G footer \"Summe {G}\"\n", 1, "Summentext ohne Platz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseTemplate(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError &error) {
            // The line is compared on its own, apart from the message, so a wrong line fails even
            // when the text matches.
            EXPECT_EQ(error.line(), c.line);
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.says))) << error.what();
        }
    }
}

TEST(ReportTemplate, LoadingNamesFileAndLineAndReadsWindows1252)
{
    testsupport::TempInstallation inst;
    // The literal is split because a hex escape keeps reading hex digits, so "\xdfe" would form
    // one escape. The two bytes must decode as Windows-1252 to "Größe".
    const QString good = inst.writeFile("DBK/gut.rpt", "column NAME width 10 heading \"Gr\xf6\xdf" "e\"\r\n");
    EXPECT_EQ(loadTemplate(good).sections[0].columns[0].heading, "Größe");

    const QString bad = inst.writeFile("DBK/schlecht.rpt", "column NAME width 10\r\n\r\nspalte X\r\n");
    try {
        loadTemplate(bad);
        ADD_FAILURE() << "accepted";
    } catch (const TemplateError &error) {
        EXPECT_EQ(error.file(), bad);
        // what() joins the path, the 1-based line (3, counting the blank line) and the message.
        EXPECT_EQ(QString::fromStdString(error.what()), bad + ", Zeile 3: unbekanntes Schlüsselwort „spalte“");
    }

    // A file that does not exist is also reported as a TemplateError.
    EXPECT_THROW(loadTemplate(inst.dbk() + "/fehlt.rpt"), TemplateError);
}
