#pragma once

#include "catalog/pages/parameterpage.h"

#include <QPixmap>

class QButtonGroup;
class QCheckBox;
class QLabel;

namespace catalog::pages {

// The form of the area representation page: the choice groups RBGSW (black-and-white) and
// RBGFARBE (colour), each with its picture frame and its neutral-layer box.
class WDTAOBJVERWDARSTELLUNG_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTELLUNG_KF(WDTAOBJVERW *window);

    QButtonGroup *RBGSW() const { return m_blackAndWhite; }
    QButtonGroup *RBGFARBE() const { return m_colour; }

protected:
    QButtonGroup *m_blackAndWhite;
    QButtonGroup *m_colour;
    QLabel *m_pictureSw;
    QLabel *m_pictureF;
    QCheckBox *m_neutralSw;
    QCheckBox *m_neutralF;
};

// The area representation page: how the black-and-white and the colour version of an area
// are drawn; the two choices form MODE, and the window's flags follow every choice.
class WDTAOBJVERWDARSTELLUNG : public WDTAOBJVERWDARSTELLUNG_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTELLUNG(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    void CHKCONTROLS();
    // Shows the picture of a code's number (0, a code outside the list: the grey "none").
    void SHOWBMP(bool colourVersion, int number);
    QString mode() const { return m_mode; }

private:
    QString shownCode(bool colourVersion) const;
    void choiceClicked(bool colourVersion);
    void neutralClicked(bool colourVersion);

    QString m_mode;
    QList<QPixmap> m_pictures;
};

} // namespace catalog::pages
