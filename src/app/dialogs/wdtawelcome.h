#pragma once

#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QWidget>

class QLabel;

namespace platform {
class AnimationControl;
class FilmControl;
}

namespace app::dialogs {

// The film "morve.mpg" of the work directory, started at once in a player on `parent`; nullptr
// (and nothing created) when the file or the media player is missing.
platform::FilmControl *startFilm(QWidget *parent, const QString &workDirectory);

// The logo "mor.bmp" of the work directory, stretched over the widget; empty without it.
class WSDTALOGO : public QWidget
{
    Q_OBJECT

public:
    WSDTALOGO(const QString &workDirectory, QWidget *parent);
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};

// The frameless welcome window of the start-up: the film "morve.mpg" of the work directory
// (when it or the media player is missing, or the film cannot be played, the animation
// "DUNX.AVI" in the animation's place; without that too, nothing), the logo, the action line
// telling what the start-up does, the rights notice with the maker's two detail lines, and
// the version (the last two shown from the construction on). The film and the animation play
// on their own, but what they show reaches the screen only when the window thread paints:
// the start-up, which keeps that thread busy, sets TXTACTION before each step and calls
// paintPending between its other steps (both let pending window events through, user input
// waits), and keeps the window until the film's first picture has been seen on the screen.
// The film's place is never black on the screen: while the film plays, the window shows
// itself only once the film's first picture is there to be painted, however long the player
// takes (a start-up that ends before may never show it).
class WDTAWELCOME : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString TXTACTION READ TXTACTION WRITE setTXTACTION)

public:
    WDTAWELCOME(QWidget *owner, const QString &workDirectory, const QString &version);

    QString TXTACTION() const;
    void setTXTACTION(const QString &text);

    // Shows the window (with the film, once its first picture is there) and fills the notice
    // and the version line.
    void SHOW();

    // Paints what is pending: the film's latest picture, the animation's frame, the action
    // line.
    void paintPending();
    // While the film plays: waits (painting) until its first picture has been painted, for at
    // most `maxMilliseconds`, then until the window system has put it on the screen and it
    // has been there for `filmSeenMilliseconds` (the film plays on meanwhile). A picture
    // painted that long ago, a film that cannot be played and the animation need no wait.
    void waitForFirstPicture(int maxMilliseconds);
    // While a box of the start-up waits for the planner the window steps back (hidden, and not
    // shown by a film picture that arrives meanwhile), and comes again after the last one:
    // without a window manager the window shown last lies on top, over the box.
    void holdBack(bool held);
    static constexpr int filmSeenMilliseconds = 1000;

    // "Copyright © 1998-<this year> Talvoro": the last year is the current one.
    static QString rightsNotice(int currentYear);
    // The maker's two detail lines under the notice: the settings "Herstellerzeile1" and
    // "Herstellerzeile2" of the installation (HKEY_LOCAL_MACHINE), the maker's name and
    // address and its telephone and web address when they are missing.
    static QStringList makerLines();

    // The film player while the film is on show, else nullptr.
    platform::FilmControl *film() const { return m_film; }
    // The animation control when the animation is used, else nullptr.
    platform::AnimationControl *animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showAnimation();
    // Shows the window when SHOW asked for it and the film has a picture, or is gone.
    void showWhenReady();

    QString m_workDirectory;
    QWidget *m_animationPlace;
    platform::FilmControl *m_film = nullptr;
    QElapsedTimer m_filmPictureShown;   // since the film's first picture was painted
    bool m_showAsked = false;
    int m_boxesWaiting = 0;
    platform::AnimationControl *m_animation = nullptr;
    QLabel *m_action;
    QLabel *m_notice;
    QLabel *m_version;
    QString m_versionText;
};

} // namespace app::dialogs
