/*
 * Small helpers for the shell: a check on a name's last character, an assignment that skips
 * invalid values, rows for a file list, and trace output cut to a fixed length.
 */
#include "ui/utilities.h"

#include "maker/mydir.h"
#include "maker/system.h"

#include <QDate>
#include <QDir>

namespace ui {

bool CHKNAMECHAR(const QString &text)
{
    // back() needs at least one character.
    if (text.isEmpty())
        return false;
    static const QString allowed =
        QStringLiteral("-_1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Only the last character counts: "a?b" passes and "abc?" fails.
    return allowed.contains(text.back());
}

void NOTNULL(QVariant &variable, const QVariant &value)
{
    if (value.isValid())
        variable = value;
}

QList<QVariantList> LB_DATEIENFILL(const QString &folder, const QString &mask)
{
    const QString upperMask = mask.toUpper();
    const QList<maker::MyDirEntry> entries = maker::MyDir(QDir(folder.trimmed()).filePath(upperMask));
    QList<QVariantList> rows;
    for (const maker::MyDirEntry &entry : entries)
        rows.append({entry.name, entry.size, entry.date, entry.time, entry.attributes});
    if (rows.isEmpty()) {
        // The check runs on the upper-cased mask, so "*.dwg" also gets "[NAMENLOS]".
        const QString placeholder = upperMask.contains(QLatin1String("DWG")) ? QStringLiteral("[NAMENLOS]")
                                                                             : QStringLiteral("[keine]");
        rows.append({placeholder, QStringLiteral(" "), 0, QDate(), QStringLiteral("00:00:00")});
    }
    return rows;
}

QString debugTraceText(const QString &text)
{
    return text.left(kDebugTraceLength);
}

void DEBUGTRACE(const QString &text)
{
    maker::debug(debugTraceText(text));
}

} // namespace ui
