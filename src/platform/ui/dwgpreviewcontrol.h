#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <stdexcept>

namespace platform {

// The error kind of the drawing-preview control: the file it was given is no drawing, is
// damaged, or cannot be read. The program-wide error handler reports it.
class PreviewError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Shows the preview picture stored in a drawing file, scaled to fit with its aspect ratio
// kept and centred; shows nothing for no file or a drawing without a picture. Reports a
// click of the left mouse button and a double click (a double click reports its first
// click first).
class DwgPreviewControl : public QWidget
{
    Q_OBJECT

public:
    explicit DwgPreviewControl(QWidget *parent = nullptr);

    QString dwgFileName() const { return m_fileName; }

    // The empty text clears the control. A drawing without a preview shows nothing. A file
    // that is no drawing, is damaged or cannot be read also leaves the control empty (with
    // no file name) and throws PreviewError; call it directly, never through Qt's property
    // system, so the error reaches the caller's recovery point.
    void setDwgFileName(const QString &fileName);

    bool hasPreview() const { return !m_image.isNull(); }

    QSize sizeHint() const override;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_fileName;
    QImage m_image;
    bool m_pressed = false; // the left button went down here, not as a double click's second press
};

} // namespace platform
