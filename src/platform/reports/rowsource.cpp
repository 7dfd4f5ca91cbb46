/*
 * Serves rows from lists held in memory. A cursor starts before the first row and, once next()
 * runs off the end, stays past the last row.
 */
#include "platform/reports/rowsource.h"

namespace platform::reports {

MemoryRowSource::MemoryRowSource(QStringList fieldNames, QList<QVariantList> rows, QList<int> decimals)
    : m_fieldNames(std::move(fieldNames)), m_decimals(std::move(decimals)), m_rows(std::move(rows))
{
}

bool MemoryRowSource::next()
{
    // At the last row or beyond, the cursor parks at size(), so value() returns null until
    // rewind().
    if (m_current + 1 >= m_rows.size()) {
        m_current = m_rows.size();
        return false;
    }
    ++m_current;
    return true;
}

QVariant MemoryRowSource::value(int field) const
{
    if (m_current < 0 || m_current >= m_rows.size())
        return {};
    const QVariantList &row = m_rows[m_current];
    return field >= 0 && field < row.size() ? row[field] : QVariant();
}

} // namespace platform::reports
