#pragma once

#include <QString>
#include <QStringList>

namespace projects {

// The six folder fields of a project record, in the order the information tab changes them
// all at once.
QStringList folderFieldsInChangeOrder();   // Z_PFAD R_PFAD S_PFAD T_PFAD M_PFAD K_PFAD

// A chosen folder as a folder field holds it: ending with a separator ("/" appended when it
// ends with neither "/" nor "\").
QString withTrailingSeparator(const QString &folder);

// A folder field moved below a new base folder: the first folder level below the root ("/" or
// a drive "X:\") is replaced by `base`, the rest of the path stays. A field without a separator
// after its first level (a folder directly below the root, without trailing separator) is
// answered unchanged. "/data/P1/Z/" with base "/mnt/neu" gives "/mnt/neu/P1/Z/".
QString withBaseFolder(const QString &field, const QString &base);

} // namespace projects
