#include "platform/ui/filmcontrol.h"

#include <QFileInfo>
#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoSink>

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

FilmControl::FilmControl(QWidget *parent)
    : QWidget(parent), m_player(new QMediaPlayer(this)), m_sink(new QVideoSink(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_player->setVideoSink(m_sink);
    // Pictures come from the player's own threads; only the latest one is kept and painted
    // when the window thread gets to it.
    connect(
        m_sink, &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame &frame) {
            if (!frame.isValid())
                return;
            const bool first = !m_frame.isValid();
            m_frame = frame;
            update();
            if (first)
                emit firstPictureArrived();
        },
        Qt::QueuedConnection);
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

void FilmControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage picture = m_frame.isValid() ? m_frame.toImage() : QImage();
    if (picture.isNull())
        return;
    const QSize size = picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), picture);
    if (!m_pictureShown) {
        m_pictureShown = true;
        emit firstPictureShown();
    }
}

WithoutMediaPlayer::WithoutMediaPlayer() { ++withoutMediaPlayer; }
WithoutMediaPlayer::~WithoutMediaPlayer() { --withoutMediaPlayer; }

} // namespace platform
