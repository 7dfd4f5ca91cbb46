/*
 * Tests writing balance lists into an xlsx workbook. workbookFile and workbookTitleName derive the
 * file and the title from a balance table's path. writeBalanceWorkbook puts each balance into the
 * sheet of its kind, and an optional list of schema rows adds a fourth sheet.
 * testsupport::readWorkbook reads the result back as JSON: a "sheets" array plus "cells" keyed by
 * sheet and cell address. Each test first writes balance tables into the fixture's folder so that
 * read() can load them.
 */
#include "balance/balanceworkbook.h"
#include "balancefixture.h"
#include "platform/recordingmessageservice.h"
#include "support/readonlyfolder.h"
#include "support/tempinstallation.h"
#include "xbase/filesizelimit.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <optional>

using namespace balance;

namespace {

using WorkbookTest = testsupport::BalanceFolderTest;

} // namespace

TEST_F(WorkbookTest, EachBalanceIsWrittenIntoTheSheetOfItsKind)
{
    // Two tables of different kinds share the name "Plan" in one folder, "FL" for areas and "ME"
    // for quantities, so one workbook takes both.
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, testsupport::areaRows());
    testsupport::writeBalanceTable(folder(), "ME", "Plan", 0, testsupport::quantityRows());
    const QString areaTable = folder() + "FL_Plan.DBF";
    // The kind prefix is dropped from the table name, so "FL_Plan.DBF" gives "Plan.xlsx" in the
    // same folder; the title also drops the prefix from the folder and the extension, so
    // "/p/FL_SD/FL_Plan.DBF" gives "/p/SD/Plan".
    const QString file = workbookFile(areaTable);
    EXPECT_EQ(file, folder() + "Plan.xlsx");
    EXPECT_EQ(workbookTitleName("/p/FL_SD/FL_Plan.DBF"), "/p/SD/Plan");

    QString error;
    // The error text is filled only when the write fails, and it is printed if the assertion stops
    // the test.
    ASSERT_TRUE(writeBalanceWorkbook(file, workbookTitleName(areaTable),
                                     {read("FL", BalanceKind::Areas), read("ME", BalanceKind::Quantities)}, &error))
        << error.toStdString();

    const QJsonObject book = testsupport::readWorkbook(file);
    // Sheet positions follow the kind rather than the order of the list: areas first and
    // quantities third, with the second sheet left under the name "Tabelle2".
    EXPECT_EQ(book["sheets"].toArray(), QJsonArray({"Flächenbilanz", "Tabelle2", "Mengenbilanz"}));
    const QJsonObject areas = book["cells"].toObject()["Flächenbilanz"].toObject();
    const QString name = workbookTitleName(areaTable);
    // The title is in A1, the per-record section starts at row 4 with its header in row 6, and the
    // cumulative section starts at row 13. There D16 shows 0.2 under "Größe ha" for the 2000 m² of
    // key 0101 (2000 / 10000).
    const QList<std::pair<QString, QJsonValue>> areaCells{
        {"A1", "Flächenbilanz für " + name},
        {"A4", "Einzelnachweis der Flächen (aufgelistet nach Schlüsselnummer)"},
        {"A6", "Schlüssel"}, {"C6", "Größe m²"}, {"E6", "ID"}, {"I6", "WERT3"},
        {"A7", "0101"}, {"B7", "Wohngebiet"}, {"C7", 1200}, {"D7", 0.12}, {"E7", "1A"}, {"F7", 1}, {"I7", 3},
        {"A9", "0201"}, {"D9", 0.05},
        {"A13", "Kumulierter Nachweis der Flächen (aufgelistet nach Schlüsselnummer)"},
        {"D15", "Größe ha"},
        {"A16", "0101"}, {"C16", 2000}, {"D16", 0.2}, {"A17", "0201"}, {"C17", 500},
    };
    for (const auto &[cell, value] : areaCells)
        EXPECT_EQ(areas[cell], value) << cell.toStdString();
    // Only two keys are cumulated, so row 18 stays empty, and A10 carries no key.
    EXPECT_FALSE(areas.contains("A18"));
    EXPECT_FALSE(areas.contains("A10"));

    const QJsonObject quantities = book["cells"].toObject()["Mengenbilanz"].toObject();
    // The quantity sheet uses the same rows, but the cumulative section counts objects under
    // "Anzahl", e.g. 5 for key 0901.
    const QList<std::pair<QString, QJsonValue>> quantityCells{
        {"A4", "Einzelnachweis der Objekte (aufgelistet nach Schlüsselnummer)"},
        {"C6", "ID"}, {"H6", "GEBÄUDETYPUS"}, {"I6", "WOHNEINHEITEN"},
        {"A7", "0901"}, {"C7", "C1"}, {"H7", "EFH"}, {"I7", 2}, {"I9", 12.5},
        {"C15", "Anzahl"}, {"A16", "0901"}, {"C16", 5}, {"C17", 1},
    };
    for (const auto &[cell, value] : quantityCells)
        EXPECT_EQ(quantities[cell], value) << cell.toStdString();
}

// A workbook the system refuses is reported in German with the system's cause, and nothing of
// it is left: the folder missing, a folder no file can be made in, a file-size limit the
// workbook passes (as a full disk would).
TEST_F(WorkbookTest, AWorkbookThatCannotBeWrittenIsReportedInGermanWithTheCause)
{
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, testsupport::areaRows());
    const QString locked = folder() + "GESPERRT";
    ASSERT_TRUE(QDir().mkpath(locked));
    // Refusal depends on permissions, which do not bind the superuser, so the test is skipped
    // where the folder still accepts files.
    const testsupport::ReadOnlyFolder readOnly(locked);
    if (!readOnly.refuses())
        GTEST_SKIP() << "no folder here refuses the superuser";
    // Each case gives the target file, an optional process file-size limit (rlim_t, in bytes) and
    // the German cause expected after the fixed sentence.
    const struct
    {
        const char *name;
        QString file;
        std::optional<rlim_t> sizeLimit;
        QString cause;
    } cases[] = {
        {"missing folder", folder() + "fehlt/Plan.xlsx", {}, "Den Ordner gibt es nicht."},
        {"read-only folder", locked + "/Plan.xlsx", {}, "Die Berechtigung zum Schreiben fehlt."},
        {"file-size limit", folder() + "Plan.xlsx", 2048, "Die Datei überschreitet die zulässige Größe."},
    };
    const BalanceList areas = read("FL", BalanceKind::Areas);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        bool written = false;
        {
            // The limit lives only in this block, so the existence check and the following cases
            // run without it.
            std::optional<xbasetest::FileSizeLimit> full;
            if (c.sizeLimit)
                full.emplace(*c.sizeLimit);
            written = writeBalanceWorkbook(c.file, "x", {areas}, &error);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error.toStdString(),
                  ("Die Arbeitsmappe " + c.file + " konnte nicht geschrieben werden. " + c.cause).toStdString());
        // Even a write stopped midway by the size limit must leave no partial workbook behind.
        EXPECT_FALSE(QFileInfo::exists(c.file));
    }
}

TEST_F(WorkbookTest, TheSchemaBalanceGoesIntoTheFourthSheetByLevel)
{
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, testsupport::areaRows());
    const BalanceList areas = read("FL", BalanceKind::Areas);
    // Gesamt is the root sum, Wohnen a group under it and 0101 an area under Wohnen. The last
    // string names the parent in upper case, and only the area has the flag set and a code.
    const QList<SchemaNode> nodes{{"Gesamt", false, {}, "ROOT"}, {"Wohnen", false, {}, "GESAMT"},
                                  {"0101 Wohngebiet", true, "0101", "WOHNEN"}};
    const QList<SchemaRow> rows = schemaRows(buildSchemaBalance(nodes, areas, 2));
    const QString file = folder() + "Plan.xlsx";
    QString error;
    ASSERT_TRUE(writeBalanceWorkbook(file, "/p/SD/Plan", {areas}, &error, rows)) << error.toStdString();

    const QJsonObject book = testsupport::readWorkbook(file);
    // The schema sheet takes the fourth position, so "Tabelle3" fills the third even without a
    // quantity balance.
    EXPECT_EQ(book["sheets"].toArray(), QJsonArray({"Flächenbilanz", "Tabelle2", "Tabelle3", "Flächenbilanzschema"}));
    const QJsonObject schema = book["cells"].toObject()["Flächenbilanzschema"].toObject();
    // Each level moves one column right (sum in A, group in B, areas in C), one row per node. Each
    // label carries the total in m² with two decimals: the two 0101 records, 800 and 1200, add up
    // to the 2000 of WOHNEN and GESAMT.
    const QList<std::pair<QString, QJsonValue>> cells{
        {"A1", "Flächenbilanzschema für /p/SD/Plan"}, {"A5", "GESAMT    (2000.00 m²)"},
        {"B6", "WOHNEN    (2000.00 m²)"},             {"C7", "Wohngebiet    (800.00 m²)"},
        {"C8", "Wohngebiet    (1200.00 m²)"},
    };
    for (const auto &[cell, value] : cells)
        EXPECT_EQ(schema[cell], value) << cell.toStdString();
    // Exactly five cells: the title and the four node rows.
    EXPECT_EQ(schema.size(), 5);
}
