/*
 * Runs Qt's modal file dialog from a request and packs the chosen file, filter and read-only
 * choice into an answer; an answer with an empty file means the dialog was cancelled.
 */
#include "ui/filedialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

namespace ui {

FileDialogAnswer showFileDialog(QWidget *owner, const FileDialogRequest &request)
{
    QFileDialog dialog(owner, request.caption);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    // filterIndex counts from 1; a value outside the list leaves Qt's choice of filter.
    if (request.filterIndex >= 1 && request.filterIndex <= request.filters.size())
        dialog.selectNameFilter(request.filters.at(request.filterIndex - 1));
    dialog.selectFile(request.initialName);
    // In an open dialog Qt's ReadOnly option keeps the dialog itself from renaming or deleting
    // files.
    if (!request.save)
        dialog.setOption(QFileDialog::ReadOnly);
    QCheckBox *readOnly = nullptr;
    if (request.offerReadOnly && !request.save) {
        // The desktop's own dialogs take no controls of ours; Qt's dialog lays them out below.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // When the dialog's layout is not a grid no check box is added, and readOnly stays false
        // in the answer.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
            readOnly = new QCheckBox(QStringLiteral("Schreibgeschützt öffnen"), &dialog);
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // indexOf answers -1 for a filter not in the list, so the answered index becomes 0.
    return {dialog.selectedFiles().first(), int(request.filters.indexOf(dialog.selectedNameFilter())) + 1,
            readOnly && readOnly->isChecked()};
}

} // namespace ui
