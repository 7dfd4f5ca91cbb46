// brelvane-demo-installation ROOT: makes ROOT a complete installation to try the program
// with, creating only what is missing: the folders DBK SYS PRG GFK USR MNU DGM INI HLP,
// DBK/BRELVANE.INI, SYS/VERSION.DAT, the program's modules (dated, without code),
// hatch-pattern and line-type files in SYS, block
// drawings with previews in GFK (both are support folders once the program has set up the
// CAD program), the report templates, the licence terms and the pictures the windows show
// (logo, assistant, folder buttons), the welcome window's film and animation, the id counter and project tables, a few sample
// projects with drawings (with previews), raster images, texts, tables and attribute data in
// their six folders, the drawing BPLAN12 of the first project with its balance tables, an
// object catalogue with the profile "Standard", the data dictionary, sample law texts and the
// catalogue's help. It never changes what is there already.

#include "core/settingskeys.h"
#include "app/tablechecks.h"
#include "demoblocks.h"
#include "democatalogue.h"
#include "demofiles.h"
#include "demofilm.h"
#include "demoplan.h"
#include "demoreference.h"
#include "demosupportfiles.h"

#include "balance/balancetables.h"
#include "demoschemas.h"
#include "maker/dbautoinc.h"
#include "maker/myserver.h"
#include "maker/registry.h"
#include "maker/system.h"
#include "platform/cp1252.h"
#include "platform/dwgpreviewwriter.h"
#include "resources/images.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTime>

#include <cmath>

namespace {

struct SampleProject
{
    const char *name;
    const char *info;
};

const SampleProject samples[]{
    {"Bebauungsplan Nr. 12 Am Mühlbach", "Allgemeines Wohngebiet mit Grünzug entlang des Mühlbachs."},
    {"Flächennutzungsplan Änderung 3", "Darstellung einer gewerblichen Baufläche im Norden."},
    {"Vorhabenbezogener B-Plan Marktplatz", "Neugestaltung des Marktplatzes mit Tiefgarage."},
};

const char *const projectFolders[]{"Texte", "Tabellen", "Zeichnungen", "Sachdaten", "Raster", "Multimedia"};

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage drawn(resources::Image image, QSize size)
{
    QImage sheet(size, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.drawPixmap(0, 0, resources::picture(image, size));
    return sheet;
}

const char licenceTerms[] =
    "Brelvane Morvellian 5 - Lizenzbestimmungen (Demonstrationsinstallation)\r\n"
    "\r\n"
    "1. Diese Installation dient dem Kennenlernen des Programms. Die Beispielprojekte,\r\n"
    "   Zeichnungen und Tabellen sind erfunden.\r\n"
    "2. Das Programm darf auf einem Arbeitsplatz zum Ausprobieren benutzt werden.\r\n"
    "3. Für Daten, die Sie mit dieser Installation anlegen, sind Sie selbst verantwortlich;\r\n"
    "   legen Sie für Ihre Arbeit eine eigene Installation an.\r\n";

// The pictures the windows look for in the work directory: the logo of the welcome window
// and the about box, the assistant's picture and the picture of the folder buttons.
bool writePictures(const QString &dbk)
{
    return writeWhenMissing(dbk + QStringLiteral("mor.bmp"), encoded(drawn(resources::Image::LOGO, {426, 102}), "BMP"))
        && writeWhenMissing(dbk + QStringLiteral("ProjNeu.BMP"),
                            encoded(drawn(resources::Image::PROJNEU, {170, 136}), "BMP"))
        && writeWhenMissing(dbk + QStringLiteral("DIRSEL.BMP"), encoded(drawn(resources::Image::DIRSEL, {32, 32}), "BMP"));
}

// A table of attribute data: parcels with their area and use.
bool writeParcelTable(const QString &file)
{
    if (QFile::exists(file))
        return true;
    QString error;
    if (!maker::MYSERVER::CREATE(file,
                                 {{"FLURSTUECK", "C", 12, 0}, {"FLAECHE", "N", 10, 2}, {"NUTZUNG", "C", 30, 0}},
                                 QStringLiteral("DBFCDX"), &error)) {
        say(error);
        return false;
    }
    maker::MYSERVER table(file);
    const struct { const char *parcel; double area; const char *use; } rows[]{
        {"112/4", 612.5, "Wohnbaufläche"}, {"112/5", 587.0, "Wohnbaufläche"}, {"113", 1240.75, "Grünfläche"}};
    for (const auto &row : rows) {
        if (!table.APPEND())
            return false;
        table.FIELDPUT(QStringLiteral("FLURSTUECK"), QString::fromUtf8(row.parcel));
        table.FIELDPUT(QStringLiteral("FLAECHE"), row.area);
        table.FIELDPUT(QStringLiteral("NUTZUNG"), QString::fromUtf8(row.use));
        if (!table.SAVERECORD()) {
            say(table.STATUS());
            return false;
        }
    }
    say(QStringLiteral("angelegt: %1").arg(file));
    return table.CLOSE();
}

// What a planner keeps in a project's folders, so that every page of the project window
// lists something and the drawings preview.
bool fillSampleFolders(const QString &base, const QString &name)
{
    const auto in = [&base](const char *folder, const QString &file) {
        const QString path = base + QString::fromLatin1(folder) + u'/';
        QDir().mkpath(path);
        return path + file;
    };
    const QByteArray drawingBody = "Beispielzeichnung\n";
    return writeWhenMissing(in("Zeichnungen", QStringLiteral("Planzeichnung.DWG")),
                            platform::dwgFileWithPreview(drawn(resources::Image::PROJNEU, {160, 128}), drawingBody))
        && writeWhenMissing(in("Zeichnungen", QStringLiteral("Bestand.DWG")),
                            platform::dwgFileWithPreview(drawn(resources::Image::AAAAPPICO, {128, 128}), drawingBody))
        && writeWhenMissing(in("Raster", QStringLiteral("Flurkarte.png")),
                            encoded(drawn(resources::Image::AAAAPPICO, {256, 256}), "PNG"))
        && writeWhenMissing(in("Raster", QStringLiteral("Luftbild.jpg")),
                            encoded(drawn(resources::Image::PROJNEU, {340, 272}), "JPG"))
        && writeWhenMissing(in("Texte", QStringLiteral("Begründung.txt")),
                            platform::toWindows1252(QStringLiteral("Begründung zum Projekt %1\r\n\r\n"
                                                                   "1. Anlass und Ziel der Planung\r\n").arg(name)))
        && writeWhenMissing(in("Texte", QStringLiteral("Protokoll.rtf")),
                            platform::toWindows1252(
                                QStringLiteral("{\\rtf1\\ansi\\ansicpg1252 Protokoll der Bürgerbeteiligung\\par}")))
        && writeWhenMissing(in("Tabellen", QStringLiteral("Flächenbilanz.csv")),
                            platform::toWindows1252(QStringLiteral("Nutzung;Fläche m²\r\nWohnbaufläche;1199,50\r\n"
                                                                   "Grünfläche;1240,75\r\n")))
        && writeParcelTable(in("Sachdaten", QStringLiteral("FLURST.DBF")))
        && writeWhenMissing(in("Multimedia", QStringLiteral("Ortsbegehung.jpg")),
                            encoded(drawn(resources::Image::LOGO, {426, 102}), "JPG"));
}
const char *const folderFields[]{"T_PFAD", "K_PFAD", "Z_PFAD", "S_PFAD", "R_PFAD", "M_PFAD"};

QString sampleBase(const QString &root, const QString &name)
{
    return root + QStringLiteral("Projekte/") + QString(name).replace(u'/', u'_') + u'/';
}

// Appends the sample projects when the project table holds none, each with its folders.
bool addSampleProjects(const QString &root, const QString &dbk, maker::dbAutoInc &counters)
{
    maker::MYSERVER projects(dbk + QStringLiteral("PROJEKTE.DBF"));
    if (!projects.USED()) {
        say(projects.STATUS());
        return false;
    }
    projects.GOTOP();
    if (!projects.ISEOF())
        return true;
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    const QDate today = QDate::currentDate();
    int recent = 0;
    for (const SampleProject &sample : samples) {
        const QString name = QString::fromUtf8(sample.name);
        const QString base = sampleBase(root, name);
        if (!projects.APPEND())
            break;
        projects.FIELDPUT(QStringLiteral("P_NR"), double(counters.NEWID(QStringLiteral("P_NR"))));
        projects.FIELDPUT(QStringLiteral("P_NAME"), name);
        projects.FIELDPUT(QStringLiteral("INFO"), QString::fromUtf8(sample.info));
        for (int i = 0; i < 6; ++i) {
            const QString folder = base + QString::fromLatin1(projectFolders[i]) + u'/';
            QDir().mkpath(folder);
            projects.FIELDPUT(QString::fromLatin1(folderFields[i]), folder);
        }
        projects.FIELDPUT(QStringLiteral("FIRSTTIME"), time);
        projects.FIELDPUT(QStringLiteral("FIRSTWRITE"), today);
        projects.FIELDPUT(QStringLiteral("LASTTIME"), time);
        projects.FIELDPUT(QStringLiteral("LASTWRITE"), today);
        projects.FIELDPUT(QStringLiteral("ERZEUGER"), maker::ComputerName());
        if (!projects.SAVERECORD()) {
            say(projects.STATUS());
            return false;
        }
        say(QStringLiteral("Beispielprojekt: %1").arg(name));
        // The first two become the recent projects of the file menu, unless the user has some.
        const QString key = core::settingsKey(QStringLiteral("Projekte"));
        const QString slot = QString::number(++recent);
        if (recent <= 2 && maker::RegistryReadString(maker::HKEY_CURRENT_USER, key, slot).isEmpty())
            maker::RegistryWrite(maker::HKEY_CURRENT_USER, key, slot, name);
    }
    return projects.CLOSE();
}

struct SampleObject
{
    const char *code;
    const char *designation;
    double smallest;   // the measured values of the sample spread from here ...
    double spread;     // ... over this range
};

// Area types of the demo catalogue.
const SampleObject sampleAreas[]{
    {"01103", "Allgemeine Wohngebiete (WA)", 350, 900},  {"01102", "Reine Wohngebiete (WR)", 400, 700},
    {"01203", "Mischgebiete (MI)", 600, 1500},            {"01301", "Gewerbegebiete (GE)", 1500, 4000},
    {"09101", "Öffentliche Grünfläche", 200, 2500},       {"09102", "Private Grünfläche", 80, 400},
    {"06101", "Straßenverkehrsflächen", 150, 1200},       {"06201", "Verkehrsberuhigter Bereich", 90, 500},
    {"07101", "Flächen für Versorgungsanlagen", 40, 160}, {"10101", "Wasserflächen", 300, 1800},
};
const SampleObject sampleLines[]{
    {"1101", "Baugrenze", 20, 180},    {"1102", "Baulinie", 15, 90},  {"1201", "Straßenbegrenzungslinie", 30, 250},
    {"1301", "Hecke, zu erhalten", 5, 60}, {"1302", "Lärmschutzwand", 40, 200},
};
const SampleObject sampleQuantities[]{
    {"1501", "Einzelbaum, zu pflanzen", 1, 0}, {"1502", "Einzelbaum, zu erhalten", 1, 0},
    {"1601", "Stellplatz", 1, 4},              {"1701", "Hauseingang", 1, 0},
};

// Writes `count` sample objects into a new balance table, cycling through the objects.
bool writeSampleBalance(const QString &folder, const QString &kind, const QString &drawing, int decimals,
                        const QList<SampleObject> &objects, int count, int firstHandle)
{
    if (QFile::exists(balance::balanceTableBase(folder, kind, drawing) + QStringLiteral(".DBF")))
        return true;
    if (!balance::CREATEOBJEKTDB(drawing, QString::number(decimals), kind, folder))
        return false;
    balance::FLSERVER table(balance::balanceTableBase(folder, kind, drawing));
    if (!table.USED()) {
        say(table.STATUS());
        return false;
    }
    table.TURBOEIN();
    for (int i = 0; i < count; ++i) {
        const SampleObject &object = objects.at(i % objects.size());
        // A fixed pseudo-random spread, so every demo installation holds the same balance.
        const double share = double((i * 7919) % 1000) / 1000.0;
        const bool housing = kind == QLatin1String("ME") && QByteArray(object.code) == "1701";
        if (!table.APPEND() || !table.FIELDPUT(QStringLiteral("CODE_NR"), QString::fromUtf8(object.code)) ||
            !table.FIELDPUT(QStringLiteral("BEZEICHN"), QString::fromUtf8(object.designation)) ||
            !table.FIELDPUT(QStringLiteral("FLAECHE"),
                            object.smallest + std::round(object.spread * share * 100) / 100) ||
            !table.FIELDPUT(QStringLiteral("OBJ_ID"), QString::number(firstHandle + i, 16).toUpper()) ||
            !table.FIELDPUT(QStringLiteral("WERT1"), 1) ||
            !table.FIELDPUT(QStringLiteral("TYPUS"), housing ? QStringLiteral("Einfamilienhaus") : QString()) ||
            !table.FIELDPUT(QStringLiteral("ANZAHL"), housing ? double(1 + i % 3) : 0.0) || !table.SAVERECORD()) {
            say(table.STATUS());
            return false;
        }
    }
    int number = 0;
    for (table.GOTOP(); !table.ISEOF(); table.SKIP()) {
        table.FIELDPUT(QStringLiteral("LFD_NUM"), ++number);
        table.SAVERECORD();
    }
    table.TURBOAUS();
    say(QStringLiteral("Bilanztabelle: %1").arg(table.FILESPEC()));
    return table.CLOSE();
}

// The balances of the drawing BPLAN12 of the first sample project, as the CAD side would have
// written them.
bool addSampleBalances(const QString &root)
{
    const QString base = sampleBase(root, QString::fromUtf8(samples[0].name));
    const QString folder = base + QStringLiteral("Sachdaten/");
    const QString drawing = QStringLiteral("BPLAN12");
    if (!addSamplePlanDrawing(base + QStringLiteral("Zeichnungen/")))
        return false;
    const auto objects = [](const auto &array) { return QList<SampleObject>(std::begin(array), std::end(array)); };
    return writeSampleBalance(folder, QStringLiteral("FL"), drawing, 2, objects(sampleAreas), 300, 0x2A0) &&
           writeSampleBalance(folder, QStringLiteral("LI"), drawing, 2, objects(sampleLines), 150, 0x5000) &&
           writeSampleBalance(folder, QStringLiteral("ME"), drawing, 0, objects(sampleQuantities), 120, 0x7000);
}

// The program's own modules, whose file dates the about box and the memory information show:
// the CAD-side module and the catalogue's ARX module in PRG, the program file in DBK. The demo
// has no CAD-side code; the files say so and carry the demo's release date.
bool addProgramModules(const QString &root)
{
    const QDateTime released(QDate(2026, 12, 14), QTime(12, 0));
    for (const QString &path : {root + QStringLiteral("PRG/MORVELLIAN.VLX"), root + QStringLiteral("PRG/BRNT14.ARX"),
                                root + QStringLiteral("DBK/BRNT14.EXE")}) {
        if (QFile::exists(path))
            continue;
        if (!writeWhenMissing(path, "Demo-Installation: ohne CAD-seitigen Code.\r\n"))
            return false;
        QFile module(path);
        if (!module.open(QIODevice::ReadWrite) || !module.setFileTime(released, QFileDevice::FileModificationTime)) {
            say(QStringLiteral("Kann das Datum von %1 nicht setzen").arg(path));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Draws the pictures without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 2) {
        say(QStringLiteral("Aufruf: brelvane-demo-installation ORDNER"));
        return 2;
    }
    QString root = QDir(args[1]).absolutePath();
    if (!root.endsWith(u'/'))
        root += u'/';
    for (const char *name : {"DBK", "SYS", "PRG", "GFK", "USR", "MNU", "DGM", "INI", "HLP"}) {
        if (!QDir().mkpath(root + QString::fromLatin1(name))) {
            say(QStringLiteral("Kann %1 nicht anlegen").arg(root + QString::fromLatin1(name)));
            return 1;
        }
    }
    const QString dbk = root + QStringLiteral("DBK/");
    if (!writeWhenMissing(dbk + QStringLiteral("BRELVANE.INI"),
                          "[System]\r\nLogging=1\r\nLoadMap=1\r\nACADVERSION=\r\n\r\n[ACAD]\r\nProfil=\r\n") ||
        !writeWhenMissing(root + QStringLiteral("SYS/VERSION.DAT"), "5 141226\r\n") ||
        !writeWhenMissing(dbk + QStringLiteral("LIZENZ.TXT"), platform::toWindows1252(QString::fromUtf8(licenceTerms)))
        || !writePictures(dbk) || !addDemoFilm(dbk) || !addLawTextsAndHelp(root + QStringLiteral("SYS"))
        || !addDemoSupportFiles(root + QStringLiteral("SYS")) || !addDemoBlocks(root + QStringLiteral("GFK"))
        || !addProgramModules(root))
        return 1;
    // The template of the printed structure of the object database, as the program ships it.
    QFile structureTemplate(QStringLiteral(BRNT_TEMPLATE));
    if (!structureTemplate.open(QIODevice::ReadOnly)
        || !writeWhenMissing(dbk + QStringLiteral("brnt.rpt"), structureTemplate.readAll()))
        return 1;
    for (const char *name : {"flbil.rpt", "Linbil.rpt", "Mengbil.rpt", "FlBilSch.rpt"}) {
        QFile balanceTemplate(QStringLiteral(BALANCE_REPORTS "/") + QLatin1String(name));
        if (!balanceTemplate.open(QIODevice::ReadOnly) ||
            !writeWhenMissing(dbk + QLatin1String(name), balanceTemplate.readAll()))
            return 1;
    }

    maker::setWorkDirectory(dbk);
    maker::dbAutoInc counters(dbk + QStringLiteral("AUTOINC.DBF"));
    if (!counters.USED() || !counters.SEEDCOUNTER(QStringLiteral("P_NR"), 1000)) {
        say(counters.STATUS());
        return 1;
    }
    const app::ProjectTableCheck check = app::CHKPROJEKTDB(dbk, counters);
    if (!check.exists) {
        say(check.failure);
        return 1;
    }
    if (!addSampleProjects(root, dbk, counters) || !addSampleBalances(root)
        || !addDemoCatalogue(dbk, counters) || !addSampleSchemas())
        return 1;
    for (const SampleProject &sample : samples) {
        if (!fillSampleFolders(sampleBase(root, QString::fromUtf8(sample.name)), QString::fromUtf8(sample.name)))
            return 1;
    }
    // Every file of the folders is listed, in the explorer too (it lists nothing for a
    // folder without a stored type).
    const QString types = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projektmanager\\Dateityp");
    for (const char *page : {"Rasterdaten", "Sachdaten", "Texte", "Tabellen", "Multimedia"}) {
        if (maker::RegistryReadString(maker::HKEY_CURRENT_USER, types, QString::fromLatin1(page)).isEmpty())
            maker::RegistryWrite(maker::HKEY_CURRENT_USER, types, QString::fromLatin1(page), QStringLiteral("*.*"));
    }
    counters.CLOSE();
    if (!addDataDictionary(dbk))
        return 1;
    say(QStringLiteral("Installation bereit: %1").arg(root));
    return 0;
}
