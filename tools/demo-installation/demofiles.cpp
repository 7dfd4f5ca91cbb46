/*
 * Reports progress as one line each on standard error, and writes a file only where no file exists
 * yet, so running the tool again leaves earlier files as they are.
 */
#include "demofiles.h"

#include <QFile>

#include <cstdio>

void say(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

bool writeWhenMissing(const QString &path, const QByteArray &bytes)
{
    if (QFile::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        say(QStringLiteral("Kann %1 nicht schreiben").arg(path));
        return false;
    }
    say(QStringLiteral("angelegt: %1").arg(path));
    return true;
}
