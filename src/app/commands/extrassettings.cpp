/*
 * Describes each setting of the Extras dialog in one static table and converts between the stored
 * text and what the dialog shows. Each entry names its page, label, store, kind, location and
 * value name. The store is either the registry under HKEY_CURRENT_USER or the INI file in the work
 * directory, and the location is a registry key or an INI section. The builders flag, choice and
 * file fill the optional fields. readExtrasSetting and writeExtrasSetting route by store, flagIsOn
 * and choiceOf interpret the text read, and defaultOf supplies the single default.
 */
#include "app/commands/extrassettings.h"

#include "core/settingskeys.h"
#include "maker/profilefile.h"
#include "maker/registry.h"

namespace app::commands {

namespace {

// These are the registry keys of the program and of its Extras subkey, built once at start-up;
// each registry entry uses one of them as its location.
const QString kProgram = core::settingsKey();
const QString kExtras = core::settingsKey(QStringLiteral("Extras"));
const QString kIniFile = QStringLiteral("BRELVANE.INI");

using Store = ExtrasSetting::Store;
using Kind = ExtrasSetting::Kind;
using Sense = ExtrasSetting::Sense;

// Sense defaults to OnWhenOne, so only entries that pass Sense::OnUnlessZero treat a missing value
// as on.
ExtrasSetting flag(const QString &page, const QString &label, Store store, Kind kind, const QString &location,
                   const QString &name, Sense sense = Sense::OnWhenOne)
{
    ExtrasSetting setting{page, label, store, kind, location, name};
    setting.sense = sense;
    return setting;
}

// The kind is always Choice, and the list order gives the indices that choiceOf returns.
ExtrasSetting choice(const QString &page, const QString &label, Store store, const QString &location,
                     const QString &name, QList<ExtrasSetting::Choice> choices)
{
    ExtrasSetting setting{page, label, store, Kind::Choice, location, name};
    setting.choices = std::move(choices);
    return setting;
}

ExtrasSetting file(const QString &page, const QString &label, Store store, const QString &location,
                   const QString &name, const QString &filter)
{
    ExtrasSetting setting{page, label, store, Kind::File, location, name};
    setting.filter = filter;
    return setting;
}

// The raster program: the program looks for "Autodesk" or "Tessel" in the stored text.
ExtrasSetting rasterProgram(const QString &page, const QString &location)
{
    ExtrasSetting setting = choice(page, QStringLiteral("Rasterprogramm"), Store::Registry, location,
                                   QStringLiteral("Zusatz-Rasterprogramm"),
                                   {{QString(), QStringLiteral("keines")},
                                    {QStringLiteral("Autodesk"), QStringLiteral("Autodesk")},
                                    {QStringLiteral("Tessel"), QStringLiteral("Tessel")}});
    // Contained matching makes any stored text that contains the third choice's value select index
    // 2. The empty value of the first choice never matches, so index 0 is reached only as the
    // fallback.
    setting.choiceContained = true;
    return setting;
}

} // namespace

const QList<ExtrasSetting> &extrasSettings()
{
    // Entries with the same page text are grouped onto one page.
    static const QString general = QStringLiteral("Allgemein");
    static const QString autocad = QStringLiteral("AutoCAD");
    static const QString folders = QStringLiteral("Verzeichnisse");
    static const QString extra = QStringLiteral("Zusatz");
    static const QString system = QStringLiteral("System");
    static const QString drawingTemplates = QStringLiteral("Zeichnungsvorlagen (*.dwt *.DWT);;Alle Dateien (*)");
    // A function-local static, built on the first call and shared by every later caller; the list
    // keeps the order written here.
    static const QList<ExtrasSetting> settings{
        flag(general, QStringLiteral("Beenden bestätigen"), Store::Registry, Kind::Flag, kExtras,
             QStringLiteral("Allgemein-Beenden_Bestätigen")),
        flag(general, QStringLiteral("Fenstergröße merken"), Store::Registry, Kind::TextFlag, kExtras,
             QStringLiteral("Allgemein-Größe_Merken"), Sense::OnUnlessZero),
        flag(general, QStringLiteral("Beenden von AutoCAD bestätigen"), Store::Registry, Kind::Flag, kExtras,
             QStringLiteral("Allgemein-ACADEnde_Bestätigen")),
        choice(general, QStringLiteral("Eingabeschrift"), Store::Registry, kExtras, QStringLiteral("Allgemein-EditFont"),
               {{QStringLiteral("1"), QStringLiteral("Schrift des Systems")},
                {QStringLiteral("2"), QStringLiteral("Courier, feste Zeichenbreite")},
                {QStringLiteral("3"), QStringLiteral("Schrift aus der INI-Datei")}}),
        {general, QStringLiteral("Eingabeschrift aus der INI-Datei"), Store::Ini, Kind::Text, QStringLiteral("Fonts"),
         QStringLiteral("EditFont")},
        choice(general, QStringLiteral("Sprache"), Store::Registry, kExtras, QStringLiteral("Language"),
               {{QStringLiteral("DEUTSCH"), QStringLiteral("Deutsch")},
                {QStringLiteral("ENGLISH"), QStringLiteral("English")},
                {QStringLiteral("ITALIANO"), QStringLiteral("Italiano")},
                {QStringLiteral("FRANCAIS"), QStringLiteral("Français")}}),
        flag(general, QStringLiteral("Beim Start nach Updates suchen"), Store::Registry, Kind::TextFlag, kExtras,
             QStringLiteral("OnlineUpdate")),
        {general, QStringLiteral("Homepage (leer: die Brelvane-Homepage)"), Store::Registry, Kind::Text, kProgram,
         QStringLiteral("Homepage")},
        {general, QStringLiteral("Support-Adresse (leer: der Brelvane-Support)"), Store::Registry, Kind::Text, kProgram,
         QStringLiteral("SupportEmail")},
        {autocad, QStringLiteral("AutoCAD-Profil"), Store::Registry, Kind::Text, kExtras, QStringLiteral("ACAD-Profil")},
        {autocad, QStringLiteral("Profil (INI-Datei)"), Store::Ini, Kind::Text, QStringLiteral("ACAD"), QStringLiteral("Profil")},
        file(autocad, QStringLiteral("Prototypzeichnung"), Store::Registry, kExtras, QStringLiteral("ACAD-Prototyp"),
             drawingTemplates),
        file(autocad, QStringLiteral("Prototypzeichnung (INI-Datei)"), Store::Ini, QStringLiteral("ACAD"),
             QStringLiteral("Prototyp"), drawingTemplates),
        flag(autocad, QStringLiteral("AutoCAD nach dem Start anzeigen"), Store::Registry, Kind::Flag, kProgram,
             QStringLiteral("ShowAcadOnStartup")),
        flag(autocad, QStringLiteral("Topobase-Basismodul entladen"), Store::Registry, Kind::TextFlag, kExtras,
             QStringLiteral("TB_BASIS_UNLOAD")),
        choice(autocad, QStringLiteral("Plotstiltabellen"), Store::Registry, kExtras, QStringLiteral("ACAD-Plotstiltabelle"),
               {{QString(), QStringLiteral("wie in AutoCAD eingestellt")},
                {QStringLiteral("0"), QStringLiteral("aus dem USR-Ordner")},
                {QStringLiteral("1"), QStringLiteral("aus dem Zeichnungsordner des aktiven Projekts")},
                {QStringLiteral("2"), QStringLiteral("aus dem folgenden Ordner")}}),
        {autocad, QStringLiteral("Ordner der Plotstiltabellen"), Store::Registry, Kind::Folder, kExtras,
         QStringLiteral("ACAD-Plotstiltabelleverzeichnis")},
        {folders, QStringLiteral("Standardordner für neue Projekte"), Store::Registry, Kind::Folder, kExtras,
         QStringLiteral("PROJEKT_PFAD")},
        {folders, QStringLiteral("AutoCAD-Ordner"), Store::Ini, Kind::Folder, QStringLiteral("Verzeichnisse"),
         QStringLiteral("AutoCAD")},
        {folders, QStringLiteral("SICAD-Konvertierung (Programm und Argumente)"), Store::Ini, Kind::Text,
         QStringLiteral("Verzeichnisse"), QStringLiteral("SICAD")},
        flag(extra, QStringLiteral("Rasterprogramm vor dem Öffnen einer Zeichnung laden"), Store::Registry, Kind::Flag,
             kExtras, QStringLiteral("Zusatz-Rasterladen")),
        rasterProgram(extra, kExtras),
        file(extra, QStringLiteral("ARX-Modul für Autodesk"), Store::Registry, kExtras, QStringLiteral("Zusatz-CADOverlay"),
             QStringLiteral("ARX-Module (*.arx *.ARX);;Alle Dateien (*)")),
        file(extra, QStringLiteral("ARX-Modul für Tessel"), Store::Registry, kExtras, QStringLiteral("Zusatz-CADRaster"),
             QStringLiteral("ARX-Module (*.arx *.ARX);;Alle Dateien (*)")),
        flag(system, QStringLiteral("Protokoll schreiben"), Store::Ini, Kind::TextFlag, QStringLiteral("System"),
             QStringLiteral("Logging")),
        flag(system, QStringLiteral("AutoCAD beim Start laden"), Store::Ini, Kind::TextFlag, QStringLiteral("System"),
             QStringLiteral("LoadMap"), Sense::OnUnlessZero),
        {system, QStringLiteral("AutoCAD-Version der Programmkennung"), Store::Ini, Kind::Text, QStringLiteral("System"),
         QStringLiteral("ACADVERSION")},
    };
    return settings;
}

QString readExtrasSetting(const ExtrasSetting &setting, const QString &workDirectory)
{
    // INI entries use location as the section and name as the key in the INI file of
    // workDirectory.
    if (setting.store == Store::Ini)
        return maker::IniFileSpec(kIniFile, workDirectory).GetString(setting.location, setting.name);
    // Integers read as their digits; a missing value reads as "".
    return maker::RegistryReadString(maker::HKEY_CURRENT_USER, setting.location, setting.name);
}

bool writeExtrasSetting(const ExtrasSetting &setting, const QString &workDirectory, const QString &value)
{
    if (setting.store == Store::Ini) {
        maker::IniFileSpec ini(kIniFile, workDirectory);
        return ini.WriteString(setting.location, setting.name, value);
    }
    // Only a registry entry of Kind::Flag is written as an integer: "1" becomes 1, and text that
    // toInt cannot read, such as "ja", becomes 0. TextFlag and every other kind are written to the
    // registry as text.
    if (setting.kind == Kind::Flag)
        return maker::RegistryWrite(maker::HKEY_CURRENT_USER, setting.location, setting.name, value.toInt());
    return maker::RegistryWrite(maker::HKEY_CURRENT_USER, setting.location, setting.name, value);
}

bool flagIsOn(const ExtrasSetting &setting, const QString &stored)
{
    const QString value = stored.trimmed();
    // The text is trimmed first. With OnUnlessZero, "" or "2" counts as on and only "0" as off.
    // With OnWhenOne, only "1" counts as on, so " 1 " is on and a missing value is off.
    return setting.sense == Sense::OnUnlessZero ? value != u"0" : value == u"1";
}

int choiceOf(const ExtrasSetting &setting, const QString &stored)
{
    for (qsizetype i = 0; i < setting.choices.size(); ++i) {
        const QString &value = setting.choices.at(i).value;
        // Contained matching tests the untrimmed stored text and skips empty values. Otherwise the
        // trimmed text must equal the value, ignoring case; for example, " english" selects
        // ENGLISH at index 1 of Sprache.
        const bool matches = setting.choiceContained
                                 ? !value.isEmpty() && stored.contains(value)
                                 : value.compare(stored.trimmed(), Qt::CaseInsensitive) == 0;
        if (matches)
            return int(i);
    }
    // With no match, the first choice is used: an Eingabeschrift stored as "5" shows as index 0,
    // the system font.
    return 0;
}

QString defaultOf(const ExtrasSetting &setting, const QString &workDirectory)
{
    // Only PROJEKT_PFAD has a default, derived from the work directory; every other setting gets
    // empty text.
    if (setting.name == u"PROJEKT_PFAD")
        return core::defaultProjectFolder(workDirectory);
    return {};
}

} // namespace app::commands
