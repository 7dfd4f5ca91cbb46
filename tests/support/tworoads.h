#pragma once

#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/automation/progid.h"
#include "platform/automation/wire.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <memory>

namespace testsupport {

// The two roads by which the CAD side reaches the program: the bus, as a client of the
// automation contract alone (wire.h), and the direct road, through the client library.
enum class Road { Bus, Direct };

inline const char *roadName(Road road) { return road == Road::Bus ? "bus" : "direct"; }

// An object of the program as a caller on that road holds it: the client library's object on
// the direct road, its path beside the server's unique name on the bus.
struct CalledObject
{
    Road road = Road::Direct;
    std::shared_ptr<platform::automation::Object> object;
    QString server;
    QString path;
};

// The root object served under `progId`, on the road given.
inline CalledObject rootObject(Road road, const QString &progId)
{
    if (road == Road::Direct)
        return {road, platform::automation::getActiveObject(progId), {}, {}};
    platform::automation::wire::registerTypes();
    const QString owner =
        QDBusConnection::sessionBus().interface()->serviceOwner(platform::automation::busNameForProgId(progId));
    return {road, nullptr, owner, platform::automation::wire::rootPath};
}

// What a caller hears: "beantwortet" for an answer, the error message for a refusal. An object
// answered goes to `answered`, any other answer to `value`. `property` reads the member instead
// of calling it.
inline QString answerOf(const CalledObject &on, const QString &member, const platform::automation::Arguments &args,
                        CalledObject *answered = nullptr, bool property = false,
                        platform::automation::Value *value = nullptr)
{
    namespace wire = platform::automation::wire;
    using platform::automation::Value;
    const QString heard = QStringLiteral("beantwortet");
    if (on.road == Road::Direct) {
        try {
            const Value answer = property ? on.object->get(member) : on.object->invoke(member, args);
            if (answer.type() != platform::automation::ValueType::Object) {
                if (value)
                    *value = answer;
            } else if (answered) {
                *answered = {on.road, answer.object(), {}, {}};
            }
            return heard;
        } catch (const platform::automation::AutomationError &error) {
            return error.message();
        }
    }
    QList<wire::WireValue> values;
    for (const Value &argument : args)
        values.append(wire::encode(argument, {}));
    QDBusMessage message =
        QDBusMessage::createMethodCall(on.server, on.path, wire::interfaceName, property ? "GetProperty" : "Invoke");
    message.setArguments(property ? QList<QVariant>{member} : QList<QVariant>{member, wire::toArgument(values)});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorMessage();
    const wire::WireValue answer = wire::wireValueOf(reply.arguments().value(0));
    if (answer.type != "object") {
        if (value)
            *value = wire::decode(answer, {});
    } else if (answered) {
        *answered = {on.road, nullptr, on.server, answer.payload.variant().value<QDBusObjectPath>().path()};
    }
    return heard;
}

// The object a property holds (its path or object empty when it holds none, or refused).
inline CalledObject propertyObject(const CalledObject &on, const QString &property)
{
    CalledObject object{on.road, nullptr, on.server, {}};
    answerOf(on, property, {}, &object, true);
    return object;
}

} // namespace testsupport
