#pragma once

#include "catalog/pages/parameterpage.h"

class QLineEdit;

namespace catalog::pages {

// The form of the edge signature with polyline page: a black-and-white and a colour column
// with the distance from the edge, the ideal length and the line width of the polyline
// sections, each edit bound to its field. Each column also holds a side choice and a line
// type row that the page never shows.
class WDTAOBJVERWDARSTRSPOLY_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTRSPOLY_KF(WDTAOBJVERW *window);

protected:
    QLineEdit *m_edgeDistance; // RS_VSZ
    QList<QWidget *> m_blackAndWhite;
    QList<QWidget *> m_colour;
    QList<QWidget *> m_unusedRows; // side choice and line type of both columns

private:
    QList<QWidget *> makeColumn(bool colourVersion);
};

// The edge signature with polyline page: the polyline sections that the CAD side draws along
// the edge of an area, for the black-and-white and the colour version.
class WDTAOBJVERWDARSTRSPOLY : public WDTAOBJVERWDARSTRSPOLY_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTRSPOLY(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    void CHKCONTROLS();

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace catalog::pages
