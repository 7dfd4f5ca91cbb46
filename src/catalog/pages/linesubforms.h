#pragma once

#include "maker/myserver.h"

#include <QRect>
#include <QWidget>

class QButtonGroup;
class QLineEdit;

namespace platform {
class DwgPreviewControl;
}

namespace catalog::pages {

class WDTAOBJVERWDARSTELLUNGLIN_KF;

// A sub-form of the line representation page: a frame in the page's form at the place of its
// placeholder. Its controls named like fields are bound with the page's; it writes the other
// values itself through the page, and only for what the user does: loading a record shows
// values and writes nothing.
class LineSubForm : public QWidget
{
    Q_OBJECT
public:
    // Shows the record's values in the controls that no field is bound to.
    virtual void load(maker::MYSERVER &record) = 0;
    // Shown and enabled, or hidden and disabled (so a page without a sub-form for the object
    // reports all its controls disabled).
    void setActive(bool active);

protected:
    // Placed at the placeholder's rectangle (dialog units of the page).
    LineSubForm(WDTAOBJVERWDARSTELLUNGLIN_KF *page, const char *name, QRect placeholder);

    maker::MYSERVER *record() const;
    bool busy() const;
    // Writes one field of the current record; false (with the page's warning) when it could not.
    bool write(const QString &field, const QVariant &value);
    // The page's block chooser, owned by this sub-form, and its block preview.
    QString chooseBlock();
    void showBlockPreview(platform::DwgPreviewControl *preview, const QString &block);

private:
    WDTAOBJVERWDARSTELLUNGLIN_KF *m_page;
    bool m_active = true;
};

// What tells the double and the triple polyline form apart: their names, captions and places.
struct SideLineSpec
{
    const char *form, *group, *groupCaption, *offsetLabel, *offset, *widthLabel, *width, *right, *left;
    QRect placeholder, groupRect, offsetRect, widthRect;
    int labelX, radioX, radioY1, radioY2;
};

// A polyline drawn beside the line: its offset and width (bound edits) and its side, kept in
// a number field as +1 right, -1 left.
class SideLineForm : public LineSubForm
{
    Q_OBJECT
public:
    void load(maker::MYSERVER &record) override;

signals:
    // The user chose the other side and it was written.
    void sideChanged();

protected:
    SideLineForm(WDTAOBJVERWDARSTELLUNGLIN_KF *page, const SideLineSpec &spec);

private:
    void sideClicked(int id);

    QString m_sideField;
    QButtonGroup *m_side; // ids: 1 right, 2 left
};

// The double polyline ("MARKI2", also shown for "MARKI9"): RSFP1ABR, RSFP1BREIT, RSFP1VSZ.
class WDTASUBDOPPOLY : public SideLineForm
{
    Q_OBJECT
public:
    explicit WDTASUBDOPPOLY(WDTAOBJVERWDARSTELLUNGLIN_KF *page);
};

// The third line of the triple polyline ("MARKI9"): RSFP3ABR, RSFP3BREIT, RSFP3VSZ.
class WDTASUBDREIPOLY : public SideLineForm
{
    Q_OBJECT
public:
    explicit WDTASUBDREIPOLY(WDTAOBJVERWDARSTELLUNGLIN_KF *page);
};

// The start and end block of a polyline ("MARKI3"): the start block is SYMB, the field the
// symbol page edits for areas and points, so its edit shows and writes it for lines only;
// the end block SYMB2 is bound.
class WDTASUBAEBLOCK : public LineSubForm
{
    Q_OBJECT
public:
    explicit WDTASUBAEBLOCK(WDTAOBJVERWDARSTELLUNGLIN_KF *page);

    void load(maker::MYSERVER &record) override;
    Q_INVOKABLE void PBSWABLOCK();
    Q_INVOKABLE void PBSWEBLOCK();
    Q_INVOKABLE void PBNEHMEABLOCK();

private:
    void startTyped(const QString &text);

    QLineEdit *m_start;
    QLineEdit *m_end;
};

// The parking spaces ("MARK10"): the block of a space with its preview, the widths, whether
// the size is fitted between minimum and maximum or fixed, and the tree-disc block.
class WDTASUBSTELLPLATZ : public LineSubForm
{
    Q_OBJECT
public:
    explicit WDTASUBSTELLPLATZ(WDTAOBJVERWDARSTELLUNGLIN_KF *page);

    void load(maker::MYSERVER &record) override;
    // The preview of the parking-space block named in the record, when a support folder holds
    // its drawing; empty otherwise.
    void SHOWVORANSICHT();
    Q_INVOKABLE void PBSUCHEDWG();
    Q_INVOKABLE void PBSUCHEDWGBAUM();
    platform::DwgPreviewControl *OCXPREVIEW() const { return m_preview; }

private:
    // "1": minimum and maximum width apply; "0": the ideal width; any other value changes
    // nothing.
    void enableWidths(const QString &fit);
    void fitClicked(int id);

    QLineEdit *m_block;
    QLineEdit *m_treeBlock;
    QLineEdit *m_minimum;
    QLineEdit *m_maximum;
    QLineEdit *m_ideal;
    QButtonGroup *m_fit; // ids: 1 fit optimally, 2 fixed ideal size
    platform::DwgPreviewControl *m_preview;
};

} // namespace catalog::pages
