/*
 * Supplies the shared gtest fixture for the explorer tests. For each test it makes a temporary
 * installation, points the work directory at it, and creates an empty project table with two index
 * orders and a project counter seeded at 1000. TearDown clears the work directory again. FakeShell
 * stands in for the program, recording pages opened, new-project requests and the chooser window,
 * and holding the changed flag the explorer polls. The helpers add projects with fixed dates and
 * six folders, mark all records deleted, and read back live records or project numbers.
 */
#pragma once

#include "maker/dbautoinc.h"
#include "maker/myserver.h"
#include "projects/explorer/projectshell.h"
#include "projects/explorer/projecttable.h"
#include "projects/pm_db.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

namespace explorertest {

// The project table's layout as the program creates it.
inline maker::Structure projectStructure()
{
    // Each entry is name, xBase type, width and decimals: N numeric, C character, M memo and D
    // date; P_NR is the numeric project id.
    return {
        {"P_NR", "N", 8, 0},      {"P_NAME", "C", 200, 0},   {"INFO", "M", 10, 0},       {"VERZEICHN", "C", 200, 0},
        {"T_PFAD", "C", 200, 0},  {"K_PFAD", "C", 200, 0},   {"Z_PFAD", "C", 200, 0},    {"S_PFAD", "C", 200, 0},
        {"R_PFAD", "C", 200, 0},  {"M_PFAD", "C", 200, 0},   {"T_EXT", "C", 3, 0},       {"K_EXT", "C", 3, 0},
        {"Z_EXT", "C", 3, 0},     {"S_EXT", "C", 3, 0},      {"R_EXT", "C", 3, 0},       {"M_EXT", "C", 3, 0},
        {"FIRSTTIME", "C", 8, 0}, {"FIRSTWRITE", "D", 8, 0}, {"LASTTIME", "C", 8, 0},    {"LASTWRITE", "D", 8, 0},
        {"ERZEUGER", "C", 20, 0}, {"BEARBEITER", "C", 20, 0}, {"INFO_1", "C", 30, 0},    {"INFO_2", "C", 30, 0},
        {"INFO_3", "C", 30, 0},   {"USER", "C", 20, 0},      {"AKT_ZEICH", "C", 8, 0},   {"LW", "C", 2, 0},
        {"ART", "C", 10, 0},
    };
}

// The shell as the explorer and the dialogs see it, recording what they ask of it.
struct FakeShell : projects::ProjectShell
{
    // Names here must be upper case, because ISOPENPROJEKT matches the argument exactly.
    QStringList openProjects; // upper case
    QList<QStringList> opened; // name, page, file
    // Read and reset by the explorer when it checks whether the project table changed elsewhere;
    // tests set it to force a rebuild.
    bool changed = false;
    // Holds the last window handed over through setNPROJEKTLADEN; it stays null if none was.
    QWidget *chooser = nullptr;
    int newProjectCalls = 0;

    bool ISOPENPROJEKT(const QString &upperName) const override { return openProjects.contains(upperName); }
    void DATEIPROJEKTBEARBEITEN(const QString &name, const QString &page, const QString &file) override
    {
        opened.append({name, page, file});
    }
    bool PROJEKTCHANGED() const override { return changed; }
    void setPROJEKTCHANGED(bool value) override { changed = value; }
    void setNPROJEKTLADEN(QWidget *window) override { chooser = window; }
    void DATEIPROJEKTNEU() override { ++newProjectCalls; }
};

// A temporary installation whose work directory holds an empty project table with its two
// orders and the id counter P_NR at 1000.
class ExplorerTest : public ::testing::Test
{
protected:
    // Makes sure a widget application exists once per suite, before any test builds a window.
    static void SetUpTestSuite() { testsupport::ensureWidgetApplication(); }

    void SetUp() override
    {
        // Set first, so that the table opened below by its bare name and the counter both work
        // inside this installation.
        maker::setWorkDirectory(m_install.dbk());
        QString error;
        ASSERT_TRUE(maker::MYSERVER::CREATE(QDir(m_install.dbk()).filePath("PROJEKTE.DBF"), projectStructure(),
                                            QStringLiteral("DBFCDX"), &error))
            << error.toStdString();
        maker::MYSERVER table(QStringLiteral("PROJEKTE"), false);
        // PROJ_NR orders by the number as an 8-wide string, and PROJEKTE by the upper-cased name,
        // so name order ignores case.
        ASSERT_TRUE(table.CREATEORDER("PROJ_NR", {}, "STR(P_NR,8,0)"));
        ASSERT_TRUE(table.CREATEORDER("PROJEKTE", {}, "UPPER(P_NAME)"));
        table.CLOSE();
        maker::dbAutoInc counter;
        // With the seed at 1000, the first addProject gets number 1000, which the tests find as
        // tree item P_1000.
        ASSERT_TRUE(counter.SEEDCOUNTER(QStringLiteral("P_NR"), 1000));
    }

    // Clears the work directory so that nothing still points into the temporary installation once
    // it goes away.
    void TearDown() override { maker::setWorkDirectory({}); }

    // A folder below the installation's root (created unless told otherwise).
    QString folder(const QString &relative, bool create = true) const
    {
        // The trailing slash lets callers append a file name directly, e.g. folder("alpha/TEXTE")
        // + "brief.TXT".
        const QString path = QDir(m_install.root()).filePath(relative);
        if (create)
            QDir().mkpath(path);
        return path + u'/';
    }

    // Appends a project whose six folders lie below `base` (created when asked).
    void addProject(const QString &name, const QString &base, const QString &info = {},
                    const QString &creator = QStringLiteral("ANDERER-PC"), bool createFolders = true)
    {
        using namespace projects::fields;
        auto table = projects::openProjectTable();
        ASSERT_TRUE(table->USED());
        maker::dbAutoInc counter;
        ASSERT_TRUE(table->APPEND());
        // P_NR is a numeric field, so the counter's next id is stored as a double.
        table->FIELDPUT(P_NR, double(counter.NEWID(projects::PROJECT_COUNTER)));
        table->FIELDPUT(P_NAME, name);
        table->FIELDPUT(INFO, info);
        table->FIELDPUT(ERZEUGER, creator);
        // These fixed values are what the explorer's list is expected to show: date 01.12.2026 and
        // time 10:11:12.
        table->FIELDPUT(LASTWRITE, QDate(2026, 12, 1));
        table->FIELDPUT(LASTTIME, QStringLiteral("10:11:12"));
        // Fields and subfolders pair by position; drawings (Z) and raster (R) both point to CAD.
        const QStringList fields = {Z_PFAD, R_PFAD, S_PFAD, T_PFAD, K_PFAD, M_PFAD};
        const QStringList subs = {"CAD", "CAD", "SACHDAT", "TEXTE", "TABELLEN", "MULTIMEDIA"};
        for (int i = 0; i < fields.size(); ++i)
            table->FIELDPUT(fields.at(i), folder(base + u'/' + subs.at(i), createFolders));
        ASSERT_TRUE(table->COMMIT());
        table->UNLOCK();
    }

    // Marks every project record deleted; the records stay in the file.
    static void deleteAllProjects()
    {
        auto table = projects::openProjectTable();
        // DELETERECORD only marks each record; projectRecords and projectNumbers skip marked
        // records afterwards.
        for (table->GOTOP(); !table->ISEOF(); table->SKIP())
            ASSERT_TRUE(table->DELETERECORD());
        table->COMMIT();
        table->UNLOCK();
    }

    // Every project record as name -> field texts (P_NR left out), in name order.
    static QMap<QString, QStringList> projectRecords()
    {
        QMap<QString, QStringList> records;
        auto table = projects::openProjectTable();
        for (table->GOTOP(); !table->ISEOF(); table->SKIP()) {
            if (table->DELETED())
                continue;
            QStringList values;
            // Field positions start at 1 and run up to FCOUNT inclusive.
            for (int position = 1; position <= table->FCOUNT(); ++position) {
                if (table->FIELDNAME(position).compare("P_NR", Qt::CaseInsensitive) != 0)
                    values.append(table->FIELDGET(position).toString());
            }
            // Keyed by the trimmed name, so QMap returns names in sorted order and a duplicate
            // name keeps only the last record.
            records.insert(table->FIELDGETTRIM("P_NAME"), values);
        }
        return records;
    }

    // Returns the P_NR of every record not marked deleted, sorted ascending.
    static QList<int> projectNumbers()
    {
        QList<int> numbers;
        auto table = projects::openProjectTable();
        for (table->GOTOP(); !table->ISEOF(); table->SKIP()) {
            if (!table->DELETED())
                numbers.append(int(table->FIELDGET("P_NR").toDouble()));
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    testsupport::TempInstallation m_install;
    FakeShell m_shell;
};

} // namespace explorertest
