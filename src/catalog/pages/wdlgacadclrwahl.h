#pragma once

#include "maker/ui/mydialogwindow.h"

class QLabel;

namespace platform {
class AcadColorControl;
}

namespace catalog::pages {

// The form of the colour chooser "AutoCAD-Farbauswahl": the prompt, the colour control
// OCXACADCOLOR, the number of the chosen colour and the buttons OK and "Abbrechen".
class WDLGACADCLRWAHL_KF : public maker::MYDIALOGWINDOW
{
    Q_OBJECT
public:
    explicit WDLGACADCLRWAHL_KF(QWidget *owner);

    platform::AcadColorControl *OCXACADCOLOR() const { return m_colors; }
    QLabel *FTFARBNR() const { return m_number; }

protected:
    platform::AcadColorControl *m_colors;
    QLabel *m_number;
};

// The colour chooser: offers the colour index palette with the meta colours when the caller
// allows one of them; a meta colour the caller does not allow is refused (CHKCOLORINDEX) when
// picked and also when it is the colour given, so OK never answers a forbidden colour.
class WDLGACADCLRWAHL : public WDLGACADCLRWAHL_KF
{
    Q_OBJECT
public:
    WDLGACADCLRWAHL(QWidget *owner, int colour = 0, bool allowByLayer = false, bool allowByBlock = false);

    int FARBE() const { return m_colour; }
    Q_INVOKABLE void PBOK() { ENDDIALOG(1); }
    Q_INVOKABLE void PBCANCEL() { ENDDIALOG(2); }
    Q_INVOKABLE void OCXACADCOLORONSELCHANGE();

private:
    void showColour();

    int m_colour;
    bool m_allowByLayer;
    bool m_allowByBlock;
};

// Shows the chooser modally and answers the chosen colour after OK, else -1.
int GETACADCOLOR(int colour, QWidget *owner, bool allowByLayer = false, bool allowByBlock = false);

} // namespace catalog::pages
