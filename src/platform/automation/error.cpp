/*
 * Translates between the error kinds and the D-Bus error names that carry them, using a prefix
 * plus a name from one shared table for both directions. Names that the bus itself uses when a
 * peer is gone map to ServerGone, and anything unrecognised maps to Transport.
 */
#include "platform/automation/error.h"

#include <array>
#include <utility>

namespace platform::automation {

namespace {

using Kind = AutomationError::Kind;

const QString errorPrefix = QStringLiteral("org.brelvane.Automation.Error.");

// Each of the ten kinds appears once, and both directions search this table. A kind left out would
// get an empty kindName, and errorName would then be the bare prefix.
constexpr std::array<std::pair<Kind, const char *>, 10> kindNames{{
    {Kind::UnknownMember, "UnknownMember"},
    {Kind::BadArgumentCount, "BadArgumentCount"},
    {Kind::BadArgument, "BadArgument"},
    {Kind::MemberFailed, "MemberFailed"},
    {Kind::Busy, "Busy"},
    {Kind::UnknownObject, "UnknownObject"},
    {Kind::NotRunning, "NotRunning"},
    {Kind::CannotStart, "CannotStart"},
    {Kind::ServerGone, "ServerGone"},
    {Kind::Transport, "Transport"},
}};

} // namespace

AutomationError::AutomationError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{
}

QString AutomationError::kindName(Kind kind)
{
    for (const auto &[k, name] : kindNames)
        if (k == kind)
            return QString::fromLatin1(name);
    return {};
}

QString AutomationError::errorName(Kind kind)
{
    return errorPrefix + kindName(kind);
}

AutomationError::Kind AutomationError::kindOfErrorName(const QString &name)
{
    // The bus itself says so when the peer has left or never was there.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return Kind::ServerGone;
    // "org.brelvane.Automation.Error.Busy" gives Busy, while an unknown tail such as "Error.Other"
    // falls through to Transport.
    if (name.startsWith(errorPrefix)) {
        const QString tail = name.mid(errorPrefix.size());
        for (const auto &[k, kindName] : kindNames)
            if (tail == QLatin1String(kindName))
                return k;
    }
    return Kind::Transport;
}

} // namespace platform::automation
