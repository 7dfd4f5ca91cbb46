#pragma once

#include <QString>

namespace acad {

// The working folder. The program never changes its process's current folder (other code
// opens tables by full paths, and the window thread's file dialogs must not move it). An
// operation that hands a folder to AutoCAD, or builds file names of a project folder, makes
// that folder the working folder instead and takes it from currentWorkFolder();
// RESTOREWORKPATH makes the start folder the working folder again. The state lives in
// globals() (workFolder, environment.startFolder). Window thread only.
//
// Paths are the program's own (POSIX, '/' or '\\' between components, found ignoring case
// by the path resolver); Windows drive letters mean nothing here, so stored Windows paths
// are mapped before they reach these functions.

// Makes the folder the working folder: the path with blanks at both ends removed, each
// component found ignoring case. True when it names an existing folder; otherwise false,
// and the working folder stays as it was.
bool CHANGEWORKDIR(const QString &folder);

// Makes the start folder the working folder again; true when that folder exists.
bool RESTOREWORKPATH();

// The working folder as an absolute path without a trailing separator: the folder of the
// last successful CHANGEWORKDIR, else the start folder.
QString currentWorkFolder();

} // namespace acad
