#include "ui/filedialog.h"

#include <QFileDialog>

namespace ui {

FileDialogAnswer showFileDialog(QWidget *owner, const FileDialogRequest &request)
{
    QFileDialog dialog(owner, request.caption);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    if (request.filterIndex >= 1 && request.filterIndex <= request.filters.size())
        dialog.selectNameFilter(request.filters.at(request.filterIndex - 1));
    dialog.selectFile(request.initialName);
    if (!request.save)
        dialog.setOption(QFileDialog::ReadOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return {dialog.selectedFiles().first(), int(request.filters.indexOf(dialog.selectedNameFilter())) + 1};
}

} // namespace ui
