/*
 * Tests structureReport and PRINTBRNTSTRUCTURE, which print the dictionary's STRUCTURE.DBF through
 * the brnt.rpt template in the DBK folder. The fixture copies the template into place and builds
 * the table through MYSERVER. The main test renders a PDF and reads its text back with the
 * external pdftotext tool. The others remove the table or the template and check that the report
 * is invalid or that a message names what is missing.
 */
#include "app/commands/structurereport.h"

#include "maker/myserver.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace app::commands;

namespace {

// Extracts the PDF's text with its layout kept. A failed start, a run over 30 seconds or a nonzero
// exit yields a marker text, so the comparison fails and shows the marker.
QString pdfText(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(process.readAllStandardOutput());
}

class StructureReport : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::ensureWidgetApplication(); }

    void shipTemplate()
    {
        // BRNT_TEMPLATE is a macro holding the template's path; its bytes are copied unchanged to
        // DBK/brnt.rpt.
        QFile shipped(QStringLiteral(BRNT_TEMPLATE));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        m_inst.writeFile("DBK/brnt.rpt", shipped.readAll());
    }

    // The dictionary's structure table, rows appended out of order, one of them deleted.
    void writeStructureTable()
    {
        const maker::Structure layout{{"NR", "N", 4, 0}, {"NAME", "C", 10, 0}, {"TYPE", "C", 1, 0},
                                      {"LENGTH", "N", 3, 0}, {"DECS", "N", 2, 0}, {"DEFAULT", "C", 20, 0}};
        const QString file = m_inst.dbk() + "/STRUCTURE.DBF";
        ASSERT_TRUE(maker::MYSERVER::CREATE(file, layout));
        maker::MYSERVER table(file, false);
        ASSERT_TRUE(table.USED());
        // The key is NR as text, right-aligned in four places, followed by the upper-cased name,
        // so the seek below puts three spaces before the 1.
        ASSERT_TRUE(table.CREATEORDER("NR", {}, "STR(NR)+UPPER(NAME)"));
        const QList<QVariantList> rows{{2, "FLAECHE", "N", 12, 2, "0"},
                                       {1, "P_NAME", "C", 40, 0, ""},
                                       {1, "GELOESCHT", "C", 5, 0, ""},
                                       {1, "P_NR", "N", 6, 0, "1000"}};
        for (const QVariantList &row : rows) {
            ASSERT_TRUE(table.APPEND());
            for (int i = 0; i < row.size(); ++i)
                ASSERT_TRUE(table.FIELDPUT(i + 1, row[i]));
            ASSERT_TRUE(table.COMMIT());
        }
        ASSERT_TRUE(table.SEEK("   1GELOESCHT"));
        ASSERT_TRUE(table.DELETERECORD());
        ASSERT_TRUE(table.CLOSE());
    }

    testsupport::TempInstallation m_inst;
};

TEST_F(StructureReport, TheShippedTemplatePrintsEveryTableWithItsFieldsInIndexOrder)
{
    shipTemplate();
    writeStructureTable();
    platform::reports::Report report = structureReport(m_inst.dbk());
    ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();
    const QString pdf = m_inst.root() + "/struktur.pdf";
    ASSERT_TRUE(report.writePdf(pdf, structurePrintTexts().title));

    const QStringList lines = pdfText(pdf).split('\n');
    QStringList content;
    // Blank lines are dropped and runs of spaces collapsed, so the comparison ignores the spacing
    // of the PDF layout.
    for (const QString &line : lines) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty())
            content << simplified;
    }
    // Rows are grouped by NR and sorted by name within each table, and the deleted GELOESCHT row
    // is absent.
    EXPECT_EQ(content, (QStringList{"Objektprofil", "Aufbau der Objektprofil-Datenbank",
                                    "Feld Typ Länge Dezimalstellen Vorgabewert", "Tabelle Nr. 1",
                                    "P_NAME C 40 0", "P_NR N 6 0 1000", "Tabelle Nr. 2", "FLAECHE N 12 2 0",
                                    "Seite 1 von 1"}))
        << content.join(" | ").toStdString();
}

TEST_F(StructureReport, WithoutTemplateOrTableTheReportIsNotValid)
{
    writeStructureTable();
    EXPECT_FALSE(structureReport(m_inst.dbk()).isValid());
    QFile::remove(m_inst.dbk() + "/STRUCTURE.DBF");
    shipTemplate();
    EXPECT_FALSE(structureReport(m_inst.dbk()).isValid());
}

TEST_F(StructureReport, PrintingWithoutTableOrTemplateSaysWhatIsMissing)
{
    platform::RecordingMessageService messages;
    shipTemplate();
    PRINTBRNTSTRUCTURE(m_inst.dbk());
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, "Objektdatenbankstruktur drucken");
    EXPECT_EQ(messages.boxes()[0].text, "Ich habe die Tabelle " + m_inst.dbk()
                                            + "/STRUCTURE.DBF nicht gefunden!\r\nOhne sie kann ich den Aufbau der "
                                              "Objektprofil-Datenbank nicht drucken.");

    writeStructureTable();
    // With the table back and the template removed, the second message names brnt.rpt.
    QFile::remove(m_inst.dbk() + "/brnt.rpt");
    PRINTBRNTSTRUCTURE(m_inst.dbk());
    ASSERT_EQ(messages.boxes().size(), 2);
    EXPECT_TRUE(messages.boxes()[1].text.contains("brnt.rpt")) << messages.boxes()[1].text.toStdString();
}

} // namespace
