#pragma once

#include "catalog/pages/parameterpage.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace catalog::pages {

// One of the four layer sets of the page: its letter in the field names and its fourteen
// controls.
struct LayerSet
{
    QChar letter;          // G boundaries, S black-and-white, F colour, N neutral
    QString nameField, colourField, lineTypeField, lineWeightField, plotField;
    QList<QWidget *> controls;
    QLineEdit *name = nullptr;
    QLineEdit *colour = nullptr;
    QLineEdit *lineType = nullptr;
    QComboBox *lineWeight = nullptr;
    QCheckBox *plot = nullptr;
    QString colourBefore; // the colour field as loaded or last written, for a refused entry
};

// The form of the layer page: four group boxes of fourteen controls each (boundaries,
// black-and-white, colour, neutral); the name, colour, line type and factor edits are bound
// to their fields.
class WDTAOBJVERWLAYER_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWLAYER_KF(WDTAOBJVERW *window);

protected:
    std::array<LayerSet, 4> m_sets;
};

// The layer page: the sets the object uses are enabled; layer names are checked as they are
// typed, colours come from the colour chooser or are typed as 1 to 255, line types from the
// window's list.
class WDTAOBJVERWLAYER : public WDTAOBJVERWLAYER_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWLAYER(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    void CHKCONTROLS();
    Q_INVOKABLE void PBSUCHELTPGRENZEN() { chooseLineType(m_sets[0]); }
    Q_INVOKABLE void PBSUCHELTPSW() { chooseLineType(m_sets[1]); }
    Q_INVOKABLE void PBSUCHELTPFARBE() { chooseLineType(m_sets[2]); }
    Q_INVOKABLE void PBSUCHELTPNEUTRAL() { chooseLineType(m_sets[3]); }
    Q_INVOKABLE void PBLAYERCLRGRENZEN() { chooseColour(m_sets[0]); }
    Q_INVOKABLE void PBLAYERCLRSW() { chooseColour(m_sets[1]); }
    Q_INVOKABLE void PBLAYERCLRFARBE() { chooseColour(m_sets[2]); }
    Q_INVOKABLE void PBLAYERCLRNEUTRAL() { chooseColour(m_sets[3]); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseLineType(LayerSet &set);
    void chooseColour(LayerSet &set);
    void colourTyped(LayerSet &set);
    void reportForbidden(QLineEdit *edit, QChar character);
};

} // namespace catalog::pages
