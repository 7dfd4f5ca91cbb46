/*
 * Sets the fixture's scene up in a fixed order: the work directory and the "OINI" global come
 * first, then the catalogue tables and profile rows are written, then the counter is seeded and
 * the current profile is set. TearDown clears the globals and the work directory. The helpers read
 * the tables back by scanning every record from the top.
 */
#pragma once

// Object profiles on fixture tables in a temporary installation: the standard profile over
// BRNT and the profile "Planung" over BRNT0001, the counter "OBJPROF" at 7, "Standard" current.

#include "catalog/objectprofiles.h"
#include "maker/dbautoinc.h"
#include "maker/globalstore.h"
#include "maker/profilefile.h"
#include "support/tempinstallation.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

namespace catalog {


struct Object
{
    QString code, typus, memo;
    bool operator==(const Object &) const = default;
};

// Gives the records in record order. Code and designation are trimmed, but the memo is kept as
// stored, so "Satzung\r\nmit zwei Zeilen" compares exactly. A table that cannot be opened adds a
// failure and gives an empty list.
inline QList<Object> objectsOf(const QString &table)
{
    maker::MYSERVER server(table, true, true);
    EXPECT_TRUE(server.USED()) << qPrintable(server.STATUS());
    QList<Object> objects;
    for (server.GOTOP(); server.USED() && !server.ISEOF(); server.SKIP())
        objects.append({server.FIELDGETTRIM("CODE_NR"), server.FIELDGETTRIM("TYPUS"),
                        server.FIELDGET("BESCHR").toString()});
    return objects;
}

class ObjectProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        maker::setWorkDirectory(m_install.dbk() + "/");
        m_ini = std::make_unique<maker::IniFileSpec>("Brelvane.INI", m_install.dbk());
        // The global holds only a raw pointer. m_ini, owned by the fixture, lives until after
        // TearDown has run.
        maker::SetGlobal("OINI", QVariant::fromValue(m_ini.get()));
        makeCatalogue("BRNT", {{"01000", "Art der baulichen Nutzung", ""}, {"01101", "Reines Wohngebiet", "§ 3 BauNVO"}});
        makeCatalogue("BRNT0001", {{"01101", "Reines Wohngebiet (Planung)", "Satzung\r\nmit zwei Zeilen"},
                                   {"02001", "Straßenbegrenzungslinie", ""}});
        // The profile numbers need not follow the order of the rows: "Planung" is written first as
        // number 1, "Standard" second as number 2.
        addProfile(1, "Planung", "BRNT0001");
        addProfile(2, "Standard", "BRNT");
        maker::dbAutoInc counter;
        ASSERT_TRUE(counter.SEEDCOUNTER("OBJPROF", 7));
        ASSERT_TRUE(maker::SetCurrentProfile("Standard"));
    }
    void TearDown() override
    {
        maker::AxitGlobal();
        maker::setWorkDirectory({});
    }

    // Each object is appended and committed on its own. An ASSERT failing here returns only from
    // this helper, so SetUp goes on with the next call.
    void makeCatalogue(const QString &file, const QList<Object> &objects)
    {
        maker::dbFestsetz table(file);
        ASSERT_TRUE(table.USED()) << qPrintable(table.STATUS());
        for (const Object &object : objects) {
            ASSERT_TRUE(table.APPEND());
            table.FIELDPUT("CODE_NR", object.code);
            table.FIELDPUT("TYPUS", object.typus);
            table.FIELDPUT("BESCHR", object.memo);
            ASSERT_TRUE(table.COMMIT());
        }
        table.UNLOCK();
    }
    void addProfile(int number, const QString &name, const QString &file)
    {
        maker::dbObjProf profiles;
        ASSERT_TRUE(profiles.APPEND());
        profiles.FIELDPUT("NR", number);
        profiles.FIELDPUT("PNAME", name);
        profiles.FIELDPUT("INFO", "Beschreibung von " + name);
        profiles.FIELDPUT("DATEI", file);
        ASSERT_TRUE(profiles.COMMIT());
        profiles.UNLOCK();
    }
    // Name -> DATEI of every listed profile.
    QMap<QString, QString> profileList()
    {
        maker::dbObjProf profiles;
        QMap<QString, QString> list;
        for (profiles.GOTOP(); !profiles.ISEOF(); profiles.SKIP())
            list.insert(profiles.FIELDGETTRIM("PNAME"), profiles.FIELDGETTRIM("DATEI"));
        return list;
    }
    // Gives the record number of the first profile row whose trimmed PNAME matches, or 0 when none
    // does.
    quint32 recnoOf(const QString &name)
    {
        maker::dbObjProf profiles;
        for (profiles.GOTOP(); !profiles.ISEOF(); profiles.SKIP())
            if (profiles.FIELDGETTRIM("PNAME") == name)
                return profiles.RECNO();
        return 0;
    }
    QString dbk(const QString &name) const { return m_install.dbk() + "/" + name; }
    // Gives plain files only, sorted by name; folders in the directory are left out.
    QStringList dbkFiles() const { return QDir(m_install.dbk()).entryList(QDir::Files, QDir::Name); }

    testsupport::TempInstallation m_install;
    std::unique_ptr<maker::IniFileSpec> m_ini;
};

} // namespace catalog
