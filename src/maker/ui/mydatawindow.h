#pragma once

#include "maker/myserver.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>

class QEventLoop;
class QStackedWidget;
class QTableView;

namespace maker {

class FieldBinder;
class MYLISTVIEW;
class ServerTableModel;

// The data-window base of the maker's library: a window bound to one table server, with a
// form view (the controls a form class builds on formView(), object names = control names)
// and a browse view (a grid of the server's records), switched by VIEWAS. Form classes
// call bindControls() once their controls stand: controls named like fields then show the
// current record and write changes into it at once (FieldBinder). The grid follows the
// server's current record, and choosing a row (arrow key, click, an edit on another row)
// moves the server there. Navigation commands and ENDWINDOW are invokable by name, as menu
// items call them. Every one of these moves asks mayLeaveRecord() first. The window does
// not own its server.
class MYDATAWINDOW : public QMainWindow
{
    Q_OBJECT

public:
    enum class View { Form, Browse };

    explicit MYDATAWINDOW(QWidget *owner = nullptr, MYSERVER *server = nullptr);
    ~MYDATAWINDOW() override;

    // Binds the window to a server (nullptr unbinds it).
    void USE(MYSERVER *server);
    MYSERVER *SERVER() const { return m_server; }
    ServerTableModel *browseModel() const { return m_model; }
    FieldBinder *binder() const { return m_binder; }

    Q_INVOKABLE void GOTOP();
    Q_INVOKABLE void GOBOTTOM();
    Q_INVOKABLE void SKIPNEXT();
    Q_INVOKABLE void SKIPPREVIOUS();

    QWidget *formView() const { return m_form; }
    QTableView *browseView() const { return m_browse; }
    View currentView() const { return m_view; }

    // Switches to the view (the library's view switch).
    virtual void VIEWAS(View view);
    Q_INVOKABLE void VIEWTABLE() { VIEWAS(View::Browse); }
    Q_INVOKABLE void VIEWFORM() { VIEWAS(View::Form); }

    bool CENTER();
    // Shows the window modally and returns once it has been closed.
    void SHOWMODAL();
    // Fixes the window at its present size.
    void setFixedWindowSize();
    Q_INVOKABLE void ENDWINDOW() { close(); }

    // Asked of every data window before the program ends, before any window closes: a window
    // with pending edits offers them for saving and writes or drops them as answered. False
    // when the planner chose to go on editing, which stops the exit. Nothing pending: true.
    virtual bool offerPendingEdits() { return true; }

    // The name of the list-view column clicked last in any of the form's list views.
    QString SYMLVCLICKED() const { return m_symLvClicked; }

    // The controls of the form: its named descendants (Qt's own inner widgets left out).
    QList<QWidget *> childControls() const;

protected:
    // Called by form classes after building their controls: binds the controls named like
    // fields and ties list views' column clicks to LISTVIEWCOLUMNCLICK.
    void bindControls();
    // For windows that never show the browse view: no grid of the records is kept, so
    // binding to a large table costs no walk over its records. Call before USE.
    void setFormOnly() { m_formOnly = true; }
    // For windows without a form class: lays out one labelled control per field of the
    // server (check boxes for logicals, text areas for memos, line edits for the rest),
    // named like the fields, and binds them; for a read-only table they only show.
    void buildFormFromFields(bool readOnly);
    // A click on a column header of one of the form's list views; SYMLVCLICKED is set.
    virtual void LISTVIEWCOLUMNCLICK(MYLISTVIEW *list, const QString &column);
    // Asked before the server moves to another record, by the navigation commands and the
    // grid alike. A window that writes the record itself answers false when it could not,
    // and the window stays on the record. By default the server's move writes it.
    virtual bool mayLeaveRecord() { return true; }
    // Asked when a move was refused because another program holds a lock of the table
    // (`reason` names it): true tries the move again. False (the default) gives the move up,
    // and the window stays on the record it stood on.
    virtual bool retryLockedMove(const QString &reason)
    {
        Q_UNUSED(reason);
        return false;
    }

    void closeEvent(QCloseEvent *event) override;

private:
    // Makes the move, again while retryLockedMove asks for it; true when it was made.
    bool move(const std::function<bool()> &step);
    void serverNotified();
    void selectCurrentRow();
    void rowChosen(int row);

    QPointer<MYSERVER> m_server;
    ServerTableModel *m_model = nullptr;
    FieldBinder *m_binder;
    bool m_selecting = false;
    bool m_formOnly = false;
    QStackedWidget *m_stack;
    QWidget *m_form;
    QTableView *m_browse;
    View m_view = View::Form;
    QString m_symLvClicked;
    QEventLoop *m_modalLoop = nullptr;
};

} // namespace maker
