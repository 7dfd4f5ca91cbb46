#include "maker/ui/mydatawindow.h"

#include "maker/ui/mylistview.h"
#include "maker/ui/windowsupport.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QStackedWidget>
#include <QTableView>

namespace maker {

MYDATAWINDOW::MYDATAWINDOW(QWidget *owner)
    : QMainWindow(owner), m_stack(new QStackedWidget(this)), m_form(new QWidget), m_browse(new QTableView)
{
    m_form->setObjectName(QStringLiteral("qt_formview"));
    m_browse->setObjectName(QStringLiteral("qt_browseview"));
    m_stack->addWidget(m_form);
    m_stack->addWidget(m_browse);
    setCentralWidget(m_stack);
}

MYDATAWINDOW::~MYDATAWINDOW() = default;

void MYDATAWINDOW::VIEWAS(View view)
{
    m_view = view;
    m_stack->setCurrentWidget(view == View::Form ? m_form : static_cast<QWidget *>(m_browse));
}

bool MYDATAWINDOW::CENTER()
{
    centerOnDesktop(*this);
    return true;
}

void MYDATAWINDOW::SHOWMODAL()
{
    QEventLoop loop;
    m_modalLoop = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    loop.exec();
    m_modalLoop = nullptr;
    setWindowModality(Qt::NonModal);
}

void MYDATAWINDOW::setFixedWindowSize()
{
    setFixedSize(size());
}

QList<QWidget *> MYDATAWINDOW::childControls() const
{
    QList<QWidget *> controls;
    for (QWidget *child : m_form->findChildren<QWidget *>()) {
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            controls.append(child);
    }
    return controls;
}

void MYDATAWINDOW::bindControls()
{
    for (MYLISTVIEW *list : m_form->findChildren<MYLISTVIEW *>()) {
        connect(list, &MYLISTVIEW::columnClicked, this, [this, list](const QString &column) {
            m_symLvClicked = column;
            LISTVIEWCOLUMNCLICK(list, column);
        });
    }
}

void MYDATAWINDOW::LISTVIEWCOLUMNCLICK(MYLISTVIEW *, const QString &) {}

void MYDATAWINDOW::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && m_modalLoop)
        m_modalLoop->quit();
}

} // namespace maker
