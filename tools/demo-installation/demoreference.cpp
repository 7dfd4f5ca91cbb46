/*
 * Builds the demo's reference material: a data dictionary of the work folder's DBF tables and
 * compiled help files for the law texts and the catalogue window. addDataDictionary lists the
 * tables, creates DATABASE, STRUCTURE and INDEX, and has describe open each listed table and add
 * its records through append. Only after all records are in does it create the dictionary's own
 * orders. addLawTextsAndHelp wraps HTML bodies with page or lawPage, compiles them with
 * compiledHelpFile and writes them through writeHelpWhenMissing. The first failure ends either
 * function with false, so later tables or files are not handled.
 */
#include "demoreference.h"

#include "app/commands/lawtexts.h"
#include "demofiles.h"
#include "demohelpfile.h"
#include "maker/myserver.h"
#include "platform/cp1252.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace {

// The first step the table refuses returns false before SAVERECORD, and the remaining fields are
// not written.
bool append(maker::MYSERVER &table, const QList<QPair<const char *, QVariant>> &values)
{
    if (!table.APPEND())
        return false;
    for (const auto &[field, value] : values) {
        if (!table.FIELDPUT(QString::fromLatin1(field), value))
            return false;
    }
    return table.SAVERECORD();
}

// One table's entry: its number in DATABASE, a record per field, a record per order.
bool describe(const QString &file, int number, maker::MYSERVER &database, maker::MYSERVER &structure,
              maker::MYSERVER &indexes)
{
    // A table that cannot be opened fails its whole description, and with it the dictionary.
    const maker::MYSERVER table(file, true, true);
    if (!table.USED())
        return false;
    // `number` is the table's place in the sorted listing. It ties the table's STRUCTURE and INDEX
    // records to its DATABASE record.
    if (!append(database, {{"NR", number}, {"DBF_NAME", table.NAME().toUpper()}}))
        return false;
    // One STRUCTURE record per field, in the order DBSTRUCT gives them.
    for (const maker::StructureRow &field : table.DBSTRUCT()) {
        if (!append(structure, {{"NR", number}, {"NAME", field.name}, {"TYPE", field.type},
                                {"LENGTH", field.length}, {"DECS", field.decimals}}))
            return false;
    }
    // One INDEX record per order tag, with the key expression ORDKEY reports for it.
    for (const QString &tag : table.ORDERNAMES()) {
        if (!append(indexes, {{"NR", number}, {"FILENAME", table.NAME().toUpper()}, {"INDEXNAME", tag},
                              {"INDEXKEY", table.ORDKEY(tag)}}))
            return false;
    }
    return true;
}

// `title` fills both %1 places, so it serves as the window title and the heading. Neither text is
// escaped, so both must already be HTML. The bytes are Windows-1252 to match the charset the meta
// tag declares.
QByteArray page(const QString &title, const QString &body)
{
    return platform::toWindows1252(
        QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                       "<title>%1</title></head><body>\r\n<h1>%1</h1>\r\n%2\r\n</body></html>\r\n")
            .arg(title, body));
}

// A law text of the demo says that it is a sample and not the law's wording.
QByteArray lawPage(const QString &title, const QString &body)
{
    return page(title, QStringLiteral("<p><b>Beispieltext der Demo-Installation</b> &ndash; nicht der amtliche "
                                      "Wortlaut. Die Installation beim Planungsbüro liefert hier das vollständige "
                                      "Gesetz.</p>\r\n") +
                           body);
}

// `law.baseName` gives the name of the .CHM file the sample is written to.
struct LawSample
{
    const app::commands::LawText &law;
    const char16_t *title;
    const char16_t *body;
};

// Written in this order; the first file that fails stops the rest.
const LawSample lawSamples[]{
    {app::commands::kBauGB, u"Baugesetzbuch (BauGB)",
     u"<h2>Erstes Kapitel: Allgemeines Städtebaurecht</h2>"
     u"<p>Die Bauleitplanung bereitet die bauliche und sonstige Nutzung der Grundstücke in der Gemeinde vor. "
     u"Bauleitpläne sind der Flächennutzungsplan und der Bebauungsplan.</p>"
     u"<p>Im Beispiel: der Bebauungsplan Nr. 12 &bdquo;Am Mühlbach&ldquo; setzt ein allgemeines Wohngebiet "
     u"und einen Grünzug fest.</p>"},
    {app::commands::kBauNVO, u"Baunutzungsverordnung (BauNVO)",
     u"<h2>Art der baulichen Nutzung</h2>"
     u"<p>Bauflächen und Baugebiete: Wohngebiete (WR, WA), Mischgebiete (MI), Gewerbegebiete (GE) "
     u"und Sondergebiete.</p>"
     u"<h2>Maß der baulichen Nutzung</h2><p>Grundflächenzahl, Geschossflächenzahl, Zahl der Vollgeschosse, "
     u"Höhe baulicher Anlagen.</p>"},
    {app::commands::kBNatSchG, u"Bundesnaturschutzgesetz (BNatSchG)",
     u"<h2>Eingriffe in Natur und Landschaft</h2>"
     u"<p>Vermeidbare Beeinträchtigungen sind zu unterlassen; unvermeidbare sind auszugleichen oder zu "
     u"ersetzen. Die Flächenbilanz des Programms zeigt Eingriffs- und Ausgleichsflächen.</p>"},
    {app::commands::kBauGBMassnahmenG, u"Maßnahmengesetz zum Baugesetzbuch",
     u"<h2>Beschleunigte Verfahren</h2>"
     u"<p>Das frühere Maßnahmengesetz vereinfachte die Aufstellung von Bebauungsplänen für den "
     u"Wohnungsbau.</p>"},
};

// A help file that could not be compiled (empty) is a failure to write it.
bool writeHelpWhenMissing(const QString &path, const QByteArray &bytes)
{
    // Empty bytes mean compiledHelpFile found the pages too big for one directory chunk. A file
    // already there still goes through writeWhenMissing, so a rerun does not fail on it.
    if (bytes.isEmpty() && !QFile::exists(path)) {
        say(QStringLiteral("Kann %1 nicht schreiben").arg(path));
        return false;
    }
    return writeWhenMissing(path, bytes);
}

} // namespace

bool addDataDictionary(const QString &dbk)
{
    const QDir folder(dbk);
    // An existing DATABASE.DBF counts as a finished dictionary, and nothing is described again.
    if (QFile::exists(folder.filePath(QStringLiteral("DATABASE.DBF"))))
        return true;
    // The listing is taken before the three dictionary tables are created, so they do not describe
    // themselves. Both patterns catch either spelling on a case-sensitive file system. Sorting by
    // name while ignoring case fixes the numbers: with ADRESSEN.DBF and projekte.dbf, ADRESSEN
    // gets 1 and projekte 2.
    const QStringList tables = folder.entryList({QStringLiteral("*.DBF"), QStringLiteral("*.dbf")}, QDir::Files,
                                                QDir::Name | QDir::IgnoreCase);
    const std::pair<const char *, maker::Structure> layouts[]{
        {"DATABASE.DBF", {{"NR", "N", 4, 0}, {"DBF_NAME", "C", 20, 0}}},
        {"STRUCTURE.DBF",
         {{"NR", "N", 4, 0}, {"NAME", "C", 10, 0}, {"TYPE", "C", 1, 0}, {"LENGTH", "N", 3, 0}, {"DECS", "N", 2, 0},
          {"DEFAULT", "C", 40, 0}}},
        {"INDEX.DBF", {{"NR", "N", 4, 0}, {"FILENAME", "C", 12, 0}, {"INDEXNAME", "C", 10, 0}, {"INDEXKEY", "C", 120, 0}}},
    };
    for (const auto &[name, layout] : layouts) {
        QString error;
        // Tables created earlier in this loop stay on disk when a later CREATE fails.
        if (!maker::MYSERVER::CREATE(folder.filePath(QString::fromLatin1(name)), layout, QStringLiteral("DBFCDX"), &error)) {
            say(error);
            return false;
        }
    }
    maker::MYSERVER database(folder.filePath(QStringLiteral("DATABASE.DBF")));
    maker::MYSERVER structure(folder.filePath(QStringLiteral("STRUCTURE.DBF")));
    maker::MYSERVER indexes(folder.filePath(QStringLiteral("INDEX.DBF")));
    // Pre-incremented in the loop, so the first table gets 1 and `number` ends as the count.
    int number = 0;
    for (const QString &table : tables) {
        if (!describe(folder.filePath(table), ++number, database, structure, indexes)) {
            // Each table's STATUS is joined because the failing one is not known here.
            say(QStringLiteral("Kann %1 nicht ins Datenverzeichnis aufnehmen: %2")
                    .arg(table, database.STATUS() + structure.STATUS() + indexes.STATUS()));
            return false;
        }
    }
    // The orders the dictionary's own tables are read by.
    const bool ordered = database.CREATEORDER(QStringLiteral("NR"), {}, QStringLiteral("STR(NR)"))
                         && database.CREATEORDER(QStringLiteral("NAME"), {}, QStringLiteral("UPPER(DBF_NAME)"))
                         && structure.CREATEORDER(QStringLiteral("NR"), {}, QStringLiteral("STR(NR)+UPPER(NAME)"))
                         && indexes.CREATEORDER(QStringLiteral("NR"), {}, QStringLiteral("STR(NR)"));
    // A failed order or close is a failure even though every record was saved.
    if (!ordered || !database.CLOSE() || !structure.CLOSE() || !indexes.CLOSE())
        return false;
    say(QStringLiteral("Datenverzeichnis: %1 Tabellen").arg(number));
    return true;
}

bool addLawTextsAndHelp(const QString &sys)
{
    const QDir folder(sys);
    for (const LawSample &sample : lawSamples) {
        const QString title = QString::fromUtf16(sample.title);
        // A single page, "/index.htm", which compiledHelpFile also names as the default topic.
        const QByteArray file =
            compiledHelpFile(title, {{QStringLiteral("/index.htm"), lawPage(title, QString::fromUtf16(sample.body))}});
        if (!writeHelpWhenMissing(folder.filePath(QString::fromUtf16(sample.law.baseName) + QStringLiteral(".CHM")), file))
            return false;
    }
    // Two pages; the first, "/index.htm", becomes the default topic and links to "3D_Auto.htm".
    const QString helpTitle = QStringLiteral("Objektverwaltung - Hilfe");
    const QByteArray help = compiledHelpFile(
        helpTitle,
        {{QStringLiteral("/index.htm"),
          page(helpTitle, QStringLiteral("<p>Die Objektverwaltung zeigt den Katalog der Planzeichen eines "
                                         "Objektprofils als Baum. Wählen Sie ein Objekt, bearbeiten Sie seine "
                                         "Parameter auf den Seiten rechts und zeichnen Sie es mit "
                                         "&bdquo;Zeichnen&ldquo; in die aktuelle Zeichnung.</p>"
                                         "<p><a href=\"3D_Auto.htm\">Darstellung der Objekte</a></p>"))},
         {QStringLiteral("/3D_Auto.htm"),
          page(QStringLiteral("Darstellung der Objekte"),
               QStringLiteral("<p>Flächen, Linien und Punkte werden mit ihren Layern, Farben, Linientypen, "
                              "Schraffuren und Symbolen gezeichnet, wie sie das Objekt festlegt.</p>"))}});
    return writeHelpWhenMissing(folder.filePath(QStringLiteral("morve5_mv.chm")), help);
}
