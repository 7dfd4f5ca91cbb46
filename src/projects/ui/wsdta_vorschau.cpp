/*
 * Shows one drawing's preview as a stack of two layers, the hint label and the preview control.
 * setDwgFileName switches back to the label before loading, so a file with no picture, or one
 * whose loading throws, leaves the label showing. The label, the control and the form view let
 * mouse events pass through, so the window's own double-click handler receives them and runs the
 * owner's PB_BEARBEITEN by name.
 */
#include "projects/ui/wsdta_vorschau.h"

#include "maker/windowlogic.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "ui/dialogunits.h"

#include <QLabel>
#include <QStackedLayout>

namespace projects {

WSDTA_VORSCHAU::WSDTA_VORSCHAU(QWidget *owner, maker::MYSERVER *server)
    : maker::MYDATAWINDOW(owner, server), m_owner(owner),
      m_ftNoBitmap(new QLabel(QStringLiteral("Bitte Zeichnung auswählen!"))),
      m_preview(new platform::DwgPreviewControl)
{
    m_ftNoBitmap->setObjectName(QStringLiteral("FT_NOBITMAP"));
    m_ftNoBitmap->setAlignment(Qt::AlignCenter);
    m_ftNoBitmap->setWordWrap(true);
    m_preview->setObjectName(QStringLiteral("OCXPREVIEW"));
    auto *layers = new QStackedLayout(formView());
    layers->addWidget(m_ftNoBitmap);
    layers->addWidget(m_preview);
    layers->setCurrentWidget(m_ftNoBitmap);
    // The controls pass double clicks on to the window.
    m_ftNoBitmap->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    formView()->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::resizeToDialogUnits(*this, {118, 72});
}

void WSDTA_VORSCHAU::setFT_NOBITMAPTEXT(const QString &text)
{
    m_ftNoBitmap->setText(text);
}

void WSDTA_VORSCHAU::setDwgFileName(const QString &file)
{
    // The cast relies on the constructor having installed a QStackedLayout on the form view.
    auto *layers = static_cast<QStackedLayout *>(formView()->layout());
    layers->setCurrentWidget(m_ftNoBitmap);
    m_preview->setDwgFileName(file);
    if (m_preview->hasPreview())
        layers->setCurrentWidget(m_preview);
}

void WSDTA_VORSCHAU::mouseDoubleClickEvent(QMouseEvent *event)
{
    maker::MYDATAWINDOW::mouseDoubleClickEvent(event);
    // The QPointer is null once the owner is deleted, and the call is then skipped.
    if (m_owner)
        maker::invokeByName(*m_owner, QStringLiteral("PB_BEARBEITEN"));
}

} // namespace projects
