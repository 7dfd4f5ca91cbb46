/*
 * Builds order keys in the table layer's upper case by sending each Windows-1252 character through
 * its collation.
 */
#include "maker/collationtext.h"

#include "platform/cp1252.h"
#include "xbase/collation.h"

namespace maker {

QString collationUpper(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (platform::isWindows1252(c)) {
            // Windows-1252 is one byte per character, so at(0) is the whole encoding.
            const char byte = platform::toWindows1252(QStringView(&c, 1)).at(0);
            result += platform::fromWindows1252(QByteArray(1, xbase::collation::toUpper(byte)));
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace maker
