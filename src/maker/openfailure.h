#pragma once

#include <QString>

#include <optional>

namespace maker {

class MYSERVER;

// Why `server` could not open the table `file` (the name it was given), in German, as the
// planner and the CAD side are told: the lock another program holds (lockedTableText), that no
// file descriptor is left, or the failure report (a damaged file with what the table layer
// found in it, ...); nothing when the table is not there. Only a table known to be missing
// counts as missing: one whose folder cannot be searched for its name (found ignoring case, as
// the open looks for it) answers why not. Defined beside the server (myserver.cpp).
std::optional<QString> openFailure(const MYSERVER &server, const QString &file);

} // namespace maker
