#pragma once

#include "maker/ui/myexplorer.h"

#include <QPoint>
#include <QString>

namespace balance::ui {

// The object explorer of a drawing: a small tree window, always on top, with every object of
// the drawing's balance tables under "Flächen", "Linien" and "Punkte" (a kind only when its
// table has records), each object in record order. Selecting an object zooms AutoCAD to it
// at once. The window comes back where it was hidden.
class WEXPLOBJTOP : public maker::MYEXPLORER
{
    Q_OBJECT

public:
    // `folder` is the attribute-data folder with its trailing separator.
    WEXPLOBJTOP(QWidget *owner, const QString &folder, const QString &drawing);

    void SHOW();
    void HIDE();

protected:
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current, QTreeWidgetItem *previous) override;

private:
    void fillTree(const QString &folder, const QString &drawing);

    QPoint m_position{10, 10};
};

} // namespace balance::ui
