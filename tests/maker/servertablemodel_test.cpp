/*
 * Checks ServerTableModel, which shows the records of a MYSERVER table as rows. Rows follow the
 * controlling order and leave deleted records out, and pending field changes show at once. Appends
 * reset the model, suspended notifications hold changes back until they are reset, and edited
 * cells are written into their record. Each test runs a QAbstractItemModelTester that fails it on
 * any inconsistent model signal.
 */
#include "maker/myserver.h"
#include "maker/servertablemodel.h"
#include "support/tempinstallation.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace maker;

namespace {

class ServerModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setWorkDirectory(m_install.dbk());
        ASSERT_TRUE(MYSERVER::CREATE("PLAENE", {{"NAME", "C", 10, 0}, {"FLAECHE", "N", 10, 2}}));
        MYSERVER server("PLAENE");
        // Records 1 to 4 are Mitte 3.5, Ost 12.0, Nord 1.25 and Alt 0.0; record 4 is then deleted,
        // so each test starts with three live rows.
        for (const auto &[name, area] : {std::pair{"Mitte", 3.5}, {"Ost", 12.0}, {"Nord", 1.25}, {"Alt", 0.0}}) {
            ASSERT_TRUE(server.APPEND());
            server.FIELDPUT("NAME", QString(name));
            server.FIELDPUT("FLAECHE", area);
        }
        server.GOTO(4);
        ASSERT_TRUE(server.DELETERECORD());
        // The NAME tag sorts on UPPER(NAME).
        ASSERT_TRUE(server.CREATEORDER("NAME", {}, "UPPER(NAME)"));
        ASSERT_TRUE(server.UNLOCK());
    }
    void TearDown() override { setWorkDirectory({}); }

    static QStringList names(const ServerTableModel &model)
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, 0).data().toString();
        return texts;
    }

    testsupport::TempInstallation m_install;
};

} // namespace

TEST_F(ServerModel, RowsFollowTheControllingOrderWithoutDeletedRecords)
{
    MYSERVER server("PLAENE");
    ASSERT_TRUE(server.SETORDER("NAME"));
    ASSERT_TRUE(server.GOTO(2));
    ServerTableModel model(&server);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // In NAME order, with Alt deleted: row 0 Mitte (record 1), row 1 Nord (3), row 2 Ost (2). So
    // row 1 maps to record 3, record 2 to row 2, and deleted record 4 to -1.
    EXPECT_EQ(names(model), QStringList({"Mitte", "Nord", "Ost"}));
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "FLAECHE");
    EXPECT_EQ(model.index(1, 1).data().toString(), "1.25");
    EXPECT_EQ(model.recordOfRow(1), 3u);
    EXPECT_EQ(model.rowOfRecord(2), 2);
    EXPECT_EQ(model.rowOfRecord(4), -1);
    EXPECT_EQ(server.RECNO(), 2u);   // the walk put the server back
}

TEST_F(ServerModel, FollowsTheServersChanges)
{
    MYSERVER server("PLAENE");
    ASSERT_TRUE(server.SETORDER("NAME"));
    ServerTableModel model(&server);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    ASSERT_TRUE(server.GOTO(3));
    ASSERT_TRUE(server.FIELDPUT("FLAECHE", 7.0));   // pending, shown at once
    // FLAECHE has two decimals, so 7.0 shows as "7.00"; a pending change sends dataChanged but no
    // reset.
    EXPECT_EQ(model.index(model.rowOfRecord(3), 1).data().toString(), "7.00");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 1);

    // An append resets the model once, and the new record 5 joins as a fourth row.
    ASSERT_TRUE(server.APPEND());
    ASSERT_TRUE(server.FIELDPUT("NAME", QString("Beta")));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(server.RECNO(), 5u);
    EXPECT_EQ(model.index(model.rowOfRecord(5), 0).data().toString(), "Beta");

    // Deleting record 1 (Mitte) drops its row.
    ASSERT_TRUE(server.GOTO(1));
    ASSERT_TRUE(server.DELETERECORD());
    EXPECT_EQ(names(model), QStringList({"Beta", "Nord", "Ost"}));

    // While notifications are suspended the model keeps its rows; RESETNOTIFICATION brings it up
    // to date, and record 2 renamed Zentrum sorts last.
    server.SUSPENDNOTIFICATION();
    ASSERT_TRUE(server.GOTO(2));
    ASSERT_TRUE(server.FIELDPUT("NAME", QString("Zentrum")));
    ASSERT_TRUE(server.COMMIT());
    EXPECT_EQ(names(model), QStringList({"Beta", "Nord", "Ost"}));   // not told yet
    server.RESETNOTIFICATION();
    EXPECT_EQ(names(model), QStringList({"Beta", "Nord", "Zentrum"}));

    // A closed server leaves the model with no rows and no columns.
    server.CLOSE();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(ServerModel, EditedCellsGoIntoTheirRecord)
{
    MYSERVER server("PLAENE");
    ASSERT_TRUE(server.SETORDER("NAME"));
    ASSERT_TRUE(server.GOTO(1));
    ServerTableModel model(&server);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex ostArea = model.index(model.rowOfRecord(2), 1);
    EXPECT_TRUE(model.flags(ostArea) & Qt::ItemIsEditable);

    // Text that is no number is refused without moving the server. A number is accepted, moves the
    // server to the edited record 2 and is shown as stored.
    EXPECT_FALSE(model.setData(ostArea, "zwölf"));
    EXPECT_EQ(server.RECNO(), 1u);
    EXPECT_TRUE(model.setData(ostArea, "12.75"));
    EXPECT_EQ(server.RECNO(), 2u);
    EXPECT_EQ(server.FIELDGET("FLAECHE").toDouble(), 12.75);
    EXPECT_EQ(ostArea.data().toString(), "12.75");
}
