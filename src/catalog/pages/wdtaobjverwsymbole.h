#pragma once

#include "catalog/pages/parameterpage.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace platform {
class DwgPreviewControl;
}

namespace catalog::pages {

class WINKELCOMBO;

// The form of the symbol page: the block name with its chooser button and preview, the
// insertion angle, the scaling with its two factor edits (bound to S_X_FACT and S_Y_FACT)
// and the two insert options. The name edit and the angle box stand for SYMB and S_WIN; the
// page itself loads and writes them.
class WDTAOBJVERWSYMBOLE_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWSYMBOLE_KF(WDTAOBJVERW *window);

    platform::DwgPreviewControl *OCXPREVIEW() const { return m_preview; }

protected:
    QCheckBox *m_symbol;         // CHKSYMBOL: shows whether the object has a symbol, never enabled
    QCheckBox *m_withoutAsking;  // CHKEINFUEGEN: MITDLG "0" when checked
    QCheckBox *m_textInput;      // CHKTEXT: MITTBOX "1" when checked
    QLineEdit *m_name;           // SLESYMB
    WINKELCOMBO *m_angle;        // CMBWINKEL
    QCheckBox *m_screenAngle;    // CHKGUMMI
    QButtonGroup *m_scaling;     // RBGSKALIERUNG: ids as scalingChoice gives them
    platform::DwgPreviewControl *m_preview;
    QLabel *m_file;              // FTBILD: the previewed file, never shown
    QList<QWidget *> m_symbolControls; // name, chooser, preview, the angle and scaling groups
    QList<QWidget *> m_optionControls; // the insert options
    QList<QWidget *> m_angleControls;  // the angle box and its label
    QList<QWidget *> m_factorControls; // the two factor edits and their labels
};

// The symbol page: the block a point object is drawn with, or that an area with a symbol
// gets in addition, with its angle, scaling and insert options. Loading a record only shows
// it: fields are written by the user's clicks, choices and typing alone.
class WDTAOBJVERWSYMBOLE : public WDTAOBJVERWSYMBOLE_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWSYMBOLE(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    // Chooses the block in the block chooser over the support folders.
    Q_INVOKABLE void PBSUCHEDWG();
    // Shows the drawing of the block in the name edit, found in the support folders; none
    // when no folder holds it.
    void SHOWVORANSICHT();
    void TOGGLECONTROLS();

private:
    void loadRecord(maker::MYSERVER &table);
    void showAngle(bool onScreen, const QString &angle);
    void nameTyped(const QString &text);
    void screenAngleClicked(bool checked);
    void scalingClicked(int choice);
    void switchClicked(QCheckBox *box, const QString &field, const QString &whenChecked, const QString &whenUnchecked);
    bool write(const QString &field, const QString &value);
};

} // namespace catalog::pages
