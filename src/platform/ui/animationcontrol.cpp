/*
 * Shows a sequence of frames centred in the widget and cycles them on a QTimer whose timeout
 * drives advance. open() stops playback, then replaces the frames with copies whose background
 * colour is keyed out. play() restarts at the first frame, and every frame shown is announced
 * through frameChanged.
 */
#include "platform/ui/animationcontrol.h"

#include "platform/aviclip.h"

#include <QPainter>

#include <algorithm>

namespace platform {

namespace {

// The frames with the background colour made transparent.
QList<QImage> keyedOut(const QList<QImage> &frames)
{
    if (frames.isEmpty())
        return {};
    // The top-left pixel of the first frame is taken as the background colour for every frame.
    const QRgb background = frames.first().pixel(0, 0);
    QList<QImage> result;
    for (const QImage &frame : frames) {
        // Converting to ARGB32 makes every frame's pixels directly comparable with the background
        // value.
        QImage keyed = frame.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < keyed.height(); ++y) {
            auto *pixels = reinterpret_cast<QRgb *>(keyed.scanLine(y));
            for (int x = 0; x < keyed.width(); ++x)
                if (pixels[x] == background)
                    pixels[x] = qRgba(0, 0, 0, 0);
        }
        result.append(keyed);
    }
    return result;
}

} // namespace

AnimationControl::AnimationControl(QWidget *parent) : QWidget(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &AnimationControl::advance);
}

bool AnimationControl::open(const QString &fileName)
{
    const AviClip clip = readAviClip(fileName);
    // The clip's frames are taken whatever isValid() says; the return value only reports it.
    open(clip.frames, clip.frameInterval);
    return clip.isValid();
}

void AnimationControl::open(const QList<QImage> &frames, int frameInterval)
{
    stop();
    m_frames = keyedOut(frames);
    m_current = 0;
    // An interval below 1 ms is raised to 1.
    m_timer.setInterval(std::max(frameInterval, 1));
    updateGeometry();
    update();
}

void AnimationControl::play()
{
    if (m_frames.isEmpty())
        return;
    m_current = 0;
    m_timer.start();
    update();
    emit frameChanged(m_current);
}

void AnimationControl::stop() { m_timer.stop(); }

QSize AnimationControl::sizeHint() const
{
    return m_frames.isEmpty() ? QWidget::sizeHint() : m_frames.first().size();
}

void AnimationControl::advance()
{
    // Wraps to frame 0 after the last frame, so playback loops until stop().
    m_current = (m_current + 1) % m_frames.size();
    update();
    emit frameChanged(m_current);
}

void AnimationControl::paintEvent(QPaintEvent *)
{
    if (m_frames.isEmpty())
        return;
    const QImage &frame = m_frames.at(m_current);
    QPainter painter(this);
    painter.drawImage((width() - frame.width()) / 2, (height() - frame.height()) / 2, frame);
}

} // namespace platform
