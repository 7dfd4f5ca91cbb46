/*
 * Checks a handle and sends AutoCAD a C:OBJZEIG call for it, then brings AutoCAD to the front.
 */
#include "balance/objectzoom.h"

#include "acad/acadaccess.h"
#include "acad/acadsendcommand.h"

#include <cctype>

namespace balance {

std::optional<QString> zoomLine(const QString &handle)
{
    const QString trimmed = handle.trimmed();
    // An empty handle, or one longer than 10 characters after trimming, gets no line.
    if (trimmed.isEmpty() || trimmed.size() > 10)
        return std::nullopt;
    for (const QChar c : trimmed) {
        // toLatin1 gives 0 for characters outside Latin-1, and the 0x7f test rejects Latin-1
        // letters that a locale's isxdigit might accept. Only ASCII 0-9, a-f and A-F pass.
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            return std::nullopt;
    }
    return QStringLiteral("(C:OBJZEIG ") + acad::lispString(trimmed) + QStringLiteral(") ");
}

bool zoomToObject(const QString &handle)
{
    const std::optional<QString> line = zoomLine(handle);
    if (!line || !acad::ACADSENDCOMMAND(*line))
        return false;
    // Reached only after AutoCAD took the line.
    acad::ACADSHOW();
    return true;
}

} // namespace balance
