#pragma once

#include <QString>

namespace app::commands {

// `folder` + `name` when `name` is a bare file name that exists in the folder (found
// ignoring case); empty otherwise. Names with a folder part, "." or ".." never qualify, so
// a name from outside cannot reach a file elsewhere.
QString fileInFolder(const QString &folder, const QString &name);

// `folder` ending in exactly the one slash it may already have.
QString withSlash(const QString &folder);

} // namespace app::commands
