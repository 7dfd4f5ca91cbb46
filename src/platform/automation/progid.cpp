/*
 * Derives a D-Bus bus name from a ProgID: it lower-cases the ProgID, replaces disallowed
 * characters, prefixes components where needed and limits the length.
 */
#include "platform/automation/progid.h"

#include "platform/automation/error.h"

#include <QStringList>

namespace platform::automation {

namespace {

constexpr qsizetype maxBusNameLength = 255;

bool keptAsIs(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

} // namespace

QString busNameForProgId(const QString &progId)
{
    if (!progId.contains(u'.'))
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("ProgID \"%1\" has no dot").arg(progId));
    // Empty components survive the split: "A..B" becomes "a._.b".
    QStringList components = progId.toLower().split(u'.');
    for (QString &component : components) {
        for (QChar &c : component)
            if (!keptAsIs(c))
                c = u'_';
        // The test runs after the replacement, so "X.9y" yields "x._9y".
        if (component.isEmpty() || component.front().isDigit())
            component.prepend(u'_');
    }
    const QString name = components.join(u'.');
    // Measured after prefixes are added, which can push a ProgID under the limit past it.
    if (name.size() > maxBusNameLength)
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("ProgID \"%1\" is too long").arg(progId));
    return name;
}

} // namespace platform::automation
