#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace platform {

// The animation control: plays a silent clip over and over, centred in the control, the
// clip's background (the colour of the first frame's top left pixel) left transparent so
// the window shows through. Without a clip it shows nothing.
class AnimationControl : public QWidget
{
    Q_OBJECT

public:
    explicit AnimationControl(QWidget *parent = nullptr);

    // Loads an AVI clip (platform/aviclip.h); false, and nothing to show, when it cannot be
    // read. Stops a clip that was playing.
    bool open(const QString &fileName);
    // Loads frames made by the program itself, each shown for `frameInterval` milliseconds.
    void open(const QList<QImage> &frames, int frameInterval);

    void play();
    void stop();
    bool isPlaying() const { return m_timer.isActive(); }
    qsizetype frameCount() const { return m_frames.size(); }
    qsizetype currentFrame() const { return m_current; }

    QSize sizeHint() const override;

signals:
    // A new frame is on show (the first one included).
    void frameChanged(qsizetype frame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void advance();

    QList<QImage> m_frames;
    qsizetype m_current = 0;
    QTimer m_timer;
};

} // namespace platform
