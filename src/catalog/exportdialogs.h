#pragma once

#include "ui/filedialog.h"

#include <functional>
#include <optional>

namespace catalog {

// The questions around choosing an export file, shared by the designation and the profile
// export. The save dialog is shown until a name is chosen that may be written (`normalise`
// may append the extension). Of the files the export writes for that answer (`writtenFiles`;
// the chosen file when not given): one of the program's own tables is refused with a
// warning and the dialog comes again; every one that exists is asked about ("Dieser Ordner
// enthält bereits eine Datei namens …", Yes takes it, No shows the dialog again, Cancel
// ends). When the chosen folder has less than `needed` bytes free the user is asked for
// another disk (Yes shows the dialog again, No ends). The answer's file is empty when it
// ended. A folder that is not there asks nothing here: the export's own write names the cause.
struct ExportQuestions
{
    QString replaceCaption;
    QString spaceCaption;
    qint64 needed = 0;
    std::function<QString(const QString &)> normalise;
    std::function<QStringList(const ui::FileDialogAnswer &)> writtenFiles;
};
ui::FileDialogAnswer askExportFile(QWidget *owner, const ui::FileDialog &dialog, const ui::FileDialogRequest &request,
                                   const ExportQuestions &questions);

// The open dialog of an import, shown once: the chosen file, or empty when none was chosen, it
// does not exist, or the disk of `destination` (a file to be written) has less room than it
// takes ("Auf dem gewählten Datenträger steht nicht genügend Speicherplatz zur Verfügung.",
// caption "Objektdaten importieren").
QString askImportFile(QWidget *owner, const ui::FileDialog &dialog, const QString &caption, const QString &filter,
                      const QString &destination);

// Free bytes of the disk that holds the file's folder; nothing when that folder is not there
// (or cannot be reached): the step that writes into it then names the cause.
std::optional<qint64> freeSpaceFor(const QString &file);

// A warning box owned by the window.
void warnBox(QWidget *owner, const QString &caption, const QString &text);

} // namespace catalog
