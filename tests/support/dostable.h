#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

// Marks a table as written in DOS code page 437 (its header's language driver), as tables of
// older programs are: its text is read and written in that code page from then on, which holds
// characters such as ≥ and ≤ that Windows-1252 lacks. False when the header cannot be written.
inline bool markAsDos437(const QString &table)
{
    QFile header(table);
    return header.open(QIODevice::ReadWrite) && header.seek(29) && header.write("\x01", 1) == 1;
}

// A file's bytes, to compare before and after; "fehlt" when it cannot be read.
inline QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("fehlt");
}

} // namespace testsupport
