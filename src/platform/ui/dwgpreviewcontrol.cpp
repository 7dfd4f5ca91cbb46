/*
 * Shows the preview picture stored in a drawing file and turns left-button presses into click
 * signals. setDwgFileName reads the preview through readDwgPreview and keeps the picture and name,
 * or the name alone for a drawing without a picture, or throws PreviewError; paintEvent draws only
 * what was kept.
 */
#include "platform/ui/dwgpreviewcontrol.h"

#include "platform/dwgpreview.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

DwgPreviewControl::DwgPreviewControl(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void DwgPreviewControl::setDwgFileName(const QString &fileName)
{
    // Cleared before reading, so a file that throws leaves no earlier name or picture behind, and
    // the repaint is requested even then.
    m_fileName.clear();
    m_image = QImage();
    update();
    if (fileName.isEmpty())
        return;

    DwgPreview preview = readDwgPreview(fileName);
    switch (preview.status) {
    case DwgPreviewStatus::Image:
        m_image = std::move(preview.image);
        m_fileName = fileName;
        return;
    case DwgPreviewStatus::NoPreview:
        m_fileName = fileName;
        return;
    case DwgPreviewStatus::NotDwg:
    case DwgPreviewStatus::Malformed:
    case DwgPreviewStatus::Unreadable:
        break;
    }
    // Reached only for the three failure statuses; the message joins the file name and the
    // reader's reason.
    throw PreviewError(QStringLiteral("%1: %2").arg(fileName, preview.reason).toStdString());
}

QSize DwgPreviewControl::sizeHint() const
{
    return QSize(160, 108);
}

void DwgPreviewControl::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QSize target = m_image.size();
    // Example: an image of 320 by 216 in a control of 160 by 160 scales to 160 by 108, leaving
    // about 26 pixels above and below once centred.
    target.scale(size(), Qt::KeepAspectRatio);
    QRect area(QPoint(0, 0), target);
    area.moveCenter(rect().center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, m_image);
}

void DwgPreviewControl::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void DwgPreviewControl::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts as a click only after a left press here and only inside the control, so
    // dragging off before releasing cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}

void DwgPreviewControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

} // namespace platform
