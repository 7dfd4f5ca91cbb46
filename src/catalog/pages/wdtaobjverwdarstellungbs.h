#pragma once

#include "catalog/pages/parameterpage.h"

class QLineEdit;

namespace platform {
class DwgPreviewControl;
}

namespace catalog::pages {

// The controls of one column of the wide and narrow representation page.
struct WideNarrowColumn
{
    QString blockField, lineTypeField;
    QLineEdit *block = nullptr;
    QLineEdit *lineType = nullptr;
    platform::DwgPreviewControl *preview = nullptr;
    QList<QWidget *> controls; // the eight controls the column's enabling switches
};

// The form of the wide and narrow representation page: for the black-and-white and the
// colour version the block of the wide representation (RS_BLK, RS_BLK_F) with its chooser
// and a preview of its drawing, and the line type of the narrow one (BS_LIN_SW, BS_LIN_F)
// with its choice; the four edits are bound to their fields.
class WDTAOBJVERWDARSTELLUNGBS_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTELLUNGBS_KF(WDTAOBJVERW *window);

protected:
    WideNarrowColumn m_blackAndWhite;
    WideNarrowColumn m_colour;

private:
    void makeColumn(WideNarrowColumn &column, bool colourVersion);
};

// The wide and narrow representation page: a column applies to an area whose version uses
// the wide and narrow representation ("BS"). Blocks come from the block chooser over the
// support folders, line types from the window's list; the previews follow the record.
class WDTAOBJVERWDARSTELLUNGBS : public WDTAOBJVERWDARSTELLUNGBS_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWDARSTELLUNGBS(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    void CHKCONTROLS();
    Q_INVOKABLE void PBSUCHESW() { chooseBlock(m_blackAndWhite); }
    Q_INVOKABLE void PBSUCHEF() { chooseBlock(m_colour); }
    Q_INVOKABLE void PBSUCHELTP_SW() { chooseLineType(m_blackAndWhite); }
    Q_INVOKABLE void PBSUCHELTP_F() { chooseLineType(m_colour); }

private:
    // Shows the drawing of the block in the column's preview; nothing when no support
    // folder holds it.
    void SHOWVORANSICHT(WideNarrowColumn &column, const QString &block);
    void chooseBlock(WideNarrowColumn &column);
    void chooseLineType(WideNarrowColumn &column);
};

} // namespace catalog::pages
