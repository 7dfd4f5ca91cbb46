#include "platform/ui/filmcontrol.h"

#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace platform {

namespace {

int withoutMediaPlayer = 0;

} // namespace

FilmControl *FilmControl::create(QWidget *parent)
{
    if (withoutMediaPlayer > 0)
        return nullptr;
    auto *film = new FilmControl(parent);
    if (film->m_player->isAvailable())
        return film;
    delete film;
    return nullptr;
}

FilmControl::FilmControl(QWidget *parent) : QVideoWidget(parent), m_player(new QMediaPlayer(this))
{
    m_player->setVideoOutput(this);
    // Queued: some back ends report a file they cannot open while play() runs, before the
    // caller has had a chance to connect to failed().
    connect(
        m_player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error, const QString &reason) { emit failed(reason); }, Qt::QueuedConnection);
}

bool FilmControl::play(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    m_player->setSource(QUrl::fromLocalFile(fileName));
    m_player->play();
    return true;
}

WithoutMediaPlayer::WithoutMediaPlayer() { ++withoutMediaPlayer; }
WithoutMediaPlayer::~WithoutMediaPlayer() { --withoutMediaPlayer; }

} // namespace platform
