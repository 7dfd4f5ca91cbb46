#include "maker/ui/mydialogwindow.h"

#include "maker/ui/windowsupport.h"

namespace maker {

MYDIALOGWINDOW::MYDIALOGWINDOW(QWidget *owner, bool modal) : QDialog(owner), m_modal(modal)
{
    setModal(modal);
}

int MYDIALOGWINDOW::SHOW()
{
    setResult(0);
    if (m_modal)
        return exec();
    show();
    return 0;
}

bool MYDIALOGWINDOW::CENTER()
{
    centerOnDesktop(*this);
    return true;
}

void MYDIALOGWINDOW::ENDDIALOG(int result)
{
    done(result);
}

void MYDIALOGWINDOW::DESTROY()
{
    done(0);
}

} // namespace maker
