#pragma once

#include <QComboBox>

namespace catalog::pages {

// The angle list of the hatch and symbol pages: an editable drop-down of the angles 0, step,
// 2 x step, ... below 360 degrees, each three characters right-aligned; the first is chosen.
class WINKELCOMBO : public QComboBox
{
    Q_OBJECT
public:
    explicit WINKELCOMBO(QWidget *parent = nullptr);
    void FILLWINKEL(int step = 30);
};

} // namespace catalog::pages
