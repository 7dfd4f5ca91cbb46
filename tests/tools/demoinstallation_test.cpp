#include "app/commands/lawtexts.h"
#include "app/commands/memoryinfo.h"
#include "app/dialogs/wdtainfo.h"
#include "app/commands/structurereport.h"
#include "balance/balanceschemas.h"
#include "maker/dbstructure.h"
#include "maker/mydir.h"
#include "maker/myserver.h"
#include "maker/registry.h"
#include "platform/dwgpreview.h"
#include "platform/cp1252.h"
#include "platform/desktopopener.h"
#include "projects/folderfiles.h"
#include "support/mojibake.h"
#include "support/tempinstallation.h"
#include "support/toolrun.h"
#include "support/widgetapp.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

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

    // A folder field of the first sample project.
    QString firstProjectFolder(const char *field)
    {
        maker::MYSERVER projects(dbk(QStringLiteral("PROJEKTE.DBF")), true, true);
        projects.SETORDER(QString());
        projects.GOTOP();
        return projects.FIELDGETTRIM(QString::fromLatin1(field));
    }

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

TEST_F(DemoInstallationTest, TheSampleBalanceHasItsDrawingWithAPreviewWhereTheDrawingsPageLooks)
{
    const QString drawings = firstProjectFolder("Z_PFAD");
    const QString attributes = firstProjectFolder("S_PFAD");
    ASSERT_FALSE(drawings.isEmpty());
    const QString drawing = projects::fileInFolder(drawings, QStringLiteral("BPLAN12.DWG"));
    ASSERT_FALSE(drawing.isEmpty()) << drawings.toStdString();
    EXPECT_EQ(platform::readDwgPreview(drawing).status, platform::DwgPreviewStatus::Image);
    // The drawings page enables "&Bilanz" for a drawing whose area table is in the
    // attribute-data folder.
    EXPECT_FALSE(projects::fileInFolder(attributes, QStringLiteral("FL_BPLAN12.DBF")).isEmpty());
}

// Every file the installation holds, by how it is read: text files by the program (tables'
// companions aside, each in Windows-1252: INI, licence, report templates, pattern and
// line-type files, version) or by the desktop's programs the program hands them to (texts,
// tables and RTF of the sample projects, in Windows-1252 as the planner's office exchanges
// them); binary files are left alone. A file of a kind not listed fails, so every new text
// file is checked.
TEST_F(DemoInstallationTest, EveryTextFileIsWrittenInTheEncodingItsReaderUses)
{
    const QStringList windows1252{"txt", "ini", "dat", "rpt", "pat", "lin", "csv", "rtf"};
    // The program's modules count as binary: only their dates are read.
    const QStringList binary{"dbf", "cdx", "fpt", "dwg", "bmp", "png", "jpg", "chm", "avi", "mpg", "vlx", "arx", "exe"};
    int texts = 0;
    QDirIterator files(m_root, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString suffix = QFileInfo(path).suffix().toLower();
        SCOPED_TRACE(path.toStdString());
        if (binary.contains(suffix))
            continue;
        ASSERT_TRUE(windows1252.contains(suffix)) << "a file of a kind the test does not know";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = platform::fromWindows1252(file.readAll());
        EXPECT_EQ(testsupport::mojibakeIn(text), QString()) << "UTF-8 bytes read as Windows-1252";
        ++texts;
    }
    EXPECT_GE(texts, 15);
    // Umlauts the reader must show as such.
    QFile licence(dbk(QStringLiteral("LIZENZ.TXT")));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(platform::fromWindows1252(licence.readAll()).contains(QStringLiteral("Für Daten, die Sie")));
    QFile minutes(projects::fileInFolder(firstProjectFolder("T_PFAD"), QStringLiteral("Protokoll.rtf")));
    ASSERT_TRUE(minutes.open(QIODevice::ReadOnly));
    EXPECT_TRUE(platform::fromWindows1252(minutes.readAll()).contains(QStringLiteral("Bürgerbeteiligung")));
}

// The law texts and the catalogue's help are compiled HTML help files that a foreign reader
// (chmlib's extract tool) unpacks, each page a German sample text in the charset it declares,
// and that the desktop hands to a help viewer (the package list installs one). Only the law
// texts say that the planning office's installation holds the whole law.
TEST_F(DemoInstallationTest, LawTextsAndTheCatalogueHelpAreHelpFilesAReaderUnpacksAndTheDesktopOpens)
{
    const QString extract = QStandardPaths::findExecutable(QStringLiteral("extract_chmLib"));
    ASSERT_FALSE(extract.isEmpty()) << "extract_chmLib (Debian package libchm-bin) is missing";
    const QString sys = m_root + QStringLiteral("/SYS/");
    const QString lawNotice = QStringLiteral("Die Installation beim Planungsbüro liefert hier das vollständige Gesetz.");
    struct HelpFile
    {
        QString name;
        QStringList pages;
        QString sample;   // words every page of the file has
        bool isLaw;
    };
    const HelpFile files[]{
        {QString::fromUtf16(app::commands::kBauGB.baseName) + ".CHM", {"index.htm"}, "Städtebaurecht", true},
        {QString::fromUtf16(app::commands::kBauNVO.baseName) + ".CHM", {"index.htm"}, "Maß der baulichen Nutzung", true},
        {QString::fromUtf16(app::commands::kBNatSchG.baseName) + ".CHM", {"index.htm"}, "Beeinträchtigungen", true},
        {QString::fromUtf16(app::commands::kBauGBMassnahmenG.baseName) + ".CHM", {"index.htm"}, "frühere", true},
        {"morve5_mv.chm", {"index.htm", "3D_Auto.htm"}, "Objekt", false}};
    for (const HelpFile &file : files) {
        SCOPED_TRACE(file.name.toStdString());
        EXPECT_TRUE(platform::hasProgramFor(QUrl::fromLocalFile(sys + file.name)));
        QTemporaryDir out;
        const testsupport::ToolRun run = testsupport::runTool(extract, {sys + file.name, out.path()});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        for (const QString &page : file.pages) {
            QFile html(out.filePath(page));
            ASSERT_TRUE(html.open(QIODevice::ReadOnly)) << page.toStdString();
            const QByteArray bytes = html.readAll();
            ASSERT_TRUE(bytes.contains("charset=windows-1252"));
            const QString text = platform::fromWindows1252(bytes);
            EXPECT_TRUE(text.contains(file.sample)) << page.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("Beispieltext der Demo-Installation")), file.isLaw);
            EXPECT_EQ(text.contains(lawNotice), file.isLaw);
            EXPECT_EQ(testsupport::mojibakeIn(text), QString());
        }
    }
}

// The about box and the memory information show the dates of the program's modules, which
// the demo installs dated like its release.
TEST_F(DemoInstallationTest, TheAboutBoxAndTheMemoryInformationShowTheModulesDates)
{
    EXPECT_EQ(app::dialogs::WDTAINFO::detailText(m_root + QStringLiteral("/PRG")), "DB: 15.18.05 CAD: 14.12.2026");
    EXPECT_EQ(app::commands::internalBuildNumber(m_root + QStringLiteral("/PRG"), m_root + QStringLiteral("/DBK")),
              "15.14122026.14122026");
}

// The data dictionary describes the installation's tables as they are, and the printed
// structure of the object database lists their fields.
TEST_F(DemoInstallationTest, TheDataDictionaryDescribesTheTablesAndTheStructureReportPrintsIt)
{
    testsupport::ensureWidgetApplication();
    maker::setWorkDirectory(m_root + QStringLiteral("/DBK"));
    {
        maker::DBSTRUCTURE dictionary;
        ASSERT_TRUE(dictionary.USED());
        for (const char *name : {"PROJEKTE", "BRNT", "AUTOINC"}) {
            SCOPED_TRACE(name);
            maker::MYSERVER table(dbk(QString::fromLatin1(name) + ".DBF"), true, true);
            ASSERT_TRUE(table.USED());
            maker::Structure expected = table.DBSTRUCT();
            std::sort(expected.begin(), expected.end(),
                      [](const auto &a, const auto &b) { return a.name.toUpper() < b.name.toUpper(); });
            EXPECT_EQ(dictionary.GETSTRUCTURE(QString::fromLatin1(name)), expected);
            const QList<maker::IndexRow> orders = dictionary.GETINDEX(QString::fromLatin1(name));
            ASSERT_EQ(orders.size(), table.ORDERNAMES().size());
            for (const maker::IndexRow &order : orders)
                EXPECT_EQ(order.indexKey, table.ORDKEY(order.indexName)) << order.indexName.toStdString();
        }
        EXPECT_FALSE(dictionary.GETINDEX(QStringLiteral("PROJEKTE")).isEmpty());
        dictionary.CLOSE();
    }
    platform::reports::Report report = app::commands::structureReport(m_root + QStringLiteral("/DBK/"));
    ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();
    const QString pdf = m_settings.root() + QStringLiteral("/structure.pdf");
    ASSERT_TRUE(report.writePdf(pdf, QStringLiteral("Objektprofil")));
    const testsupport::ToolRun text = testsupport::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("P_NAME"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("CODE_NR")));
    maker::setWorkDirectory({});
}
