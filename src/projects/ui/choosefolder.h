#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace projects {

// The folder dialog with a title: the chosen folder, or the empty text when cancelled.
QString CHOOSEFOLDER(QWidget *owner, const QString &title);

// Puts another folder dialog in place (tests answer from a script); an empty function brings
// back Qt's dialog. Answers the one installed before.
using FolderChooser = std::function<QString(QWidget *owner, const QString &title)>;
FolderChooser installFolderChooser(FolderChooser chooser);

} // namespace projects
