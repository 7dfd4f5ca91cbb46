#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTabWidget>

namespace ui {

// A tab control that remembers the pages appended to it and their name symbols, in two
// parallel lists that only grow: ATABS the pages, ANAMESYM their names.
class MYTABCONTROL : public QTabWidget
{
    Q_OBJECT

public:
    explicit MYTABCONTROL(QWidget *owner = nullptr);

    // The images that APPENDTAB's image number (from 1; 0 = none) chooses from.
    void SETIMAGELIST(const QList<QIcon> &images) { m_images = images; }

    // Appends a tab with the caption and the page; answers whether the tab control took
    // it (not so for a missing page). The page and its name are remembered in any case.
    bool APPENDTAB(const QString &nameSym, const QString &caption, QWidget *page, int imageNumber = 0);

    const QList<QPointer<QWidget>> &ATABS() const { return m_tabs; }
    const QStringList &ANAMESYM() const { return m_names; }

    // The tab whose page carries that name symbol (compared ignoring case) becomes the
    // current one; answers whether there was one.
    bool SELECTTAB(const QString &nameSym);
    QWidget *CURRENTPAGE() const { return currentWidget(); }

private:
    QList<QIcon> m_images;
    QList<QPointer<QWidget>> m_tabs;
    QStringList m_names;
};

} // namespace ui
