/*
 * Keeps the tab widget's pages and their name symbols in two parallel lists, so that a tab can be
 * chosen by name.
 */
#include "ui/mytabcontrol.h"

namespace ui {

MYTABCONTROL::MYTABCONTROL(QWidget *owner) : QTabWidget(owner) {}

bool MYTABCONTROL::APPENDTAB(const QString &nameSym, const QString &caption, QWidget *page, int imageNumber)
{
    bool appended = false;
    if (page) {
        // Image numbers count from 1; value() gives an empty icon for a number beyond the list.
        const QIcon icon = imageNumber >= 1 ? m_images.value(imageNumber - 1) : QIcon();
        appended = addTab(page, icon, caption) >= 0;
    }
    // Both lists grow even for a missing page, so a page and its name keep the same position.
    m_tabs.append(page);
    m_names.append(nameSym);
    return appended;
}

bool MYTABCONTROL::SELECTTAB(const QString &nameSym)
{
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        QWidget *page = m_tabs.at(i);
        // A QPointer reads null once its page is destroyed, and indexOf checks that the page is
        // still one of the tabs.
        if (page && m_names.at(i).compare(nameSym, Qt::CaseInsensitive) == 0 && indexOf(page) >= 0) {
            setCurrentWidget(page);
            return true;
        }
    }
    return false;
}

} // namespace ui
