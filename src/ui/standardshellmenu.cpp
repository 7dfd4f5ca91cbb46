/*
 * Builds the standard menu bar and a fixed toolbar for a main window. Each menu item carries a
 * numeric id in its data and its handler name as object name, and is bound to the window's command
 * of that name. The toolbar then takes those same actions by id, so a button and its menu item
 * share one action. The object is parented to the window, which also owns the toolbar.
 */
#include "ui/standardshellmenu.h"

#include "maker/ui/windowsupport.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

namespace ui {

STANDARDSHELLMENU::STANDARDSHELLMENU(QMainWindow &window)
    : QObject(&window), m_window(window), m_toolBar(new QToolBar(&window))
{
    QMenuBar *bar = window.menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("&Datei"));
    addItem(*file, 15204, QStringLiteral("&Schliessen"), "ENDWINDOW");

    QMenu *record = bar->addMenu(QStringLiteral("Daten&satz"));
    addItem(*record, 15206, QStringLiteral("&Neu"), "DS_NEU");
    addItem(*record, 15207, QStringLiteral("Löschen"), "DS_DELETE");
    addItem(*record, 15208, QStringLiteral("&Kopieren"), "DS_COPY");
    record->addSeparator();
    addItem(*record, 15210, QStringLiteral("&Erster"), "GOTOP");
    addItem(*record, 15211, QStringLiteral("&Vorheriger"), "SKIPPREVIOUS");
    addItem(*record, 15212, QStringLiteral("Nä&chster"), "SKIPNEXT");
    addItem(*record, 15213, QStringLiteral("&Letzter"), "GOBOTTOM");

    QMenu *drawing = bar->addMenu(QStringLiteral("&Grafik"));
    addItem(*drawing, 15215, QStringLiteral("&Elemente anzeigen"), "DDEOBJZEIG");

    QMenu *view = bar->addMenu(QStringLiteral("&Anzeige"));
    addItem(*view, 15217, QStringLiteral("&Tabelle"), "VIEWTABLE");
    addItem(*view, 15218, QStringLiteral("&Formular"), "VIEWFORM");

    // The buttons name actions by id, so each id here must match an id given to addItem above;
    // action() answers null for an id it does not know.
    struct Button { int id; QStyle::StandardPixmap image; const char *tip; bool separatorAfter; };
    static const Button buttons[] = {
        {15204, QStyle::SP_DialogCloseButton, "Datei beenden", false},
        {15206, QStyle::SP_FileIcon, "Neuen Datensatz anlegen", false},
        {15207, QStyle::SP_TrashIcon, "Markierten Datensatz löschen", true},
        {15208, QStyle::SP_DialogSaveButton, "Copy", true},
        {15210, QStyle::SP_MediaSkipBackward, "Zum ersten Datensatz springen", false},
        {15211, QStyle::SP_MediaSeekBackward, "Zum vorherigen Datensatz springen", false},
        {15212, QStyle::SP_MediaSeekForward, "Zum nächsten Datensatz springen", false},
        {15213, QStyle::SP_MediaSkipForward, "Zum letzten Datensatz springen", true},
        {15217, QStyle::SP_FileDialogDetailedView, "Datei als Tabelle anzeigen", false},
        {15218, QStyle::SP_FileDialogInfoView, "Eingabemaske anzeigen", false},
        {15215, QStyle::SP_DesktopIcon, "Elemente in Zeichnung anzeigen", false},
    };
    m_toolBar->setObjectName(QStringLiteral("STANDARDSHELLMENU"));
    m_toolBar->setMovable(false);
    // The order of this table, not of the menus, sets the order of the buttons, which is why the
    // drawing button comes last.
    for (const Button &button : buttons) {
        QAction *item = action(button.id);
        item->setIcon(window.style()->standardIcon(button.image));
        item->setToolTip(QString::fromUtf8(button.tip));
        m_toolBar->addAction(item);
        if (button.separatorAfter)
            m_toolBar->addSeparator();
    }
    window.addToolBar(m_toolBar);
}

// The handler name serves both as the object name and as the window command the item is bound to;
// m_actions keeps each item for lookup by id.
QAction *STANDARDSHELLMENU::addItem(QMenu &menu, int id, const QString &caption, const char *handler)
{
    QAction *item = menu.addAction(caption);
    item->setObjectName(QString::fromLatin1(handler));
    item->setData(id);
    maker::bindCommand(*item, m_window, QString::fromLatin1(handler));
    m_actions.append(item);
    return item;
}

// Searches the items in the order they were added, and the first match wins.
QAction *STANDARDSHELLMENU::action(int id) const
{
    for (QAction *item : m_actions) {
        if (item->data().toInt() == id)
            return item;
    }
    return nullptr;
}

} // namespace ui
