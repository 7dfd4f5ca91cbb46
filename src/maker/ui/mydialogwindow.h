#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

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

    // A control's resize anchor (the class library's dynamic alignment): what of the control
    // follows a change of the dialog's size. Controls without one keep their place and size.
    enum class DynAlignment {
        WIDTH_AND_HEIGHT, // grows in width and height
        X_AND_HEIGHT,     // moves with the right edge, grows in height
        X_AND_Y,          // moves with the lower right corner
        HEIGHT,           // grows in height
        Y,                // moves with the lower edge
    };
    // Gives the control its anchor. Anchors are given once the dialog has its form size: the
    // control follows every change from that size, and the dialog cannot be made smaller.
    void SETDYNALIGNMENT(QWidget *control, DynAlignment alignment);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Anchored
    {
        QPointer<QWidget> control;
        QRect formGeometry;
        DynAlignment alignment;
    };

    bool m_modal;
    QSize m_formSize;
    QList<Anchored> m_anchored;
};

} // namespace maker
