#pragma once

#include <span>

namespace app {

// The shell window's main menu, accelerators and toolbar as data; MYSHELLWINDOW builds its
// widgets from these tables.

enum class MenuKind { Popup, Command, Separator };

// One entry of the menu, in menu order. A popup holds the entries that follow it with a
// level one higher, up to the next entry of its own level or lower.
struct ShellMenuEntry
{
    int level;             // 0: on the menu bar, 1: inside a menu, 2: inside a nested popup
    MenuKind kind;
    int id;                // the registration number; 0 for separators
    const char *caption;   // UTF-8; "\t" separates the key text shown at the right
    const char *status;    // the status-bar text while the item is highlighted; "" for none
    const char *handler;   // the shell method (or window class) the command runs, by name
};

std::span<const ShellMenuEntry> shellMenuEntries();


struct ShellAccelerator
{
    const char *keys;   // a QKeySequence in portable text, e.g. "Ctrl+P"
    int id;             // the command it issues
};

std::span<const ShellAccelerator> shellAccelerators();

// What a toolbar button's picture shows; the shell maps it to an icon.
enum class ToolPicture { Exit, NewProject, Explorer, DeleteProject, Settings, Catalogue,
                         Balances, Reorganisation, CloseProject, Info, Cad, Mail, Homepage };

struct ShellToolButton
{
    ToolPicture picture;
    int id;                 // the command of that menu number
    const char *tip;
    int separatorsAfter;
};

std::span<const ShellToolButton> shellToolButtons();

// Menu ids the start-up and the close path refer to.
namespace menuid {
constexpr int beenden = 7721;
constexpr int aktuellesProfilBearbeiten = 7723;
constexpr int anwendungen = 7744;
constexpr int autocadAnzeigen = 7758;
constexpr int festsetzungenUeberarbeiten = 22848;
constexpr int fenster = 7754;
} // namespace menuid

} // namespace app
