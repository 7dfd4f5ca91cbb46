/*
 * Opens a folder dialog: the function put in place by installFolderChooser, or Qt's own dialog
 * while none is set.
 */
#include "projects/ui/choosefolder.h"

#include <QFileDialog>

namespace projects {
namespace {

FolderChooser &installed()
{
    static FolderChooser chooser;
    return chooser;
}

} // namespace

QString CHOOSEFOLDER(QWidget *owner, const QString &title)
{
    // An empty function tests false, so installing one restores Qt's dialog.
    if (installed())
        return installed()(owner, title);
    return QFileDialog::getExistingDirectory(owner, title);
}

FolderChooser installFolderChooser(FolderChooser chooser)
{
    return std::exchange(installed(), std::move(chooser));
}

} // namespace projects
