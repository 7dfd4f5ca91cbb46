#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A compiled HTML help file (.CHM) with uncompressed content: what the desktop's help
// viewers open. Only what the demo's help files need: one directory chunk (about 150 pages)
// and no full-text search.
struct HelpPage
{
    QString name;      // path inside the file, "/" first, e.g. "/index.htm"
    QByteArray bytes;  // the page as stored
};

// The file with these pages and a "#SYSTEM" entry naming `title` and the first page as the
// default topic; empty when the pages do not fit one directory chunk.
QByteArray compiledHelpFile(const QString &title, const QList<HelpPage> &pages);
