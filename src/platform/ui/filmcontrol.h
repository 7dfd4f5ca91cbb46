#pragma once

#include <QString>
#include <QVideoWidget>

class QMediaPlayer;

namespace platform {

// The film player: Qt Multimedia's player showing a film file in this video widget, with no
// controls, scaled into the widget with its proportions kept. The film plays once and
// without sound.
class FilmControl : public QVideoWidget
{
    Q_OBJECT

public:
    // The player on `parent`, or nullptr when this machine has no media player (Qt
    // Multimedia without a backend that can play).
    static FilmControl *create(QWidget *parent);

    // Starts the film at once; false when the file does not exist.
    bool play(const QString &fileName);

signals:
    // The film cannot be played: no decoder for its format, or a damaged file. Always
    // reported from the event loop, never during play().
    void failed(const QString &reason);

private:
    explicit FilmControl(QWidget *parent);

    QMediaPlayer *m_player;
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
