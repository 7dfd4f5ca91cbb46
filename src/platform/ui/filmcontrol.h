#pragma once

#include <QString>
#include <QVideoFrame>
#include <QWidget>

class QMediaPlayer;
class QVideoSink;

namespace platform {

// The film player: Qt Multimedia's player decoding a film file into this widget, which
// paints the latest picture itself (scaled into the widget with its proportions kept, black
// around it and before the first picture), with no controls. The film plays once and
// without sound. Being an ordinary widget, the pictures show wherever the window is drawn,
// screenshots and grabs of the window included, with or without OpenGL.
class FilmControl : public QWidget
{
    Q_OBJECT

public:
    // The player on `parent`, or nullptr when this machine has no media player (Qt
    // Multimedia without a backend that can play).
    static FilmControl *create(QWidget *parent);

    // Starts the film at once; false when the file does not exist.
    bool play(const QString &fileName);

    // Where the player delivers the film's pictures.
    QVideoSink *videoSink() const { return m_sink; }
    // Whether a picture of the film has arrived from the player (painted or not).
    bool hasPicture() const { return m_frame.isValid(); }
    // Whether a picture of the film has been painted (not just decoded).
    bool pictureShown() const { return m_pictureShown; }

signals:
    // The film's first picture has arrived; the next paint shows it.
    void firstPictureArrived();
    // The film's first picture has been painted.
    void firstPictureShown();
    // The film cannot be played: no decoder for its format, or a damaged file. Always
    // reported from the event loop, never during play().
    void failed(const QString &reason);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit FilmControl(QWidget *parent);

    QMediaPlayer *m_player;
    QVideoSink *m_sink;
    QVideoFrame m_frame;
    bool m_pictureShown = false;
};

// While one lives, FilmControl::create answers as if no media player were installed: the
// windows' fallbacks can be tested on a machine that has one.
class WithoutMediaPlayer
{
public:
    WithoutMediaPlayer();
    ~WithoutMediaPlayer();
    WithoutMediaPlayer(const WithoutMediaPlayer &) = delete;
    WithoutMediaPlayer &operator=(const WithoutMediaPlayer &) = delete;
};

} // namespace platform
