#pragma once

#include "balance/balancelist.h"
#include "balance/balancetables.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

// One record of a balance table as a test writes it.
struct Row
{
    QString code;
    QString designation;
    double value = 0;
    QString handle;
    int number = 0;
    int weight1 = 0, weight2 = 0, weight3 = 0;
    QString type = {};
    double dwellings = 0;
};

// Creates <folder><kind>_<drawing>.DBF with the records in the given order and builds its
// index as the project window does.
inline void writeBalanceTable(const QString &folder, const QString &kind, const QString &drawing, int decimals,
                              const QList<Row> &rows)
{
    ASSERT_TRUE(balance::CREATEOBJEKTDB(drawing, QString::number(decimals), kind, folder));
    balance::FLSERVER table(balance::balanceTableBase(folder, kind, drawing));
    ASSERT_TRUE(table.USED());
    table.TURBOEIN();
    for (const Row &row : rows) {
        ASSERT_TRUE(table.APPEND());
        table.FIELDPUT("CODE_NR", row.code);
        table.FIELDPUT("BEZEICHN", row.designation);
        table.FIELDPUT("FLAECHE", row.value);
        table.FIELDPUT("OBJ_ID", row.handle);
        table.FIELDPUT("LFD_NUM", row.number);
        table.FIELDPUT("WERT1", row.weight1);
        table.FIELDPUT("WERT2", row.weight2);
        table.FIELDPUT("WERT3", row.weight3);
        table.FIELDPUT("TYPUS", row.type);
        table.FIELDPUT("ANZAHL", row.dwellings);
        ASSERT_TRUE(table.SAVERECORD());
    }
    table.TURBOAUS();
    table.CLOSE();
}

// Reads the workbook back with an independent reader: every sheet's name and its non-empty
// cells as "A1" -> value.
inline QJsonObject readWorkbook(const QString &file)
{
    const char *script = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": book.sheetnames, "cells": {}}
for sheet in book.worksheets:
    cells = {}
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                cells[cell.coordinate] = cell.value
    out["cells"][sheet.title] = cells
print(json.dumps(out))
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, file});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A test with an attribute-data folder "SD" in a temporary installation, where the drawing
// "Plan" has its balance tables.
class BalanceFolderTest : public ::testing::Test
{
protected:
    QString folder() const { return m_install.folder("SD") + "/"; }
    void SetUp() override { QDir().mkpath(m_install.folder("SD")); }

    balance::BalanceList read(const QString &kind, balance::BalanceKind balanceKind)
    {
        maker::MYSERVER table(folder() + kind + "_Plan.DBF");
        return balance::readBalanceList(table, balanceKind);
    }

    TempInstallation m_install;
    platform::RecordingMessageService m_messages;
};

// The worked examples: areas N 12,2, lengths N 10,0, quantities.
inline const QList<Row> &areaRows()
{
    static const QList<Row> rows{
        {"0201", "Gewerbegebiet", 500.00, "2B", 3, 1, 0, 0},
        {"0101", "Wohngebiet", 1200.00, "1A", 1, 1, 2, 3},
        {"0101", "Wohngebiet", 800.00, "1F", 2, 1, 2, 3},
    };
    return rows;
}
inline const QList<Row> &lengthRows()
{
    static const QList<Row> rows{{"0701", "Hecke", 1500, "A0", 1}, {"0701", "Hecke", 2500, "A1", 2}};
    return rows;
}
inline const QList<Row> &quantityRows()
{
    static const QList<Row> rows{
        {"0901", "Baum", 3, "C1", 1, 0, 0, 0, "EFH", 2},
        {"0901", "Baum", 2, "C2", 2, 0, 0, 0, "", 0},
        {"0902", "Strauch", 1, "C3", 3, 0, 0, 0, "MFH", 12.5},
    };
    return rows;
}

} // namespace testsupport
