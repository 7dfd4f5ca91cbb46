/*
 * Implements the data window: a stacked form page and browse grid over one MYSERVER, both kept on
 * the server's current record. USE rebuilds the grid model and the server connections for a new
 * server and rebinds the form through FieldBinder. Server notifications reselect the grid row, and
 * a row the user chooses moves the server. Each move asks mayLeaveRecord and then runs through
 * move(), which repeats a lock-refused step while retryLockedMove agrees. m_selecting tells row
 * changes the window makes from those the user makes.
 */
#include "maker/ui/mydatawindow.h"

#include "maker/myserver.h"
#include "maker/servertablemodel.h"
#include "maker/ui/fieldbinder.h"
#include "maker/ui/mylistview.h"
#include "maker/ui/windowsupport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

namespace maker {

MYDATAWINDOW::MYDATAWINDOW(QWidget *owner, MYSERVER *server)
    : QMainWindow(owner),
      m_binder(new FieldBinder(this)),
      m_stack(new QStackedWidget(this)),
      m_form(new QWidget),
      m_browse(new QTableView)
{
    // The qt_ prefix keeps these inner widgets out of childControls.
    m_form->setObjectName(QStringLiteral("qt_formview"));
    m_browse->setObjectName(QStringLiteral("qt_browseview"));
    m_browse->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_browse->setSelectionMode(QAbstractItemView::SingleSelection);
    m_stack->addWidget(m_form);
    m_stack->addWidget(m_browse);
    setCentralWidget(m_stack);
    // The server may be null here. The form then binds nothing until a later USE.
    USE(server);
}

MYDATAWINDOW::~MYDATAWINDOW()
{
    if (m_server)
        disconnect(m_server, nullptr, this, nullptr);
}

void MYDATAWINDOW::USE(MYSERVER *server)
{
    // Dropping every connection from the old server, including its destroyed handler, keeps its
    // later signals from touching the new binding.
    if (m_server)
        disconnect(m_server, nullptr, this, nullptr);
    m_server = server;
    // The model is detached from the view before it is deleted, so the view never holds a deleted
    // model.
    m_browse->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    if (server) {
        // In form-only mode m_model stays null, and selectCurrentRow and rowChosen return at once.
        if (!m_formOnly) {
            m_model = new ServerTableModel(server, this);
            m_model->setLeaveCheck([this] { return mayLeaveRecord(); });
            m_browse->setModel(m_model);
            m_browse->resizeColumnsToContents();
            // The selection model exists only after setModel, so this connection has to follow it.
            connect(m_browse->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    [this](const QModelIndex &current) { rowChosen(current.row()); });
        }
        connect(server, &MYSERVER::notified, this, [this] { serverNotified(); });
        // When the server is deleted elsewhere, the window drops its model and unbinds the form.
        connect(server, &QObject::destroyed, this, [this] { USE(nullptr); });
        selectCurrentRow();
    }
    m_binder->bind(m_form, server);
}

bool MYDATAWINDOW::move(const std::function<bool()> &step)
{
    // Step and retry loop: if GOTO(12) is refused for a lock and retryLockedMove answers true,
    // GOTO(12) runs again. Any other error, or a false answer, gives the move up.
    const quint32 standing = m_server->RECNO();
    while (!step()) {
        if (m_server->STATUSKIND() != ServerError::Locked)
            return false;
        if (!retryLockedMove(m_server->STATUS())) {
            // The refused move left the table where it stood, marked past the end: read again,
            // the record is the one the window shows and edits (a pending change stays).
            if (m_server->RECNO() == standing && !m_server->CHANGED())
                m_server->REFRESH();
            return false;
        }
    }
    return true;
}

void MYDATAWINDOW::GOTOP()
{
    if (m_server && mayLeaveRecord())
        move([this] { return m_server->GOTOP(); });
}

void MYDATAWINDOW::GOBOTTOM()
{
    if (m_server && mayLeaveRecord())
        move([this] { return m_server->GOBOTTOM(); });
}

void MYDATAWINDOW::SKIPNEXT()
{
    if (!m_server || !mayLeaveRecord())
        return;
    // Standing on the last record, a skip would leave the window on the blank one past it.
    if (move([this] { return m_server->SKIP(1); }) && m_server->ISEOF())
        move([this] { return m_server->GOBOTTOM(); });
}

void MYDATAWINDOW::SKIPPREVIOUS()
{
    if (m_server && mayLeaveRecord())
        move([this] { return m_server->SKIP(-1); });
}

void MYDATAWINDOW::serverNotified()
{
    selectCurrentRow();
}

void MYDATAWINDOW::selectCurrentRow()
{
    if (!m_model || !m_server)
        return;
    // A negative row means the record is not in the grid, and the selection is cleared.
    const int row = m_model->rowOfRecord(m_server->RECNO());
    // setCurrentIndex emits currentRowChanged. The flag makes rowChosen ignore that emission.
    m_selecting = true;
    if (row < 0)
        m_browse->selectionModel()->clear();
    else
        m_browse->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_selecting = false;
}

void MYDATAWINDOW::rowChosen(int row)
{
    if (m_selecting || !m_server || !m_model)
        return;
    const quint32 recno = m_model->recordOfRow(row);
    // Record 0 stands for a row without a record, and the current record needs no move. A refused
    // leave or a failed move puts the selection back on the server's record.
    if (recno != 0 && recno != m_server->RECNO()
        && (!mayLeaveRecord() || !move([this, recno] { return m_server->GOTO(recno); }))) {
        selectCurrentRow();
        // A click selects the row it hit after making it current: the selection goes back
        // once the click has been handled.
        QTimer::singleShot(0, this, [this] { selectCurrentRow(); });
    }
}

void MYDATAWINDOW::VIEWAS(View view)
{
    m_view = view;
    // The cast gives both branches of the conditional the same pointer type.
    m_stack->setCurrentWidget(view == View::Form ? m_form : static_cast<QWidget *>(m_browse));
}

bool MYDATAWINDOW::CENTER()
{
    centerOnDesktop(*this);
    return true;
}

void MYDATAWINDOW::SHOWMODAL()
{
    // A local event loop waits here until closeEvent quits it. m_modalLoop points at it only while
    // it runs.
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
        // Unnamed widgets and Qt's qt_-prefixed ones are left out.
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            controls.append(child);
    }
    return controls;
}

void MYDATAWINDOW::bindControls()
{
    // Column clicks are stored before the handler runs, so LISTVIEWCOLUMNCLICK can read
    // SYMLVCLICKED.
    for (MYLISTVIEW *list : m_form->findChildren<MYLISTVIEW *>()) {
        connect(list, &MYLISTVIEW::columnClicked, this, [this, list](const QString &column) {
            m_symLvClicked = column;
            LISTVIEWCOLUMNCLICK(list, column);
        });
    }
    m_binder->bind(m_form, m_server);
}

void MYDATAWINDOW::buildFormFromFields(bool readOnly)
{
    if (!m_server)
        return;
    auto *layout = new QFormLayout(m_form);
    for (const StructureRow &field : m_server->DBSTRUCT()) {
        // Only the type's first letter counts: L gives a check box, M a memo, anything else a line
        // edit. A check box has no read-only mode, so it is disabled instead.
        const QString type = field.type.left(1).toUpper();
        QWidget *control = nullptr;
        if (type == QLatin1String("L")) {
            control = new QCheckBox(m_form);
            control->setEnabled(!readOnly);
        } else if (type == QLatin1String("M")) {
            auto *memo = new QPlainTextEdit(m_form);
            memo->setReadOnly(readOnly);
            control = memo;
        } else {
            auto *edit = new QLineEdit(m_form);
            edit->setReadOnly(readOnly);
            control = edit;
        }
        control->setObjectName(field.name);
        auto *label = new QLabel(field.name, m_form);
        // The qt_label_ prefix keeps labels out of childControls.
        label->setObjectName(QStringLiteral("qt_label_") + field.name);
        label->setBuddy(control);
        layout->addRow(label, control);
    }
    bindControls();
}

void MYDATAWINDOW::LISTVIEWCOLUMNCLICK(MYLISTVIEW *, const QString &) {}

void MYDATAWINDOW::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // Only an accepted close ends the modal loop. A subclass that ignores the event keeps
    // SHOWMODAL waiting.
    if (event->isAccepted() && m_modalLoop)
        m_modalLoop->quit();
}

} // namespace maker
