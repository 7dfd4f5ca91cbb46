/*
 * Gives project tests a temporary installation whose work directory holds a new, empty project
 * table with every declared order, built in SetUp; TearDown clears the work directory. addProject
 * appends a numbered project through the project table itself and creates its six folders on disk.
 * projectFolder rebuilds the path a folder field holds, so tests can compare against it.
 */
#pragma once

#include "projects/pm_db.h"
#include "support/tempinstallation.h"

#include <QDate>
#include <QDir>
#include <gtest/gtest.h>

// A temporary installation whose work directory holds a project table with its orders.
class ProjectTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown clears this again, so no later test inherits this installation's directory.
        maker::setWorkDirectory(m_install.dbk());
        createProjectTable();
    }
    void TearDown() override { maker::setWorkDirectory({}); }

    QString dbk() const { return m_install.dbk() + "/"; }

    void createProjectTable() const
    {
        // The table is created from the declared layout, then reopened to build each order listed
        // in INDEXLIST.
        ASSERT_TRUE(maker::MYSERVER::CREATE(dbk() + "PROJEKTE.DBF", projects::PM_DB_KF::structure()));
        maker::MYSERVER table(dbk() + "PROJEKTE.DBF", false);
        ASSERT_TRUE(table.USED());
        for (const projects::OrderSpec &order : projects::PM_DB_KF::INDEXLIST())
            ASSERT_TRUE(table.CREATEORDER(order.name, {}, order.keyExpression));
        ASSERT_TRUE(table.CLOSE());
    }

    // Appends a project whose folders lie below the installation's folder PROJ/<number>.
    void addProject(int number, const QString &name) const
    {
        projects::PM_DB table;
        ASSERT_TRUE(table.APPEND());
        ASSERT_TRUE(table.FIELDPUT("P_NR", number));
        ASSERT_TRUE(table.FIELDPUT("P_NAME", name));
        const QString base = m_install.root() + QString("/PROJ/%1/").arg(number);
        for (const char *field : {"Z_PFAD", "R_PFAD", "S_PFAD", "T_PFAD", "K_PFAD", "M_PFAD"}) {
            // Each folder is named by the field's first letter: project 1000's S_PFAD becomes
            // ROOT/PROJ/1000/S/, ending in a slash just as projectFolder builds it.
            const QString folder = base + QString(field).left(1) + "/";
            QDir().mkpath(folder);
            ASSERT_TRUE(table.FIELDPUT(field, folder));
        }
        // A fixed first-write date and time give the record the same content in every run.
        ASSERT_TRUE(table.FIELDPUT("FIRSTWRITE", QDate(2026, 12, 14)));
        ASSERT_TRUE(table.FIELDPUT("FIRSTTIME", "15:40:00"));
        ASSERT_TRUE(table.CLOSE());
    }

    QString projectFolder(int number, const QString &letter) const
    {
        return m_install.root() + QString("/PROJ/%1/%2/").arg(number).arg(letter);
    }

    testsupport::TempInstallation m_install;
};
