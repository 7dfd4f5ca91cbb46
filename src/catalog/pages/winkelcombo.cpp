/*
 * An editable angle drop-down filled from angleTexts for a given step, 30 when built, with its
 * first entry chosen.
 */
#include "catalog/pages/winkelcombo.h"

#include "catalog/pages/pagerules.h"

namespace catalog::pages {

WINKELCOMBO::WINKELCOMBO(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    FILLWINKEL();
    setCurrentIndex(0);
}

void WINKELCOMBO::FILLWINKEL(int step)
{
    // Clearing first makes a refill replace the list rather than add to it.
    clear();
    addItems(angleTexts(step));
}

} // namespace catalog::pages
