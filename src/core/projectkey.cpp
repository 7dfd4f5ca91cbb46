/*
 * Builds the keys that name project windows for automation clients by spelling out umlauts,
 * replacing blanks and upper-casing.
 */
#include "core/projectkey.h"

#include "maker/collationtext.h"

namespace core {

QString UMLAUTSTOASCII(const QString &text)
{
    QString result;
    // The reserve is only a hint; each umlaut or ß adds one character.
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

QString projectKey(const QString &name)
{
    QString key = UMLAUTSTOASCII(name);
    key.replace(u' ', u'_');
    // Upper-casing comes after the spelling, so "ß" has already become "ss" and yields "SS".
    return maker::collationUpper(key);
}

} // namespace core
