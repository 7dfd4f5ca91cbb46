#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace maker {

struct MyDirEntry
{
    QString name;        // file name without folder
    qint64 size = 0;     // bytes
    QDate date;          // last modification, local time
    QString time;        // "hh:mm:ss"
    QString attributes;  // "R" read-only (no write permission bit set), "H" hidden (name begins with '.'), "" neither
};

// The files of one folder that match a mask: "folder/*.DWG", "folder\\PROJEKTE.DBF".
// The last path component is the mask, in which '*' stands for any run of characters and
// '?' for one; "*.*" matches every file, also one without an extension. The folder is found
// and the mask matched ignoring case. Only files are listed (no folders), in name order
// ignoring case; a missing folder or no match gives an empty list.
QList<MyDirEntry> MyDir(const QString &pathOrMask);

// Whether a file name matches a mask as described above.
bool matchesMask(const QString &fileName, const QString &mask);

} // namespace maker
