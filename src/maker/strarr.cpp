/*
 * A text is split at a separator once, at construction, into a stored list.
 */
#include "maker/strarr.h"

namespace maker {

STRARR::STRARR(const QString &text, const QString &separator)
{
    if (text.isEmpty())
        return;
    m_parts = separator.isEmpty() ? QStringList{text} : text.split(separator);
}

} // namespace maker
