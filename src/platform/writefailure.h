#pragma once

#include <QString>

namespace platform {

// Why a file could not be made or written, as the system answered (`error`, an errno value),
// in one German sentence for the planner: a folder on the way that is missing, no right to
// write, a read-only disk, a full disk, a file too large, a name too long, no file
// descriptor left. In a creation the system answers "not found" only for a missing folder.
QString writeFailureCause(int error);

// Why no file can be made or replaced at `file`, as the system answers for its folder (missing,
// no right to write, a read-only disk) and for a file already there: writeFailureCause of that
// answer. Empty where both would take the write, so that the cause lies elsewhere. For a step
// that failed without saying what the system answered (a library's own error code).
QString creationRefusalCause(const QString &file);

// Why a file could not be opened or read, as the system answered (an errno value), in one
// German sentence: a file that is not there, a folder on the way that is none, no right to
// read, a failing disk, no file descriptor left.
QString readFailureCause(int error);

} // namespace platform
