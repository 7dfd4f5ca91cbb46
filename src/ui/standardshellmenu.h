#pragma once

#include <QList>
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

namespace ui {

// The menu and toolbar of a standard table window: "&Datei", "Daten&satz", "&Grafik" and
// "&Anzeige", each item carrying the name of the window's method it runs (its object name)
// and its menu id (its data). A command the window has no method for does nothing.
class STANDARDSHELLMENU : public QObject
{
    Q_OBJECT

public:
    // Builds the menu bar and the toolbar into the window.
    explicit STANDARDSHELLMENU(QMainWindow &window);

    // The item of a menu id (15204 "&Schliessen", ...); nullptr for an unknown id.
    QAction *action(int id) const;
    QToolBar *toolBar() const { return m_toolBar; }

private:
    QAction *addItem(QMenu &menu, int id, const QString &caption, const char *handler);

    QMainWindow &m_window;
    QList<QAction *> m_actions;
    QToolBar *m_toolBar;
};

} // namespace ui
