#include "ui/wdlganimation.h"

#include "platform/ui/animationcontrol.h"
#include "ui/dialogunits.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace ui {

namespace {

constexpr QSize kCopyAnimationSize(240, 48);
constexpr int kCopyAnimationFrames = 16;
constexpr int kCopyAnimationInterval = 70; // milliseconds

void drawFolder(QPainter &painter, QPointF at)
{
    painter.setPen(QPen(QColor(0x80, 0x60, 0x10), 1.5));
    painter.setBrush(QColor(0xF0, 0xC8, 0x50));
    QPainterPath folder;
    folder.moveTo(at + QPointF(0, 8));
    folder.lineTo(at + QPointF(0, 0));
    folder.lineTo(at + QPointF(12, 0));
    folder.lineTo(at + QPointF(16, 5));
    folder.lineTo(at + QPointF(36, 5));
    folder.lineTo(at + QPointF(36, 30));
    folder.lineTo(at + QPointF(0, 30));
    folder.closeSubpath();
    painter.drawPath(folder);
}

// The copy animation, drawn by the program: a sheet flying from one folder to another.
QList<QImage> copyAnimationFrames()
{
    const QPointF from(16, 12);
    const QPointF to(kCopyAnimationSize.width() - 52.0, 12);
    QList<QImage> frames;
    for (int i = 0; i < kCopyAnimationFrames; ++i) {
        QImage frame(kCopyAnimationSize, QImage::Format_RGB32);
        frame.fill(Qt::white); // the control leaves this background transparent
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        drawFolder(painter, from);
        drawFolder(painter, to);
        // The sheet rises out of the first folder and sinks into the second along an arc.
        const double t = double(i) / kCopyAnimationFrames;
        const double x = from.x() + 8 + t * (to.x() - from.x());
        const double y = 16 - 14 * std::sin(t * M_PI);
        painter.setPen(QPen(Qt::darkGray, 1));
        painter.setBrush(QColor(0xFE, 0xFE, 0xFE));
        painter.drawRect(QRectF(x, y, 18, 22));
        for (int line = 0; line < 4; ++line)
            painter.drawLine(QPointF(x + 4, y + 5 + 4 * line), QPointF(x + 14, y + 5 + 4 * line));
        frames.append(frame);
    }
    return frames;
}

// Refuses closing the windows it watches: the code that runs work under the dialog goes on
// with its window once the work is done.
class CloseRefusal : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

} // namespace

WDLGANIMATION::WDLGANIMATION(QWidget *owner, const QString &caption)
    : maker::MYDIALOGWINDOW(owner, false),
      m_info(new QLabel(QStringLiteral("Beschreibung f. Animation"), this)),
      m_animation(new platform::AnimationControl(this))
{
    setObjectName(QStringLiteral("WDLGANIMATION"));
    m_info->setObjectName(QStringLiteral("FTANIMATION"));
    m_animation->setObjectName(QStringLiteral("ANIMATION"));
    m_animation->open(copyAnimationFrames(), kCopyAnimationInterval);
    m_animation->play();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_info);
    layout->addWidget(m_animation, 1);
    setWindowTitle(caption);
    setCursor(Qt::WaitCursor);
    resizeToDialogUnits(*this, {261, 62});
}

WDLGANIMATION::~WDLGANIMATION()
{
    ENDDIALOG();
}

void WDLGANIMATION::setINFO(const QString &text)
{
    m_info->setText(text);
}

QString WDLGANIMATION::INFO() const
{
    return m_info->text();
}

void WDLGANIMATION::SHOW()
{
    MYDIALOGWINDOW::SHOW();
    STEP();
}

void WDLGANIMATION::STEP()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WDLGANIMATION::RUN(const std::function<void()> &work)
{
    std::exception_ptr failure;
    QThread *worker = QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The window thread goes on while the work runs: nothing that the caller uses afterwards may
    // close meanwhile, the dialog itself and its owner's windows included.
    CloseRefusal refusal;
    for (QWidget *window = this; window; window = window->parentWidget())
        window->installEventFilter(&refusal);
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
}

void WDLGANIMATION::ENDDIALOG()
{
    if (m_ended)
        return;
    m_ended = true;
    done(ENDED);
}

} // namespace ui
