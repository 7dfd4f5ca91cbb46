#include "core/windowclosing.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace core {

void destroyWindow(QObject *window)
{
    if (!window)
        return;
    QList<QPointer<QDialog>> open;
    for (QDialog *dialog : window->findChildren<QDialog *>())
        if (dialog->isVisible())
            open.append(dialog);
    // Each wait ends as cancelled once control is back in its loop; a dialog over another one
    // (the print dialog over the preview) ends first, since its loop runs innermost.
    for (const QPointer<QDialog> &dialog : std::as_const(open))
        if (dialog)
            dialog->reject();
    // A dialog still a child of the window would be destroyed with it, and once more by its
    // opener's scope (a dialog on the stack); let go of, it goes when its opener is done.
    for (const QPointer<QDialog> &dialog : std::as_const(open))
        if (dialog && dialog->parent())
            dialog->setParent(nullptr, dialog->windowFlags());
    delete window;
}

} // namespace core
