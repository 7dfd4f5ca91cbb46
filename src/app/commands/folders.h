#pragma once

#include <QString>

namespace app::commands {

// The installation folder beside the work directory: its last component spelled "DBK"
// (any case) becomes `name`, found ignoring case; ends with "/". A work directory without
// such a component gives itself.
QString installationFolder(const QString &workDirectory, const QString &name);

// `folder` + `name` when `name` is a bare file name that exists in the folder (found
// ignoring case); empty otherwise. Names with a folder part, "." or ".." never qualify, so
// a name from outside cannot reach a file elsewhere.
QString fileInFolder(const QString &folder, const QString &name);

} // namespace app::commands
