/*
 * Builds the context menu that both views of a page's file list share, and converts view values to
 * and from the names stored as the view setting.
 */
#include "projects/ui/projectpage.h"

#include "projects/ui/filelistview.h"

#include "maker/ui/windowsupport.h"

#include <QAction>
#include <QListView>
#include <QContextMenuEvent>
#include <QMenu>

namespace projects {

void installPmMenu(FileListView &list, QObject &page, bool withImport)
{
    // The list is the menu's parent, so the menu goes with the list.
    auto *menu = new QMenu(&list);
    menu->setObjectName(QStringLiteral("PM_MENU"));
    const auto add = [&page](QMenu *target, const QString &caption, const QString &command) {
        QAction *action = target->addAction(caption);
        action->setObjectName(command);
        // The action's object name is the command's name, the same name bindCommand binds on the
        // page.
        maker::bindCommand(*action, page, command);
    };
    add(menu, QStringLiteral("Ö&ffnen"), QStringLiteral("PB_BEARBEITEN"));
    add(menu, QStringLiteral("&Neu..."), QStringLiteral("PB_NEU"));
    add(menu, QStringLiteral("&Löschen..."), QStringLiteral("PB_LOESCHEN"));
    QMenu *views = menu->addMenu(QStringLiteral("&Ansicht"));
    add(views, QStringLiteral("&Große Symbole"), QStringLiteral("VIEWICONS"));
    add(views, QStringLiteral("&Kleine Symbole"), QStringLiteral("VIEWSMALLICONS"));
    add(views, QStringLiteral("&Liste"), QStringLiteral("VIEWLIST"));
    add(views, QStringLiteral("&Details"), QStringLiteral("VIEWDETAIL"));
    if (withImport) {
        menu->addSeparator();
        add(menu, QStringLiteral("Zeichnung &importieren..."), QStringLiteral("LOADDWG"));
    }
    // The report and the icon view pop up the one menu at the click point mapped to the screen;
    // with the menu as context object, the connection ends if the menu goes first.
    for (QWidget *view : {static_cast<QWidget *>(list.report()), static_cast<QWidget *>(list.icons())}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                         [menu, view](const QPoint &at) { menu->popup(view->mapToGlobal(at)); });
    }
}

QString viewSettingName(int view)
{
    switch (view) {
    case 1: return QStringLiteral("RB_GROSS");
    case 2: return QStringLiteral("RB_KLEIN");
    case 3: return QStringLiteral("RB_LISTE");
    case 4: return QStringLiteral("RB_DETAIL");
    default: return {};
    }
}

int viewFromSetting(const QString &text)
{
    // Text that matches none of the four names gives 0.
    for (int view = 1; view <= 4; ++view) {
        if (text.compare(viewSettingName(view), Qt::CaseInsensitive) == 0)
            return view;
    }
    return 0;
}

} // namespace projects
