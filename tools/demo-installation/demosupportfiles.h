#pragma once

#include <QString>

// Writes the demo installation's hatch-pattern files (.PAT) and line-type file (.LIN) into
// the folder (one of the CAD program's support folders), each only when missing: the
// patterns and line types the demo catalogue names, drawn for this installation in the
// standard line-family form. False when a file cannot be written.
bool addDemoSupportFiles(const QString &folder);
