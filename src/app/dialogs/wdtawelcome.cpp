#include "app/dialogs/wdtawelcome.h"

#include "app/commands/folders.h"
#include "maker/registry.h"
#include "platform/pathresolver.h"
#include "platform/ui/animationcontrol.h"
#include "platform/ui/filmcontrol.h"
#include "ui/dialogunits.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace app::dialogs {

namespace {

QString inFolder(const QString &folder, const char *name)
{
    return platform::resolvePath(app::commands::withSlash(folder) + QLatin1String(name));
}

} // namespace

platform::FilmControl *startFilm(QWidget *parent, const QString &workDirectory)
{
    // The file first: looking for a media player costs more than looking for a file.
    const QString file = inFolder(workDirectory, "morve.mpg");
    if (!QFileInfo(file).isFile())
        return nullptr;
    platform::FilmControl *film = platform::FilmControl::create(parent);
    if (film)
        film->play(file);
    return film;
}

WSDTALOGO::WSDTALOGO(const QString &workDirectory, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WSDTALOGO"));
    m_picture.load(inFolder(workDirectory, "mor.bmp"));
}

void WSDTALOGO::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    // Drawn as large as fits, keeping its proportions, so that the one logo serves the logo's
    // place and the wider film place alike.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize size = m_picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_picture);
}

WDTAWELCOME::WDTAWELCOME(QWidget *owner, const QString &workDirectory, const QString &version)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), m_workDirectory(workDirectory), m_versionText(version)
{
    setObjectName(QStringLiteral("WDTAWELCOME"));
    setWindowTitle(QStringLiteral("Programmstart..."));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);

    // The film's place; the animation's place lies at its top left corner.
    auto *stage = new QWidget(this);
    stage->setFixedSize(ui::dialogUnitsToPixels(font(), {213, 148}));
    m_animationPlace = new QWidget(stage);
    m_animationPlace->setObjectName(QStringLiteral("WSDTAWELCOMEBITMAP"));
    ui::placeInDialogUnits(*m_animationPlace, {0, 0, 212, 125});
    auto *logo = new WSDTALOGO(workDirectory, this);
    logo->setMinimumSize(ui::dialogUnitsToPixels(font(), {213, 51}));

    m_action = new QLabel(QStringLiteral("Action"), this);
    m_action->setObjectName(QStringLiteral("TXT_ACTION"));
    m_action->setWordWrap(true);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("FT_NOTICE"));
    QFont bold = m_notice->font();
    bold.setBold(true);
    m_notice->setFont(bold);
    const QStringList maker = makerLines();
    auto *makerLine1 = new QLabel(maker.at(0), this);
    makerLine1->setObjectName(QStringLiteral("FT_MAKER1"));
    auto *makerLine2 = new QLabel(maker.at(1), this);
    makerLine2->setObjectName(QStringLiteral("FT_MAKER2"));
    m_version = new QLabel(QStringLiteral("Version:"), this);
    m_version->setObjectName(QStringLiteral("FTVERSION"));
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(stage, 0, 1);
    layout->addWidget(m_action, 1, 0);
    layout->addWidget(logo, 1, 1, 2, 1);
    layout->addWidget(m_notice, 2, 0);
    layout->addWidget(makerLine1, 3, 0);
    layout->addWidget(makerLine2, 4, 0);
    layout->addWidget(m_version, 5, 1);
    layout->setColumnStretch(0, 1);
    m_version->setText(m_versionText);
    ui::resizeToDialogUnits(*this, {452, 230});

    m_film = startFilm(stage, workDirectory);
    if (m_film) {
        m_film->setObjectName(QStringLiteral("OCXFILM"));
        ui::placeInDialogUnits(*m_film, {0, 0, 213, 148});
        m_animationPlace->hide();
        connect(m_film, &platform::FilmControl::failed, this, &WDTAWELCOME::showAnimation);
        connect(m_film, &platform::FilmControl::firstPictureShown, this, [this] { m_filmPictureShown.start(); });
        connect(m_film, &platform::FilmControl::firstPictureArrived, this, &WDTAWELCOME::showWhenReady);
    } else {
        showAnimation();
    }
    // The film or the animation starts before the start-up's first step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WDTAWELCOME::showAnimation()
{
    if (m_film) {
        // A failing player may report more than one error.
        m_film->disconnect(this);
        m_film->hide();
        m_film->deleteLater();
        m_film = nullptr;
    }
    m_animation = new platform::AnimationControl(m_animationPlace->parentWidget());
    m_animation->setObjectName(QStringLiteral("ANIMATION"));
    m_animation->setGeometry(m_animationPlace->geometry());
    m_animationPlace->hide();
    // Without the file the control stays empty and the start-up goes on.
    if (m_animation->open(inFolder(m_workDirectory, "DUNX.AVI")))
        m_animation->play();
    m_animation->show();
    showWhenReady();
}

void WDTAWELCOME::showWhenReady()
{
    if (m_showAsked && m_boxesWaiting == 0 && (!m_film || m_film->hasPicture()))
        show();
}

void WDTAWELCOME::holdBack(bool held)
{
    m_boxesWaiting += held ? 1 : -1;
    if (m_boxesWaiting > 0)
        hide();
    else
        showWhenReady();
}

QString WDTAWELCOME::TXTACTION() const { return m_action->text(); }

void WDTAWELCOME::setTXTACTION(const QString &text)
{
    m_action->setText(text);
    paintPending();
}

void WDTAWELCOME::SHOW()
{
    m_showAsked = true;
    showWhenReady();
    m_notice->setText(rightsNotice(QDate::currentDate().year()));
    m_version->setText(m_versionText);
    paintPending();
}

void WDTAWELCOME::paintPending()
{
    // A picture that arrives is painted by an update the same pass posts, so pending events
    // are taken for a short while rather than once.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void WDTAWELCOME::waitForFirstPicture(int maxMilliseconds)
{
    if (!m_film)
        return;
    if (!m_film->pictureShown()) {
        QEventLoop loop;
        QTimer::singleShot(maxMilliseconds, &loop, &QEventLoop::quit);
        connect(m_film, &platform::FilmControl::firstPictureShown, &loop, &QEventLoop::quit);
        // A film that cannot be played gives way to the animation, whose first frame is there at once.
        connect(m_film, &platform::FilmControl::failed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!m_film || !m_film->pictureShown())
        return;
    // Painted into the window is not yet seen: the window system takes the flushed picture in
    // its own time, and a window closed at once would show it for no time at all.
    QGuiApplication::sync();
    const qint64 left = filmSeenMilliseconds - m_filmPictureShown.elapsed();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QString WDTAWELCOME::rightsNotice(int currentYear)
{
    return QStringLiteral("Copyright © 1998-%1 Talvoro").arg(currentYear);
}

QStringList WDTAWELCOME::makerLines()
{
    const QString key = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5");
    const auto line = [&key](const char *name, const QString &fallback) {
        const QString value = maker::RegistryReadString(maker::HKEY_LOCAL_MACHINE, key, QString::fromLatin1(name));
        return value.isEmpty() ? fallback : value;
    };
    return {line("Herstellerzeile1", QStringLiteral("Talvoro Planungssoftware, Am Stadtgraben 12, 12345 Musterstadt")),
            line("Herstellerzeile2", QStringLiteral("Telefon 01234 5678-0, www.talvoro.de"))};
}

void WDTAWELCOME::paintEvent(QPaintEvent *)
{
    // A heavy line at the bottom and left, a thin one at the top and right.
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.setPen(QPen(Qt::black, 5));
    painter.drawPolyline(QPolygon{QPoint(w, h - 2), QPoint(0, h - 2), QPoint(0, 2)});
    painter.setPen(QPen(Qt::black, 2));
    painter.drawPolyline(QPolygon{QPoint(0, 2), QPoint(w - 2, 2), QPoint(w - 2, h)});
}

} // namespace app::dialogs
