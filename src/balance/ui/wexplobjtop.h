#pragma once

#include "maker/ui/myexplorer.h"

#include <QPoint>
#include <QString>
#include <QStringList>

namespace balance::ui {

// The object explorer of a drawing: a small tree window, always on top, with every object of
// the drawing's balance tables under "Flächen", "Linien" and "Punkte" (a kind only when its
// table has records), each object in record order. Selecting an object zooms AutoCAD to it
// at once. The window comes back where it was hidden. A table that exists but cannot be
// opened is left out, and SHOW names it in a box, owned by the window.
class WEXPLOBJTOP : public maker::MYEXPLORER
{
    Q_OBJECT

public:
    // `folder` is the attribute-data folder with its trailing separator.
    WEXPLOBJTOP(QWidget *owner, const QString &folder, const QString &drawing);

    // Shows the window, then, the first time, the boxes naming the tables it could not open.
    // The window may be destroyed while a box waits.
    void SHOW();
    // Another program's lock kept a table from being opened or read whole: the German reason,
    // naming the table; empty when every table was read.
    const QString &lockedOut() const { return m_lockedOut; }
    void HIDE();

protected:
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current, QTreeWidgetItem *previous) override;

private:
    void fillTree(const QString &folder, const QString &drawing);

    QPoint m_position{10, 10};
    QStringList m_problems;   // the texts of the boxes SHOW still owes the planner
    QString m_lockedOut;
};

} // namespace balance::ui
