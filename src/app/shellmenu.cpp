/*
 * Holds the shell's main menu, accelerators and toolbar as constant tables that MYSHELLWINDOW
 * turns into widgets. Menu entries are listed in menu order, and a popup's contents follow it at
 * the next level down. Accelerators and toolbar buttons refer to menu entries by id, and every id
 * they use is present in menuEntries, so a key or button runs the same handler as its menu item.
 * Nothing here builds widgets; the three accessors at the end only hand out read-only views of the
 * tables.
 */
#include "app/shellmenu.h"

#include <array>

namespace app {

namespace {

using K = MenuKind;

// Separators carry id 0 and empty texts, so they can never be looked up or run by id or handler
// name.
constexpr ShellMenuEntry separator(int level) { return {level, K::Separator, 0, "", "", ""}; }

// Order carries the nesting. For example, "&Anwendungen" (7744, level 1) holds the two level-2
// commands 7745 and 7746 and ends at the separator(1) after them. Under "&Hilfe", the level-1
// popup 7761 likewise holds 7762 and 7763. Moving an entry changes which popup owns it. The key
// text after "\t" in a caption is only shown; the working key comes from the accelerators table.
const std::array menuEntries{
    ShellMenuEntry{0, K::Popup, 7715, "&Datei", "", "FILE"},
    ShellMenuEntry{1, K::Command, 7716, "&Projektexplorer\tSTRG+P", "Projektmanager starten", "DATEIPROJEKTEXPLORER"},
    ShellMenuEntry{1, K::Command, 7717, "Projekt &neu\tSTRG+N", "Neues Projekt anlegen", "DATEIPROJEKTNEU"},
    ShellMenuEntry{1, K::Command, 7718, "Projekt &löschen\tSTRG+L", "Löschen eines Projektes", "WDLGPROJEKTLOESCHEN"},
    ShellMenuEntry{1, K::Command, 7719, "Projekt &schließen\tSTRG+F4", "", "CLOSEPROJEKT"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7721, "&Beenden\tALT+F4", "Brelvane Morvellian beenden", "AUSIS"},
    ShellMenuEntry{0, K::Popup, 7722, "&Objektverwaltung", "", "_OBJEKTVERWALTUNG"},
    ShellMenuEntry{1, K::Command, 7723, "&Aktuelles Profil bearbeiten\tSTRG+O", "", "EXTRASOBJEKTVERWALTUNG"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7725, "&Objektprofile verwalten", "", "OBJEKTPROFILE"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7727, "&Sicherheit", "", "OBJVERWSECURITY"},
    ShellMenuEntry{0, K::Popup, 7728, "&Gesetzestexte", "", "_GESETZESTEXTE"},
    ShellMenuEntry{1, K::Command, 7729, "&BauGB", "Baugesetzbuch anzeigen", "GESETZEBAUGB"},
    ShellMenuEntry{1, K::Command, 7730, "Bau&NVO", "Baunutzungsverordnung anzeigen", "GESETZEBAUNVO"},
    ShellMenuEntry{1, K::Command, 7731, "BNat&SchG", "Bundesnaturschutzgesetz anzeigen", "GESETZEBNATSCHG"},
    ShellMenuEntry{0, K::Popup, 7732, "&Extras", "", "_EXTRAS"},
    ShellMenuEntry{1, K::Command, 7733, "&Voreinstellungen\tSTRG+X", "Systemverzeichnisse festlegen", "EXTRASVOREINSTELLUNGEN"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7735, "&Flächenbilanzen verwalten", "", "EXTRASFLBIL"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7737, "&Datenreorganisation", "", "EXTRASREORGANISATION"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7740, "&Lizenzbestimmungen", "", "SHOWLIZENZ"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7742, "&Punktimport", "", "PUNKTIMPORT"},
    separator(1),
    ShellMenuEntry{1, K::Popup, 7744, "&Anwendungen", "", "DATEI_SICAD"},
    ShellMenuEntry{2, K::Command, 7745, "&SICAD-Konvertierung", "", "ANWENDUNGEN_SICAD"},
    ShellMenuEntry{2, K::Command, 7746, "&Windows-Explorer", "", "EXPLORER"},
    separator(1),
    ShellMenuEntry{0, K::Popup, 7748, "&Internet", "", "_INTERNET"},
    ShellMenuEntry{1, K::Command, 7749, "Online - Update", "Prüft die Verfügbarkeit eines Updates im Internet", "ONLINEUPDATE"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7751, "Brelvane &Homepage", "Direkter Link auf die Homepage von Brelvane", "GOWWW"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7753, "Email an den Brelvane-Support", "Schicken Sie eine Email an das Brelvane-Supportteam", "MAILTOSUPPORT"},
    ShellMenuEntry{0, K::Popup, 7754, "&Fenster", "Arrange child windows", "WINDOW"},
    ShellMenuEntry{1, K::Command, 7755, "&Überlappend", "Arrange child windows in a cascade", "WINDOWCASCADE"},
    ShellMenuEntry{1, K::Command, 7756, "&Nebeneinander", "Arrange child windows tiled", "WINDOWTILE"},
    separator(1),
    ShellMenuEntry{1, K::Command, 7758, "&AutoCAD anzeigen", "", "AUTOCADANZEIGEN"},
    ShellMenuEntry{0, K::Popup, 7759, "&Hilfe", "", "HELP"},
    ShellMenuEntry{1, K::Command, 7760, "Über &Brelvane Morvellian", "Über Brelvane Morvellian", "DUNX_INFO"},
    ShellMenuEntry{1, K::Popup, 7761, "&Technische Informationen", "", "HILFE_TECHNISCHE_INFORMATIONEN"},
    ShellMenuEntry{2, K::Command, 7762, "Objektdatenbankstruktur drucken", "", "PRINTBRNTSTRUCTURE"},
    ShellMenuEntry{2, K::Command, 7763, "Speicher&informationen", "Aktuelle Speicherinformationen", "SHOWMEMORY"},
};

// Each key sequence is bound to the menu id it issues. The captions' "STRG+…" texts must be kept
// in step with these by hand; for example "Ctrl+F4" here matches "Projekt &schließen\tSTRG+F4" on
// 7719. Several entries without a key, such as 7735, have no line here.
const std::array accelerators{
    ShellAccelerator{"Ctrl+P", 7716}, ShellAccelerator{"Ctrl+N", 7717}, ShellAccelerator{"Ctrl+L", 7718},
    ShellAccelerator{"Ctrl+F4", 7719}, ShellAccelerator{"Alt+F4", 7721}, ShellAccelerator{"Ctrl+O", 7723},
    ShellAccelerator{"Ctrl+X", 7733},
};

using P = ToolPicture;

// Buttons are listed left to right and point at menu ids, so their handler and enabled state
// follow the menu item. The last field, separatorsAfter, is 0, 1 or 2 in this table.
const std::array toolButtons{
    ShellToolButton{P::Exit, 7721, "Brelvane Morvellian beenden", 1},
    ShellToolButton{P::NewProject, 7717, "Neues Projekt", 0},
    ShellToolButton{P::Explorer, 7716, "Projektexplorer", 0},
    ShellToolButton{P::DeleteProject, 7718, "Projekt löschen", 1},
    ShellToolButton{P::Settings, 7733, "Brelvane Morvellian Voreinstellungen", 0},
    ShellToolButton{P::Catalogue, 7723, "Objekte verwalten", 1},
    ShellToolButton{P::Balances, 7735, "Flächenbilanzen verwalten", 1},
    ShellToolButton{P::Reorganisation, 7737, "Datenreorganisation", 1},
    ShellToolButton{P::CloseProject, 7719, "Projekt schließen", 1},
    ShellToolButton{P::Info, 7760, "Info über Brelvane Morvellian", 2},
    ShellToolButton{P::Cad, 7758, "Zu AutoCAD Map umschalten", 2},
    ShellToolButton{P::Mail, 7753, "Email an das Brelvane-Supportteam", 0},
    ShellToolButton{P::Homepage, 7751, "Brelvane-Homepage", 0},
};

} // namespace

// The arrays have static storage duration, so the returned spans stay valid for the whole run and
// callers may keep them.
std::span<const ShellMenuEntry> shellMenuEntries() { return menuEntries; }
std::span<const ShellAccelerator> shellAccelerators() { return accelerators; }
std::span<const ShellToolButton> shellToolButtons() { return toolButtons; }

} // namespace app
