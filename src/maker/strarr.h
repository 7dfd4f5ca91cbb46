#pragma once

#include <QString>
#include <QStringList>

namespace maker {

// A text split at a separator: "a;b;;c" at ";" gives "a", "b", "", "c". The empty text
// gives no parts; an empty separator gives the whole text as one part.
class STRARR
{
public:
    STRARR(const QString &text, const QString &separator);

    int STRCOUNT() const { return static_cast<int>(m_parts.size()); }
    const QStringList &ASTRINGS() const { return m_parts; }

private:
    QStringList m_parts;
};

} // namespace maker
