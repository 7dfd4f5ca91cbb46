#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace projects {

class FileListView;

// What a page of the project window reads from the current project record.
struct ProjectRecord
{
    double number = 0;         // P_NR
    QString drawingFolder;     // Z_PFAD, trimmed
    QString attributeFolder;   // S_PFAD, trimmed
};
using ProjectRecordSource = std::function<ProjectRecord()>;

// The context menu PM_MENU of a page's file list: "Ö&ffnen", "&Neu...", "&Löschen...", the
// submenu "&Ansicht" with the four views and, on the drawings page only,
// "Zeichnung &importieren...". Each item runs the page's command of that name.
void installPmMenu(FileListView &list, QObject &page, bool withImport);

// The view settings' names by view value 1 to 4, and back (any case; 0 for any other text).
QString viewSettingName(int view);
int viewFromSetting(const QString &text);

} // namespace projects
