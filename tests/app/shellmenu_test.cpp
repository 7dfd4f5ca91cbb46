/*
 * Checks the shell window's menu bar and tool bar against fixed expectations: each menu entry's
 * id, caption, status tip, handler name and shortcut, the tool bar's buttons and pictures, and
 * which items are enabled. The helper menuTree flattens the whole menu into text lines, so one
 * list comparison covers the tree, nesting included. Each test makes its own shell over a fresh
 * temporary installation, and the widget application must exist before that shell is built.
 */
#include "app/myshellwindow.h"

#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// One line per menu entry as the shell built it: nesting depth, id, caption, status text,
// handler, shortcut; separators as "-".
QStringList menuTree(const QList<QAction *> &actions, int depth)
{
    QStringList lines;
    for (QAction *action : actions) {
        // Two spaces per level of nesting, so a top entry starts at column 0, a submenu entry with
        // "  " and an entry of a sub-submenu such as 7745 with four spaces.
        const QString indent(depth * 2, u' ');
        if (action->isSeparator()) {
            lines << indent + u'-';
            continue;
        }
        // The id is the action's data read as int, the handler is the objectName, and PortableText
        // writes the shortcut as "Ctrl+P" whatever the locale; empty fields stay empty, as in
        // "7715|&Datei||FILE|".
        lines << indent + QStringLiteral("%1|%2|%3|%4|%5")
                              .arg(action->data().toInt())
                              .arg(action->text(), action->statusTip(), action->objectName(),
                                   action->shortcut().toString(QKeySequence::PortableText));
        // Child lines are appended right after their parent's line, one level deeper, so the flat
        // list keeps the menu's order.
        if (action->menu())
            lines << menuTree(action->menu()->actions(), depth + 1);
    }
    return lines;
}

TEST(ShellMenu, TreeIdsCaptionsStatusTextsHandlersAndAccelerators)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation installation;
    app::MYSHELLWINDOW shell;

    // Captions carry the displayed accelerator after a tab ("\tSTRG+P") while the last field holds
    // the real key sequence, so both must agree for an entry to match.
    const QStringList expected{
        "7715|&Datei||FILE|",
        "  7716|&Projektexplorer\tSTRG+P|Projektmanager starten|DATEIPROJEKTEXPLORER|Ctrl+P",
        "  7717|Projekt &neu\tSTRG+N|Neues Projekt anlegen|DATEIPROJEKTNEU|Ctrl+N",
        "  7718|Projekt &löschen\tSTRG+L|Löschen eines Projektes|WDLGPROJEKTLOESCHEN|Ctrl+L",
        "  7719|Projekt &schließen\tSTRG+F4||CLOSEPROJEKT|Ctrl+F4",
        "  -",
        "  7721|&Beenden\tALT+F4|Brelvane Morvellian beenden|AUSIS|Alt+F4",
        "7722|&Objektverwaltung||_OBJEKTVERWALTUNG|",
        "  7723|&Aktuelles Profil bearbeiten\tSTRG+O||EXTRASOBJEKTVERWALTUNG|Ctrl+O",
        "  -",
        "  7725|&Objektprofile verwalten||OBJEKTPROFILE|",
        "  -",
        "  7727|&Sicherheit||OBJVERWSECURITY|",
        "7728|&Gesetzestexte||_GESETZESTEXTE|",
        "  7729|&BauGB|Baugesetzbuch anzeigen|GESETZEBAUGB|",
        "  7730|Bau&NVO|Baunutzungsverordnung anzeigen|GESETZEBAUNVO|",
        "  7731|BNat&SchG|Bundesnaturschutzgesetz anzeigen|GESETZEBNATSCHG|",
        "7732|&Extras||_EXTRAS|",
        "  7733|&Voreinstellungen\tSTRG+X|Systemverzeichnisse festlegen|EXTRASVOREINSTELLUNGEN|Ctrl+X",
        "  -",
        "  7735|&Flächenbilanzen verwalten||EXTRASFLBIL|",
        "  -",
        "  7737|&Datenreorganisation||EXTRASREORGANISATION|",
        "  -",
        "  7740|&Lizenzbestimmungen||SHOWLIZENZ|",
        "  -",
        "  7742|&Punktimport||PUNKTIMPORT|",
        "  -",
        "  7744|&Anwendungen||DATEI_SICAD|",
        "    7745|&SICAD-Konvertierung||ANWENDUNGEN_SICAD|",
        "    7746|&Windows-Explorer||EXPLORER|",
        "  -",
        "7748|&Internet||_INTERNET|",
        "  7749|Online - Update|Prüft die Verfügbarkeit eines Updates im Internet|ONLINEUPDATE|",
        "  -",
        "  7751|Brelvane &Homepage|Direkter Link auf die Homepage von Brelvane|GOWWW|",
        "  -",
        "  7753|Email an den Brelvane-Support|Schicken Sie eine Email an das Brelvane-Supportteam|MAILTOSUPPORT|",
        "7754|&Fenster|Arrange child windows|WINDOW|",
        "  7755|&Überlappend|Arrange child windows in a cascade|WINDOWCASCADE|",
        "  7756|&Nebeneinander|Arrange child windows tiled|WINDOWTILE|",
        "  -",
        "  7758|&AutoCAD anzeigen||AUTOCADANZEIGEN|",
        "7759|&Hilfe||HELP|",
        "  7760|Über &Brelvane Morvellian|Über Brelvane Morvellian|DUNX_INFO|",
        "  7761|&Technische Informationen||HILFE_TECHNISCHE_INFORMATIONEN|",
        "    7762|Objektdatenbankstruktur drucken||PRINTBRNTSTRUCTURE|",
        "    7763|Speicher&informationen|Aktuelle Speicherinformationen|SHOWMEMORY|",
    };
    const QStringList actual = menuTree(shell.menuBar()->actions(), 0);
    // The size is checked on its own and the lines only up to the shorter list, so a mismatch
    // names the first differing line and its index instead of failing on one long comparison.
    EXPECT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < qMin(actual.size(), expected.size()); ++i)
        EXPECT_EQ(actual[i].toStdString(), expected[i].toStdString()) << "line " << i;
}

TEST(ShellMenu, ToolbarButtonsIssueTheirMenuCommandsInOrder)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation installation;
    app::MYSHELLWINDOW shell;

    QStringList buttons;
    // A button's text here is its tooltip, which may differ from the menu caption: 7717 shows
    // "Neues Projekt" on the tool bar but "Projekt &neu" in the menu.
    for (QAction *action : shell.toolBar()->actions())
        buttons << (action->isSeparator() ? QStringLiteral("-")
                                          : QString::number(action->data().toInt()) + u'|' + action->toolTip());
    // The doubled separators are expected exactly as they stand, so the button groups and their
    // spacing are part of what is checked.
    const QStringList expected{
        "7721|Brelvane Morvellian beenden", "-",
        "7717|Neues Projekt", "7716|Projektexplorer", "7718|Projekt löschen", "-",
        "7733|Brelvane Morvellian Voreinstellungen", "7723|Objekte verwalten", "-",
        "7735|Flächenbilanzen verwalten", "-",
        "7737|Datenreorganisation", "-",
        "7719|Projekt schließen", "-",
        "7760|Info über Brelvane Morvellian", "-", "-",
        "7758|Zu AutoCAD Map umschalten", "-", "-",
        "7753|Email an das Brelvane-Supportteam", "7751|Brelvane-Homepage",
    };
    EXPECT_EQ(buttons, expected);
    // Each button has a picture of its own.
    QList<QImage> pictures;
    for (QAction *action : shell.toolBar()->actions()) {
        if (!action->isSeparator()) {
            // A button and the menu item with the same id must share their enabled state, so a
            // command the shell lacks is greyed out in both places.
            EXPECT_EQ(action->isEnabled(), shell.menuItem(action->data().toInt())->isEnabled()) << action->data().toInt();
            // The icon is rendered at 16x16 and compared as an image; a null image means the
            // button has no picture, and contains() compares pixels, so two buttons sharing a
            // picture fail.
            const QImage picture = action->icon().pixmap(16, 16).toImage();
            EXPECT_FALSE(picture.isNull()) << action->data().toInt();
            EXPECT_FALSE(pictures.contains(picture)) << action->data().toInt();
            pictures << picture;
        }
    }
    // 13 is the number of non-separator entries in the expected button list above.
    EXPECT_EQ(pictures.size(), 13);
}

// Items are enabled exactly when the shell has their command.
TEST(ShellMenu, OnlyCommandsTheShellHasAreEnabled)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation installation;
    app::MYSHELLWINDOW shell;

    // Each of these ids is an entry whose command the shell has; the list covers tool bar
    // commands, window arrangement and the object management items.
    for (int id : {7721, 7749, 7755, 7756, 7716, 7717, 7719, 7760, 7723, 7725, 7727, 7735})
        EXPECT_TRUE(shell.menuItem(id)->isEnabled()) << id;
    EXPECT_FALSE(shell.menuItem(7744)->isEnabled());   // "&Anwendungen" cannot be opened

    EXPECT_TRUE(shell.hasCommand("WINDOWTILE"));
    EXPECT_TRUE(shell.hasCommand("EXTRASFLBIL"));
    shell.MENUCOMMAND("GIBTESNICHT");   // a name that names nothing does nothing
    // MENUGETID maps a handler name to its menu id and gives 0 for a name no item carries.
    EXPECT_EQ(shell.MENUGETID("AUSIS"), 7721);
    EXPECT_EQ(shell.MENUGETID("GIBTESNICHT"), 0);
}

} // namespace
