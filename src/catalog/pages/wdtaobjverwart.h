#pragma once

#include "catalog/pages/parameterpage.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace catalog::pages {

// The form of the topology page: the kind group FLAECHE with its three picture buttons,
// labels and explanations, the area switches, the command box and the command edit BEFEHL
// (bound to its field).
class WDTAOBJVERWART_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWART_KF(WDTAOBJVERW *window);

protected:
    QButtonGroup *m_kinds;
    QCheckBox *m_symbol;
    QCheckBox *m_islands;
    QCheckBox *m_overlay;
    QCheckBox *m_command;
    QLabel *m_commandLabel;
    QLineEdit *m_commandEdit;
};

// The topology page: the kind of the object (writes FLAECHE and its MODE together), the
// switches only areas have, and whether the object is drawn by a command of its own.
class WDTAOBJVERWART : public WDTAOBJVERWART_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWART(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    void CHKCONTROLS();
    void CHKCMDCONTROLS();

private:
    void kindChosen(int kind);
    void switchClicked(QCheckBox *box, const QString &field);
};

} // namespace catalog::pages
