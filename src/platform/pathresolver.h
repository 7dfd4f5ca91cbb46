#pragma once

#include <QString>

#include <optional>

namespace platform {

// Stored data and the planners' habits assume Windows's case-insensitive file names;
// the files themselves live on a case-sensitive file system. Every lookup of a file
// whose name came from data, settings or the user goes through here.
//
// resolvePath() walks the path component by component: a component that exists with
// exactly that spelling is taken as it is, otherwise the one directory entry whose name
// equals it ignoring case is taken (the first in name order when several do). The first
// component that matches nothing, and everything after it, is kept as given, so the
// result is also the right name for a file that is about to be created.
// Both '/' and '\\' separate components; the result uses '/'.
QString resolvePath(const QString &path);

// True when resolvePath(path) names an existing file or folder.
bool pathExists(const QString &path);

// Whether resolvePath(path) names an existing file or folder, and whether a missing one is
// known to be missing: a folder on the way that could not be searched for a name (it may not
// be read, or no file descriptor is left to read it with) leaves that open. Then `why`, when
// given, says why in German.
enum class Presence { There, Missing, Unknown };
Presence presence(const QString &path, QString *why = nullptr);

// What the planner and the CAD side are told when the program (or the system) has no file
// descriptor left to open a file with.
QString tooManyOpenFilesText();

// A folder as the program keeps it: absolute and ending in a separator. A path that is
// neither absolute ("/...") nor has a drive ("X:\...") is taken from the root; an empty
// path gives the root. Nothing else is changed or checked.
QString FULLFOLDERPATH(const QString &folder);

// Whether a name from outside can become a file name (or part of one) inside a folder the
// program chooses: not empty after trimming, no folder separator, no "..", no control
// character (NUL included).
bool isPlainFileName(const QString &name);

// Planners put tables on shares through symbolic links. A file the program made and must take
// away again goes; a link stays a link: for a link, the file it names is removed, never the
// link. False when nothing could be removed (nothing there).
bool removeKeepingLink(const QString &path);

// Why no file can be made at `path` because it is a symbolic link whose target cannot be
// reached (a share that is not mounted, say), in the planner's words, naming the link and its
// target; nothing when it is no link or its target's folder is there.
std::optional<QString> unreachableLinkReason(const QString &path);

} // namespace platform
