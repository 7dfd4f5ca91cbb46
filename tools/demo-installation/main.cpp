// brelvane-demo-installation ROOT: makes ROOT a complete installation to try the program
// with, creating only what is missing: the folders DBK SYS PRG GFK USR MNU DGM INI HLP,
// DBK/BRELVANE.INI, SYS/VERSION.DAT, hatch-pattern and line-type files in SYS, the id
// counter and project tables, a few sample projects with their six folders, and an object
// catalogue with the profile "Standard". It never changes what is there already.

#include "core/settingskeys.h"
#include "app/tablechecks.h"
#include "democatalogue.h"
#include "demosupportfiles.h"

#include "maker/dbautoinc.h"
#include "maker/myserver.h"
#include "maker/registry.h"
#include "maker/system.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTime>

#include <cstdio>

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

bool writeWhenMissing(const QString &path, const QByteArray &bytes)
{
    if (QFile::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        say(QStringLiteral("Kann %1 nicht schreiben").arg(path));
        return false;
    }
    say(QStringLiteral("angelegt: %1").arg(path));
    return true;
}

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
const char *const folderFields[]{"T_PFAD", "K_PFAD", "Z_PFAD", "S_PFAD", "R_PFAD", "M_PFAD"};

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
        const QString base = root + QStringLiteral("Projekte/") + QString(name).replace(u'/', u'_') + u'/';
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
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
        !writeWhenMissing(root + QStringLiteral("SYS/VERSION.DAT"), "5 141226\r\n")
        || !addDemoSupportFiles(root + QStringLiteral("SYS")))
        return 1;
    // The template of the printed structure of the object database, as the program ships it.
    QFile structureTemplate(QStringLiteral(BRNT_TEMPLATE));
    if (!structureTemplate.open(QIODevice::ReadOnly)
        || !writeWhenMissing(dbk + QStringLiteral("brnt.rpt"), structureTemplate.readAll()))
        return 1;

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
    if (!addSampleProjects(root, dbk, counters) || !addDemoCatalogue(dbk, counters))
        return 1;
    counters.CLOSE();
    say(QStringLiteral("Installation bereit: %1").arg(root));
    return 0;
}
