#pragma once

#include "catalog/dwgchoice.h"
#include "maker/ui/mydialogwindow.h"

#include <QList>
#include <QStringList>

#include <array>

class QGroupBox;
class QPushButton;
class QScrollBar;
class QTreeWidgetItem;

namespace maker {
class MYLISTVIEW;
}

namespace platform {
class DwgPreviewControl;
}

namespace catalog {

// The form of the block chooser "Datei für Block wählen...": the list of drawings LVDWG,
// the nine previews OCXDWG1 to OCXDWG9 in a grid of three by three (reading order), each in
// its frame GRB1 to GRB9, the scroll bar VSCDWG and the buttons OK and "Abbrechen". Laid out
// in dialog units (442 x 209).
class WDLGDWGCHOICE_KF : public maker::MYDIALOGWINDOW
{
    Q_OBJECT
public:
    explicit WDLGDWGCHOICE_KF(QWidget *owner);

    maker::MYLISTVIEW *LVDWG() const { return m_list; }
    // k from 1 to 9.
    platform::DwgPreviewControl *OCXDWG(int k) const { return m_previews.at(k - 1); }
    QGroupBox *GRB(int k) const { return m_frames.at(k - 1); }
    QScrollBar *VSCDWG() const { return m_scroll; }
    QPushButton *button(const QString &name) const;

protected:
    maker::MYLISTVIEW *m_list;
    std::array<QGroupBox *, DwgChoice::pageSize> m_frames{};
    std::array<platform::DwgPreviewControl *, DwgChoice::pageSize> m_previews{};
    QScrollBar *m_scroll;
};

// The block chooser: lists the drawings of the folders (as a rule the CAD program's support
// folders) and shows nine at a time as previews; gives the chosen drawing's block name
// (DWG). The choice starts as the first drawing and follows the last click on a preview or a
// list item; "Abbrechen", the Escape key and the window's close box empty it.
class WDLGDWGCHOICE : public WDLGDWGCHOICE_KF
{
    Q_OBJECT
public:
    WDLGDWGCHOICE(QWidget *owner, const QStringList &folders);

    QString DWG() { return m_choice.DWG(); }
    const QString &CHOSENDWG() const { return m_choice.CHOSENDWG(); }
    const QList<DwgFile> &DWGFILES() const { return m_choice.DWGFILES(); }

    Q_INVOKABLE void PBOK();
    Q_INVOKABLE void PBABBRUCH();
    // k from 1 to 9.
    void OCXDWGCLICK(int k);
    void OCXDWGDBLCLICK(int k);
    void LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item);
    void SHOWPREVIEW();
    void HIDEGROUPBOX();
    void SELECTINLISTVIEW();

    void reject() override;

private:
    void BUILDLISTVIEWCOLUMNS();
    void BUILDLISTVIEWITEMS();

    DwgChoice m_choice;
};

} // namespace catalog
