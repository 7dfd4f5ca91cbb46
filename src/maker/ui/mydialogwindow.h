#pragma once

#include <QDialog>

namespace maker {

// The dialog base of the maker's library: a dialog window, modal or modeless, that ends
// with a result code its caller tests (1 for OK as a rule; cancel 2 or 0 depending on the
// dialog). Closing it without a result (DESTROY, the Escape key, the window's close button)
// leaves the result 0.
class MYDIALOGWINDOW : public QDialog
{
    Q_OBJECT

public:
    explicit MYDIALOGWINDOW(QWidget *owner, bool modal = true);

    // Modal: runs the dialog until it ends and answers its result. Modeless: shows it and
    // answers 0 at once; RESULT() holds the result once it has ended.
    int SHOW();
    int RESULT() const { return result(); }
    bool isModalDialog() const { return m_modal; }
    bool CENTER();

    Q_INVOKABLE void ENDDIALOG(int result);
    Q_INVOKABLE void DESTROY();

private:
    bool m_modal;
};

} // namespace maker
