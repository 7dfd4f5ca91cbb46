#pragma once

// How automation values and calls travel on the bus. Internal to the automation library.
//
// Interface org.brelvane.Automation, on every served object path:
//   Invoke(s member, a(sv) args) -> (sv) result
//   GetProperty(s property)       -> (sv) value
//   SetProperty(s property, (sv) value)
//   Release()                      drops one reference the caller holds to this object
// A value is the struct (type name, payload): ("empty", s ""), ("text", s), ("integer", x),
// ("float", d), ("logical", b), ("date", s "yyyy-MM-dd" or "" for the empty date),
// ("object", o path on the same server).

#include "platform/automation/value.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMetaType>

#include <functional>

namespace platform::automation::wire {

inline const QString interfaceName = QStringLiteral("org.brelvane.Automation");
inline const QString rootPath = QStringLiteral("/automation");
inline const QString exportPathPrefix = QStringLiteral("/automation/object");

struct WireValue
{
    QString type;
    QDBusVariant payload;
};

QDBusArgument &operator<<(QDBusArgument &argument, const WireValue &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, WireValue &value);

// Registers the wire types with Qt's D-Bus type system (idempotent).
void registerTypes();

using ObjectToPath = std::function<QDBusObjectPath(const std::shared_ptr<Object> &)>;
using PathToObject = std::function<std::shared_ptr<Object>(const QDBusObjectPath &)>;

WireValue encode(const Value &value, const ObjectToPath &objectToPath);
// Throws AutomationError (BadArgument) for a malformed value.
Value decode(const WireValue &value, const PathToObject &pathToObject);

// Reads a wire value or a list of them out of a message argument; throws AutomationError
// (BadArgument) when the argument has another shape.
WireValue wireValueOf(const QVariant &argument);
QList<WireValue> wireValuesOf(const QVariant &argument);

QVariant toArgument(const WireValue &value);
QVariant toArgument(const QList<WireValue> &values);

} // namespace platform::automation::wire

Q_DECLARE_METATYPE(platform::automation::wire::WireValue)
