#include "app/commands/extrassettings.h"

#include "maker/profilefile.h"
#include "maker/registry.h"

namespace app::commands {

namespace {

const QString kProgram = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5");
const QString kExtras = kProgram + QStringLiteral("\\Extras");
const QString kIniFile = QStringLiteral("BRELVANE.INI");

using Store = ExtrasSetting::Store;
using Kind = ExtrasSetting::Kind;

} // namespace

const QList<ExtrasSetting> &extrasSettings()
{
    static const QString general = QStringLiteral("Allgemein");
    static const QString autocad = QStringLiteral("AutoCAD");
    static const QString folders = QStringLiteral("Verzeichnisse");
    static const QString extra = QStringLiteral("Zusatz");
    static const QString system = QStringLiteral("System");
    static const QList<ExtrasSetting> settings{
        {general, QStringLiteral("Beenden bestätigen"), Store::Registry, Kind::Flag, kExtras,
         QStringLiteral("Allgemein-Beenden_Bestätigen")},
        {general, QStringLiteral("Fenstergröße merken"), Store::Registry, Kind::TextFlag, kExtras,
         QStringLiteral("Allgemein-Größe_Merken")},
        {general, QStringLiteral("Beenden von AutoCAD bestätigen"), Store::Registry, Kind::Flag, kExtras,
         QStringLiteral("Allgemein-ACADEnde_Bestätigen")},
        {general, QStringLiteral("Eingabeschrift (1 keine, 2 Festbreite, 3 aus der INI-Datei)"), Store::Registry,
         Kind::Text, kExtras, QStringLiteral("Allgemein-EditFont")},
        {general, QStringLiteral("Eingabeschrift aus der INI-Datei"), Store::Ini, Kind::Text, QStringLiteral("Fonts"),
         QStringLiteral("EditFont")},
        {general, QStringLiteral("Sprache"), Store::Registry, Kind::Text, kExtras, QStringLiteral("Language")},
        {general, QStringLiteral("Beim Start nach Updates suchen"), Store::Registry, Kind::TextFlag, kExtras,
         QStringLiteral("OnlineUpdate")},
        {general, QStringLiteral("Homepage (leer: die Brelvane-Homepage)"), Store::Registry, Kind::Text, kProgram,
         QStringLiteral("Homepage")},
        {general, QStringLiteral("Support-Adresse (leer: der Brelvane-Support)"), Store::Registry, Kind::Text, kProgram,
         QStringLiteral("SupportEmail")},
        {autocad, QStringLiteral("AutoCAD-Profil"), Store::Registry, Kind::Text, kExtras, QStringLiteral("ACAD-Profil")},
        {autocad, QStringLiteral("Profil (INI-Datei)"), Store::Ini, Kind::Text, QStringLiteral("ACAD"), QStringLiteral("Profil")},
        {autocad, QStringLiteral("Prototypzeichnung"), Store::Registry, Kind::Text, kExtras, QStringLiteral("ACAD-Prototyp")},
        {autocad, QStringLiteral("Prototypzeichnung (INI-Datei)"), Store::Ini, Kind::Text, QStringLiteral("ACAD"),
         QStringLiteral("Prototyp")},
        {autocad, QStringLiteral("AutoCAD nach dem Start anzeigen"), Store::Registry, Kind::Flag, kProgram,
         QStringLiteral("ShowAcadOnStartup")},
        {autocad, QStringLiteral("Topobase-Basismodul entladen"), Store::Registry, Kind::TextFlag, kExtras,
         QStringLiteral("TB_BASIS_UNLOAD")},
        {autocad, QStringLiteral("Plotstiltabellen (0 USR-Ordner, 2 eigener Ordner, sonst AutoCAD)"), Store::Registry,
         Kind::Text, kExtras, QStringLiteral("ACAD-Plotstiltabelle")},
        {autocad, QStringLiteral("Ordner der Plotstiltabellen"), Store::Registry, Kind::Text, kExtras,
         QStringLiteral("ACAD-Plotstiltabelleverzeichnis")},
        {folders, QStringLiteral("AutoCAD-Ordner"), Store::Ini, Kind::Text, QStringLiteral("Verzeichnisse"),
         QStringLiteral("AutoCAD")},
        {folders, QStringLiteral("SICAD-Konvertierung (Programm und Argumente)"), Store::Ini, Kind::Text,
         QStringLiteral("Verzeichnisse"), QStringLiteral("SICAD")},
        {extra, QStringLiteral("Rasterprogramm vor dem Öffnen einer Zeichnung laden"), Store::Registry, Kind::Flag, kExtras,
         QStringLiteral("Zusatz-Rasterladen")},
        {extra, QStringLiteral("Rasterprogramm (Autodesk oder Tessel)"), Store::Registry, Kind::Text, kExtras,
         QStringLiteral("Zusatz-Rasterprogramm")},
        {extra, QStringLiteral("ARX-Modul für Autodesk"), Store::Registry, Kind::Text, kExtras,
         QStringLiteral("Zusatz-CADOverlay")},
        {extra, QStringLiteral("ARX-Modul für Tessel"), Store::Registry, Kind::Text, kExtras,
         QStringLiteral("Zusatz-CADRaster")},
        {system, QStringLiteral("Protokoll schreiben"), Store::Ini, Kind::Text, QStringLiteral("System"),
         QStringLiteral("Logging")},
        {system, QStringLiteral("AutoCAD laden (0 nein)"), Store::Ini, Kind::Text, QStringLiteral("System"),
         QStringLiteral("LoadMap")},
        {system, QStringLiteral("AutoCAD-Version der Programmkennung"), Store::Ini, Kind::Text, QStringLiteral("System"),
         QStringLiteral("ACADVERSION")},
    };
    return settings;
}

QString readExtrasSetting(const ExtrasSetting &setting, const QString &workDirectory)
{
    if (setting.store == Store::Ini)
        return maker::IniFileSpec(kIniFile, workDirectory).GetString(setting.location, setting.name);
    switch (setting.kind) {
    case Kind::Flag:
        return QString::number(maker::RegistryReadInt(maker::HKEY_CURRENT_USER, setting.location, setting.name));
    case Kind::Text:
    case Kind::TextFlag:
        break;
    }
    return maker::RegistryReadString(maker::HKEY_CURRENT_USER, setting.location, setting.name);
}

bool writeExtrasSetting(const ExtrasSetting &setting, const QString &workDirectory, const QString &value)
{
    if (setting.store == Store::Ini) {
        maker::IniFileSpec ini(kIniFile, workDirectory);
        return ini.WriteString(setting.location, setting.name, value);
    }
    switch (setting.kind) {
    case Kind::Flag:
        return maker::RegistryWrite(maker::HKEY_CURRENT_USER, setting.location, setting.name, value.toInt());
    case Kind::Text:
    case Kind::TextFlag:
        break;
    }
    return maker::RegistryWrite(maker::HKEY_CURRENT_USER, setting.location, setting.name, value);
}

} // namespace app::commands
