#pragma once

#include "catalog/pages/pagerules.h"
#include "catalog/pages/parameterpage.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace catalog::pages {

// The controls and fields of one column of the edge signature page (black-and-white or
// colour).
struct EdgeSignatureColumn
{
    QString blockField, cornerBlockField, closedField, cornerElementField, turnField;
    QButtonGroup *contour = nullptr; // RDBSW / RDBF, ids: Contour
    QLineEdit *block = nullptr;
    QCheckBox *turn = nullptr;
    QList<QWidget *> controls;      // switched with the column
    QList<QWidget *> minimum;       // the minimum distance's label and edit
    QList<QWidget *> cornerElement; // the six controls of the corner element
    bool active = false;            // the column applies to the current object
    bool open = false;              // the contour as stored is open: no minimum distance
};

// The form of the edge signature page: a black-and-white and a colour column, each with the
// block, the ideal and minimum distance between two blocks and the distance from the edge
// (edits bound to their fields), the three contour representations as picture buttons, and
// the corner element's block and rotation.
class WDTAOBJVERWRS_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWRS_KF(WDTAOBJVERW *window);

    QButtonGroup *RDBSW() const { return m_blackAndWhite.contour; }
    QButtonGroup *RDBF() const { return m_colour.contour; }

protected:
    EdgeSignatureColumn m_blackAndWhite;
    EdgeSignatureColumn m_colour;

private:
    void makeColumn(EdgeSignatureColumn &column, bool colourVersion);
};

// The edge signature page: the blocks that the CAD side places along the edge of an area or
// a line, for the black-and-white and the colour version. Blocks come from the block chooser
// or are typed; the contour representation writes whether the contour is closed and whether
// an open one has a corner element, whose controls apply only then.
class WDTAOBJVERWRS : public WDTAOBJVERWRS_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWRS(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    // Switches each column on when it applies to the current object.
    void CHKCONTROLS();
    // Shows each column's contour representation as the record stores it; the minimum
    // distance applies unless the contour is open.
    void CHKRADIO();
    // The corner element applies in an active column whose contour is open with it.
    void CHKECKCONTROLS();
    Q_INVOKABLE void PBSUCHEDWGSW() { chooseBlock(m_blackAndWhite.blockField); }
    Q_INVOKABLE void PBSUCHEDWGF() { chooseBlock(m_colour.blockField); }
    Q_INVOKABLE void PBSUCHEEBLKSW() { chooseBlock(m_blackAndWhite.cornerBlockField); }
    Q_INVOKABLE void PBSUCHEEBLKF() { chooseBlock(m_colour.cornerBlockField); }
    Q_INVOKABLE void PBNEHMEEBLKSW() { takeOverBlock(m_blackAndWhite); }
    Q_INVOKABLE void PBNEHMEEBLKF() { takeOverBlock(m_colour); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void contourClicked(EdgeSignatureColumn &column, int button);
    void turnClicked(EdgeSignatureColumn &column);
    void chooseBlock(const QString &field);
    void takeOverBlock(EdgeSignatureColumn &column);
};

} // namespace catalog::pages
