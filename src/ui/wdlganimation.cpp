#include "ui/wdlganimation.h"

#include "ui/dialogunits.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include <exception>

namespace ui {

WDLGANIMATION::WDLGANIMATION(QWidget *owner, const QString &caption)
    : maker::MYDIALOGWINDOW(owner, false),
      m_info(new QLabel(QStringLiteral("Beschreibung f. Animation"), this)),
      m_busy(new QProgressBar(this))
{
    setObjectName(QStringLiteral("WDLGANIMATION"));
    m_info->setObjectName(QStringLiteral("FTANIMATION"));
    m_busy->setObjectName(QStringLiteral("ANIMATION"));
    m_busy->setRange(0, 0); // no known end: the bar keeps moving
    m_busy->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_info);
    layout->addWidget(m_busy);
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
