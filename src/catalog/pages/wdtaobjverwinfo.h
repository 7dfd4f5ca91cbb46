#pragma once

#include "catalog/pages/parameterpage.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class DwgPreviewControl;
}

namespace catalog::pages {

// The form of the legend and balance page: the two legal bases (RECHT, RECHT2), the statute
// text of the legend (LEGSATZUNG) with its switch, the legend block with its switch, chooser
// and preview, and the three weights (WERT1 to WERT3). The edits named like fields are bound
// to them; the switches and the block edit are not.
class WDTAOBJVERWINFO_KF : public ParameterPage
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWINFO_KF(WDTAOBJVERW *window);

protected:
    QCheckBox *m_statuteBox;
    QPlainTextEdit *m_statute;
    QCheckBox *m_blockBox;
    QLineEdit *m_block;
    QPushButton *m_chooseBlock;
    platform::DwgPreviewControl *m_preview;
    QList<QLineEdit *> m_weights;
    QList<QWidget *> m_unused; // the description row and its heading: never shown
};

// The legend and balance page: applies to every object. The switches write LEGPUTSATZ and
// LEGPUTBLK ("1"/"0") and enable what they insert; the legend block is set only through the
// block chooser (its edit is read-only); the weights take whole numbers their fields hold.
class WDTAOBJVERWINFO : public WDTAOBJVERWINFO_KF
{
    Q_OBJECT
public:
    explicit WDTAOBJVERWINFO(WDTAOBJVERW *window);

    int NOTIFY(int kind, const QVariant &description = {}) override;
    void CHKCONTROLS();
    Q_INVOKABLE void PBBLOCK();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The switches and the block edit as the record has them.
    void TOGGLECONTROLS(maker::MYSERVER &table);
    // Shows the drawing of the block edit's block; false when no support folder holds it.
    bool SHOWVORANSICHT();
    void switchClicked(QCheckBox *box, const QString &field);
    int fieldLength(const QString &field) const;
    void reportWeight(QLineEdit *edit);
};

} // namespace catalog::pages
