#pragma once

#include <QMainWindow>
#include <QString>

class QEventLoop;
class QStackedWidget;
class QTableView;

namespace maker {

class MYLISTVIEW;

// The data-window base of the maker's library: a window with a form view (the controls a
// form class builds on formView(), object names = control names) and a browse view (a
// grid), switched by VIEWAS. Form classes call bindControls() once their controls stand.
// Navigation commands and ENDWINDOW are invokable by name, as menu items call them.
class MYDATAWINDOW : public QMainWindow
{
    Q_OBJECT

public:
    enum class View { Form, Browse };

    explicit MYDATAWINDOW(QWidget *owner = nullptr);
    ~MYDATAWINDOW() override;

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

    // The name of the list-view column clicked last in any of the form's list views.
    QString SYMLVCLICKED() const { return m_symLvClicked; }

    // The controls of the form: its named descendants (Qt's own inner widgets left out).
    QList<QWidget *> childControls() const;

protected:
    // Called by form classes after building their controls: ties list views' column
    // clicks to LISTVIEWCOLUMNCLICK.
    void bindControls();
    // A click on a column header of one of the form's list views; SYMLVCLICKED is set.
    virtual void LISTVIEWCOLUMNCLICK(MYLISTVIEW *list, const QString &column);

    void closeEvent(QCloseEvent *event) override;

private:
    QStackedWidget *m_stack;
    QWidget *m_form;
    QTableView *m_browse;
    View m_view = View::Form;
    QString m_symLvClicked;
    QEventLoop *m_modalLoop = nullptr;
};

} // namespace maker
