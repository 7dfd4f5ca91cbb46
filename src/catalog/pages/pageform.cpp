#include "catalog/pages/pageform.h"

#include "ui/dialogunits.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace catalog::pages {

void placeControl(QWidget *control, int x, int y, int width, int height)
{
    const QFont font = control->font();
    const QSize origin = ui::dialogUnitsToPixels(font, {x, y});
    QSize size = ui::dialogUnitsToPixels(font, {width, height});
    const auto *label = qobject_cast<QLabel *>(control);
    const bool wrapped = label && label->wordWrap();
    if ((label && !wrapped) || qobject_cast<QAbstractButton *>(control))
        size = size.expandedTo(control->sizeHint());
    control->setGeometry(origin.width(), origin.height(), size.width(), size.height());
}

} // namespace catalog::pages
