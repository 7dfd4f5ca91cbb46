/*
 * Runs Report end to end. Report loads a template file from the installation's DBK folder and
 * binds it to shared row sources by alias. The result can be written as a PDF, shown as a preview
 * or printed. PDF output is read back through pdftotext, so the tests check the visible text
 * rather than drawing calls. A report whose template is missing or names an unknown source is
 * invalid. It then carries an error text with the file and line and refuses every kind of output.
 * The fixture makes sure a widget application exists and gives each test a fresh temporary
 * installation.
 */
#include "platform/reports/report.h"
#include "platform/reports/reportpreview.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QAction>
#include <QFile>
#include <QPrinter>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

using namespace platform::reports;

namespace {

// The text of a PDF file as poppler's pdftotext reads it; pages end with a form feed.
QString pdfText(const QString &file)
{
    // With -layout, each report row stays on one text line with spaces between the cells, which
    // the " +" patterns below rely on. The "-" argument sends the text to standard output.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // On a timeout or an error exit, a marker text with stderr is returned, so the assertions fail
    // with a readable reason instead of stopping the run.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The lines end in CRLF and start with a comment line. The single non-ASCII byte is read as
// Windows-1252, and the PDF check below expects the heading as "Länge".
const QByteArray kStructureTemplate =
    "# Aufbau der Objektprofil-Datenbank\r\n"
    "pageheader \"{title}\"\r\n"
    "pagefooter \"Seite {page} von {pages}\"\r\n"
    "section \"Felder der Tabellen\"\r\n"
    "column NAME width 50 heading \"Feld\"\r\n"
    "column TYPE width 15 heading \"Typ\"\r\n"
    "column LENGTH width 25 heading \"L\xe4nge\" align right sum\r\n"
    "group NR heading \"Tabelle {NR}\" footer \"Summe Tabelle {NR}\"\r\n"
    "total \"Alle Tabellen\"\r\n";

// Three tables of 60 fields each, too many for two pages.
std::shared_ptr<RowSource> structureRows()
{
    // There are 180 rows in all. LENGTH equals the field number, so each table sums to 1830, and
    // each NAME is unique so its order can be traced.
    QList<QVariantList> rows;
    for (int table = 1; table <= 3; ++table) {
        for (int field = 1; field <= 60; ++field)
            rows << QVariantList{table, QStringLiteral("FELD_%1_%2").arg(table).arg(field), "C", field};
    }
    // Report takes its sources as shared pointers keyed by alias.
    return std::make_shared<MemoryRowSource>(QStringList{"NR", "NAME", "TYPE", "LENGTH"}, rows);
}

class ReportOutput : public ::testing::Test
{
protected:
    // The preview window and QPrinter need a widget application, so one is made sure of before
    // each test.
    void SetUp() override { testsupport::ensureWidgetApplication(); }

    // Each test gets its own installation, and dbk() is the folder the templates are read from.
    testsupport::TempInstallation m_inst;
};

} // namespace

TEST_F(ReportOutput, PdfHoldsEveryPageWithHeadingsGroupSumsAndPageNumbers)
{
    // The file is written in lower case but opened as "BRNT.RPT", so the template name is matched
    // ignoring case.
    m_inst.writeFile("DBK/brnt.rpt", kStructureTemplate);
    Report report(m_inst.dbk(), QStringLiteral("BRNT.RPT"), {{"structure", structureRows()}});
    ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();

    const QString pdf = m_inst.root() + "/Objektprofil.pdf";
    ASSERT_TRUE(report.writePdf(pdf, QStringLiteral("Objektprofil"))) << report.errorText().toStdString();
    const QString text = pdfText(pdf);
    QStringList pages = text.split(u'\f');
    // The final form feed leaves an empty last piece, which is not a page.
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_GE(pages.size(), 3) << text.toStdString();

    // Every page must repeat the title, the column headings and "Seite i von n" with the true page
    // count.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].toStdString());
        const QString &page = pages[i];
        EXPECT_TRUE(page.contains(QStringLiteral("Objektprofil")));
        EXPECT_TRUE(page.contains(QStringLiteral("Seite %1 von %2").arg(i + 1).arg(pages.size())));
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Feld +Typ +Länge"))));
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Felder der Tabellen")));
    // Every field appears once, in order.
    qsizetype at = 0;
    for (int table = 1; table <= 3; ++table) {
        for (int field = 1; field <= 60; ++field) {
            // The line break after the number makes FELD_1_1 unable to match the line of
            // FELD_1_10.
            const QRegularExpression row(QStringLiteral("FELD_%1_%2 +C +%2\\n").arg(table).arg(field));
            const QRegularExpressionMatch match = row.match(text, at);
            ASSERT_TRUE(match.hasMatch()) << table << "/" << field;
            at = match.capturedEnd();
        }
    }
    // 1 + 2 + ... + 60 = 1830 per table.
    for (int table = 1; table <= 3; ++table)
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Summe Tabelle %1 +1830\\n").arg(table))));
    // 3 × 1830 = 5490.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Alle Tabellen +5490\\n"))));
}

TEST_F(ReportOutput, AnInvalidReportPutsOutNothing)
{
    // This installation is fresh and no brnt.rpt has been written, so loading fails and the error
    // names the file.
    Report missing(m_inst.dbk(), QStringLiteral("brnt.rpt"), {{"structure", structureRows()}});
    EXPECT_FALSE(missing.isValid());
    EXPECT_TRUE(missing.errorText().contains(QStringLiteral("brnt.rpt"))) << missing.errorText().toStdString();

    // The template asks for fl_bi, but only "structure" is given. The error carries the full path
    // and the line of the section.
    m_inst.writeFile("DBK/flbil.rpt", "source fl_bi\ncolumn FLAECHE width 20\n");
    Report wrongAlias(m_inst.dbk(), QStringLiteral("flbil.rpt"), {{"structure", structureRows()}});
    EXPECT_FALSE(wrongAlias.isValid());
    EXPECT_EQ(wrongAlias.errorText().toStdString(),
              (m_inst.dbk() + "/flbil.rpt, Zeile 1: Datenquelle fl_bi nicht vorhanden").toStdString());

    const QString pdf = m_inst.root() + "/nichts.pdf";
    EXPECT_FALSE(missing.writePdf(pdf, QStringLiteral("x")));
    EXPECT_FALSE(wrongAlias.writePdf(pdf, QStringLiteral("x")));
    // Neither failed writePdf call may leave a file behind.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(missing.preview(PrintTexts{}));
}

TEST_F(ReportOutput, PreviewShowsThePagesUnderTheCallersTexts)
{
    m_inst.writeFile("DBK/brnt.rpt", kStructureTemplate);
    Report report(m_inst.dbk(), QStringLiteral("brnt.rpt"), {{"structure", structureRows()}});
    ASSERT_TRUE(report.isValid());

    // The window title is taken from the first text, and the third text becomes the first toolbar
    // action.
    ReportPreview preview(report, PrintTexts{"Objektprofil", "Objektprofil.prn", "Drucken",
                                             "Drucke Aufbau der Objektprofil-Datenbank..."});
    preview.show();
    // Handles the events that follow show before the window is inspected.
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.windowTitle(), "Objektprofil");
    EXPECT_GE(preview.pageCount(), 3);
    QStringList actions;
    // Only the first toolbar found is read, and separators are skipped.
    for (const QAction *action : preview.findChild<QToolBar *>()->actions()) {
        if (!action->isSeparator())
            actions << action->text();
    }
    EXPECT_EQ(actions, QStringList({"Drucken", "Vergrößern", "Verkleinern", "Ganze Seite", "Schließen"}));
}

TEST_F(ReportOutput, PrintingGoesToThePrinterUnderTheCallersTitle)
{
    // The file is stored as "Linbil.rpt" and opened below as "linbil.rpt".
    m_inst.writeFile("DBK/Linbil.rpt", "pageheader \"{title}\"\r\ncolumn CODE_NR width 20\r\n"
                                       "column LAENGE width 30 align right decimals 2 sum\r\ntotal \"Summe\"\r\n");
    auto rows = std::make_shared<MemoryRowSource>(QStringList{"CODE_NR", "LAENGE"},
                                                  QList<QVariantList>{{"2100", 1500.0}, {"2200", 2500.0}});
    Report report(m_inst.dbk(), QStringLiteral("linbil.rpt"), {{"fl_bi", rows}});
    ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();

    // A PDF-format printer lets the printed output be read back like a file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_inst.root() + "/druck.pdf");
    ASSERT_TRUE(report.printTo(printer, PrintTexts{"Längenbilanz", "Längenbilanz.prn", "Drucken", "Drucke Längenbilanz..."}));
    // The caller's title becomes the print job's document name.
    EXPECT_EQ(printer.docName(), "Längenbilanz");
    const QString text = pdfText(m_inst.root() + "/druck.pdf");
    EXPECT_TRUE(text.contains(QStringLiteral("Längenbilanz"))) << text.toStdString();
    // 1500.00 + 2500.00 = 4000.00. The \s+ lets each row and the total sit on their own lines.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("2100 +1500.00\\s+2200 +2500.00\\s+Summe +4000.00")))) << text.toStdString();
}
