#pragma once

#include "catalog/pages/parameterpage.h"

#include <QHash>
#include <QPixmap>

class QButtonGroup;
class QLabel;

namespace catalog::pages {

class LineSubForm;
class WDTASUBAEBLOCK;
class WDTASUBDOPPOLY;
class WDTASUBDREIPOLY;
class WDTASUBSTELLPLATZ;

// The form of the line representation page: the choice group RBGSW of the six line
// representations, the picture frame beside it, and the four sub-forms on the right.
class WDTAOBJVERWDARSTELLUNGLIN_KF : public ParameterPage
{
    Q_OBJECT
    friend class LineSubForm; // the sub-forms read and write the record through the page

public:
    explicit WDTAOBJVERWDARSTELLUNGLIN_KF(WDTAOBJVERW *window);

    // Ids: the number of the button's code in catalog::lineModes().
    QButtonGroup *RBGSW() const { return m_choice; }

protected:
    QList<LineSubForm *> subForms() const;

    QButtonGroup *m_choice;
    QLabel *m_picture;
    QList<QWidget *> m_choiceControls; // the group box, its six buttons and the picture frame
    WDTASUBSTELLPLATZ *m_parkingSpaces;
    WDTASUBAEBLOCK *m_blocks;
    WDTASUBDOPPOLY *m_double;
    WDTASUBDREIPOLY *m_triple;
};

// The line representation page: how a line object is drawn (MODE), with a picture of it and
// the sub-forms of the representation's parameters.
class WDTAOBJVERWDARSTELLUNGLIN : public WDTAOBJVERWDARSTELLUNGLIN_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTELLUNGLIN(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    void CHKCONTROLS();
    // Shows the sub-forms of the representation the choice shows pressed.
    void CHKSUBSTELLPLATZ();
    // Shows the picture of a line representation (its number in catalog::lineModes(); the
    // side is the double polyline's); a number of no representation shows grey.
    void SHOWBMP(int lineMode, double side);

private:
    void choiceClicked(int id);
    double storedSide() const;

    QString m_code; // MODE as loaded or chosen last, trimmed and in upper case
    QHash<QString, QPixmap> m_pictures;
    QPixmap m_none;
};

} // namespace catalog::pages
