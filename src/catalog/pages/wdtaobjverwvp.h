#pragma once

#include "catalog/pages/parameterpage.h"

namespace catalog::pages {

// The form of the offset polylines page: the distance of the offset polyline from the edge
// and its width, for the black-and-white version (RS_VSZP2, RS_PW_2) and the colour version
// (RS_VSZP1, RS_PW_1); the four edits are bound to their fields.
class WDTAOBJVERWVP_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWVP_KF(WDTAOBJVERW *window);

protected:
    QList<QWidget *> m_blackAndWhite; // frame, labels and edits of each column
    QList<QWidget *> m_colour;
};

// The offset polylines page: a column applies to an area whose version is drawn with an
// offset polyline or a boundary signature. Values go into the record through the bound edits.
class WDTAOBJVERWVP : public WDTAOBJVERWVP_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWVP(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    void CHKCONTROLS();

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace catalog::pages
