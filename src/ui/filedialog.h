#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ui {

// A save or open dialog as the export and import ask for it.
struct FileDialogRequest
{
    bool save = true;
    QString caption;
    QString initialName;
    QStringList filters; // "Projekt-Export-Datei (*.PED)"
    int filterIndex = 1; // 1 = the first filter
    bool offerReadOnly = false; // an open dialog offers "Schreibgeschützt öffnen"
};

struct FileDialogAnswer
{
    QString file;        // empty when cancelled
    int filterIndex = 1;
    bool readOnly = false; // "Schreibgeschützt öffnen" was ticked
};

using FileDialog = std::function<FileDialogAnswer(QWidget *owner, const FileDialogRequest &request)>;

// Qt's file dialog.
FileDialogAnswer showFileDialog(QWidget *owner, const FileDialogRequest &request);

} // namespace ui
