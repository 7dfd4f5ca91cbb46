#include "balance/balanceschemas.h"
#include "maker/mydir.h"
#include "maker/myserver.h"
#include "maker/registry.h"
#include "platform/dwgpreview.h"
#include "projects/folderfiles.h"
#include "support/tempinstallation.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The demo installation made in a fresh folder, with the settings in the test's own hives.
class DemoInstallationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = QDir(m_settings.root()).filePath(QStringLiteral("demo"));
        QProcess tool;
        tool.start(QStringLiteral(DEMO_INSTALLATION), {m_root});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    QString dbk(const QString &file) const { return m_root + QStringLiteral("/DBK/") + file; }

    testsupport::TempInstallation m_settings;
    QString m_root;
};

} // namespace

TEST_F(DemoInstallationTest, EveryFolderOfEverySampleProjectListsFilesAndTheDrawingsPreview)
{
    const QString types = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projektmanager\\Dateityp");
    // Folder field and the page that lists it.
    const std::pair<const char *, const char *> folders[] = {{"R_PFAD", "Rasterdaten"}, {"S_PFAD", "Sachdaten"},
                                                            {"T_PFAD", "Texte"},       {"K_PFAD", "Tabellen"},
                                                            {"M_PFAD", "Multimedia"}};
    maker::MYSERVER projects(dbk(QStringLiteral("PROJEKTE.DBF")));
    ASSERT_TRUE(projects.USED()) << projects.STATUS().toStdString();
    int count = 0;
    for (projects.GOTOP(); !projects.ISEOF(); projects.SKIP(), ++count) {
        const QString name = projects.FIELDGET(QStringLiteral("P_NAME")).toString().trimmed();
        SCOPED_TRACE(name.toStdString());
        // Inside the installation, where the assistant proposes new projects too.
        const QString drawings = projects.FIELDGET(QStringLiteral("Z_PFAD")).toString().trimmed();
        EXPECT_TRUE(drawings.startsWith(m_root + QStringLiteral("/Projekte/"))) << drawings.toStdString();
        const QList<maker::MyDirEntry> dwgs = projects::listFolder(drawings, QStringLiteral("*.DWG"));
        EXPECT_GE(dwgs.size(), 1);
        for (const maker::MyDirEntry &dwg : dwgs) {
            const platform::DwgPreview preview = platform::readDwgPreview(drawings + dwg.name);
            EXPECT_EQ(preview.status, platform::DwgPreviewStatus::Image) << dwg.name.toStdString();
        }
        for (const auto &[field, page] : folders) {
            const QString mask = maker::RegistryReadString(maker::HKEY_CURRENT_USER, types, QString::fromLatin1(page));
            EXPECT_EQ(mask, "*.*") << page;
            const QString folder = projects.FIELDGET(QString::fromLatin1(field)).toString().trimmed();
            EXPECT_FALSE(projects::listFolder(folder, mask).isEmpty()) << page;
        }
    }
    EXPECT_EQ(count, 3);
}

TEST_F(DemoInstallationTest, HoldsTheLicenceAndThePicturesTheWindowsShowAndKeepsWhatIsThere)
{
    EXPECT_GT(QFileInfo(dbk(QStringLiteral("LIZENZ.TXT"))).size(), 100);
    for (const char *picture : {"mor.bmp", "ProjNeu.BMP", "DIRSEL.BMP"})
        EXPECT_FALSE(QImage(dbk(QString::fromLatin1(picture))).isNull()) << picture;

    // A second run changes nothing that is there.
    QFile licence(dbk(QStringLiteral("LIZENZ.TXT")));
    ASSERT_TRUE(licence.open(QIODevice::WriteOnly));
    licence.write("eigene Bedingungen");
    licence.close();
    QProcess again;
    again.start(QStringLiteral(DEMO_INSTALLATION), {m_root});
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.exitCode(), 0);
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_EQ(licence.readAll(), "eigene Bedingungen");
}

TEST_F(DemoInstallationTest, ItsTwoSchemasCoverEveryAreaOfTheSampleDrawing)
{
    maker::setWorkDirectory(m_root + QStringLiteral("/DBK"));
    QDirIterator found(m_root + QStringLiteral("/Projekte"), {QStringLiteral("FL_BPLAN12.DBF")}, QDir::Files,
                       QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext());
    maker::MYSERVER table(found.next());
    const balance::BalanceList areas = balance::readBalanceList(table, balance::BalanceKind::Areas);
    ASSERT_EQ(areas.items.size(), 300);

    balance::BalanceSchemas schemas;
    const QList<balance::SchemaName> names = schemas.schemas();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].name, QStringLiteral("Nach Nutzungsart"));
    EXPECT_EQ(names[1].name, QStringLiteral("Öffentlich und privat"));
    for (const balance::SchemaName &schema : names) {
        SCOPED_TRACE(schema.name.toStdString());
        const balance::SchemaBalance balance = balance::buildSchemaBalance(schemas.nodes(schema.number), areas, 2);
        EXPECT_EQ(balance.missingCount, 0);
        EXPECT_GT(balance.entries.size(), 300);
    }
    maker::setWorkDirectory({});
}

TEST_F(DemoInstallationTest, SupportFolderGfkHoldsBlockDrawingsWithPreviews)
{
    const QString gfk = m_root + QStringLiteral("/GFK/");
    const QList<maker::MyDirEntry> blocks = maker::MyDir(gfk + QStringLiteral("*.DWG"));
    QStringList names;
    for (const maker::MyDirEntry &block : blocks) {
        names << block.name.toUpper();
        const platform::DwgPreview preview = platform::readDwgPreview(gfk + block.name);
        EXPECT_EQ(preview.status, platform::DwgPreviewStatus::Image) << block.name.toStdString();
    }
    EXPECT_GT(names.size(), 9); // more than one page of the block chooser
    for (const char *name : {"BAUM1.DWG", "PARKPLATZ.DWG", "NORDPFEIL.DWG", "LEGENDE.DWG"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
}
