#pragma once

#include "maker/ui/mydatawindow.h"

#include <QPointer>

class QLabel;

namespace platform {
class DwgPreviewControl;
}

namespace projects {

// An embedded preview of one drawing: the picture of the drawing-preview control, or, while
// there is none, the text FT_NOBITMAP ("Bitte Zeichnung auswählen!"). A double click runs
// the owner's PB_BEARBEITEN (the drawings page opens the drawing).
class WSDTA_VORSCHAU : public maker::MYDATAWINDOW
{
    Q_OBJECT

public:
    explicit WSDTA_VORSCHAU(QWidget *owner, maker::MYSERVER *server = nullptr);

    QLabel *FT_NOBITMAP() const { return m_ftNoBitmap; }
    void setFT_NOBITMAPTEXT(const QString &text);
    platform::DwgPreviewControl *preview() const { return m_preview; }

    // Shows the drawing's picture (the empty text: none). A damaged file throws
    // platform::PreviewError, as the control does, and leaves the text shown.
    void setDwgFileName(const QString &file);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_owner;
    QLabel *m_ftNoBitmap;
    platform::DwgPreviewControl *m_preview;
};

} // namespace projects
