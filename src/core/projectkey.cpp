#include "core/projectkey.h"

#include "platform/cp1252.h"
#include "xbase/collation.h"

namespace core {

QString UMLAUTSTOASCII(const QString &text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'ä': result += QLatin1String("ae"); break;
        case u'ö': result += QLatin1String("oe"); break;
        case u'ü': result += QLatin1String("ue"); break;
        case u'Ä': result += QLatin1String("Ae"); break;
        case u'Ö': result += QLatin1String("Oe"); break;
        case u'Ü': result += QLatin1String("Ue"); break;
        case u'ß': result += QLatin1String("ss"); break;
        default: result += c;
        }
    }
    return result;
}

QString collationUpper(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const QByteArray byte = platform::toWindows1252(QStringView(&c, 1));
        const bool representable = byte.size() == 1 && (byte.at(0) != '?' || c == u'?');
        if (representable)
            result += platform::fromWindows1252(QByteArray(1, xbase::collation::toUpper(byte.at(0))));
        else
            result += c;
    }
    return result;
}

QString projectKey(const QString &name)
{
    QString key = UMLAUTSTOASCII(name);
    key.replace(u' ', u'_');
    return collationUpper(key);
}

} // namespace core
