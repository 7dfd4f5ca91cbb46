#include "platform/automation/client.h"

#include "platform/automation/error.h"
#include "platform/automation/progid.h"
#include "platform/automation/wire.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <limits>

namespace platform::automation {

namespace {

using Kind = AutomationError::Kind;

// libdbus takes the largest int as "no time-out".
constexpr int waitForever = std::numeric_limits<int>::max();

// A reference to an object served by another process.
class RemoteObject : public Object
{
public:
    RemoteObject(QDBusConnection connection, QString server, QString path)
        : m_connection(std::move(connection)), m_server(std::move(server)), m_path(std::move(path))
    {
    }

    ~RemoteObject() override
    {
        if (m_path == wire::rootPath || !m_connection.isConnected())
            return;
        QDBusMessage release = QDBusMessage::createMethodCall(m_server, m_path, wire::interfaceName,
                                                              QStringLiteral("Release"));
        release.setAutoStartService(false);
        m_connection.send(release);
    }

    Value invoke(const QString &member, const Arguments &args) override
    {
        QList<wire::WireValue> values;
        for (const Value &arg : args)
            values.append(encode(arg));
        return decodeResult(call(QStringLiteral("Invoke"), {member, wire::toArgument(values)}));
    }

    Value get(const QString &property) override
    {
        return decodeResult(call(QStringLiteral("GetProperty"), {property}));
    }

    void set(const QString &property, const Value &value) override
    {
        call(QStringLiteral("SetProperty"), {property, wire::toArgument(encode(value))});
    }

private:
    QDBusMessage call(const QString &method, const QList<QVariant> &args) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_server, m_path, wire::interfaceName, method);
        message.setAutoStartService(false);
        message.setArguments(args);
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, waitForever);
        if (reply.type() == QDBusMessage::ErrorMessage)
            throw AutomationError(AutomationError::kindOfErrorName(reply.errorName()), reply.errorMessage());
        if (reply.type() != QDBusMessage::ReplyMessage)
            throw AutomationError(Kind::Transport, QStringLiteral("no answer to %1").arg(method));
        return reply;
    }

    wire::WireValue encode(const Value &value) const
    {
        return wire::encode(value, [this](const std::shared_ptr<Object> &object) {
            const auto *remote = dynamic_cast<const RemoteObject *>(object.get());
            if (!remote || remote->m_server != m_server || remote->m_connection.name() != m_connection.name())
                throw AutomationError(Kind::BadArgument,
                                      QStringLiteral("only an object of the same server can be passed"));
            return QDBusObjectPath(remote->m_path);
        });
    }

    Value decodeResult(const QDBusMessage &reply) const
    {
        const QList<QVariant> args = reply.arguments();
        try {
            if (args.size() != 1)
                throw AutomationError(Kind::BadArgument, QStringLiteral("no single value"));
            return wire::decode(wire::wireValueOf(args.front()), [this](const QDBusObjectPath &path) {
                return std::make_shared<RemoteObject>(m_connection, m_server, path.path());
            });
        } catch (const AutomationError &error) {
            throw AutomationError(Kind::Transport,
                                  QStringLiteral("the server's answer is not an automation value: %1")
                                      .arg(error.message()));
        }
    }

    QDBusConnection m_connection;
    QString m_server;   // the unique name of the serving process
    QString m_path;
};

QDBusConnectionInterface &busOf(const QDBusConnection &connection)
{
    wire::registerTypes();
    if (!connection.isConnected() || !connection.interface())
        throw AutomationError(Kind::Transport,
                              QStringLiteral("no D-Bus connection: %1").arg(connection.lastError().message()));
    return *connection.interface();
}

std::shared_ptr<Object> rootObjectOf(const QDBusConnection &connection, const QString &owner)
{
    return std::make_shared<RemoteObject>(connection, owner, wire::rootPath);
}

} // namespace

std::shared_ptr<Object> getActiveObject(const QString &progId, const QDBusConnection &connection)
{
    const QString name = busNameForProgId(progId);
    const QDBusReply<QString> owner = busOf(connection).serviceOwner(name);
    if (!owner.isValid())
        throw AutomationError(Kind::NotRunning, QStringLiteral("no server for %1 is running").arg(progId));
    return rootObjectOf(connection, owner.value());
}

std::shared_ptr<Object> getOrStartObject(const QString &progId, const QDBusConnection &connection)
{
    const QString name = busNameForProgId(progId);
    QDBusConnectionInterface &bus = busOf(connection);
    QDBusReply<QString> owner = bus.serviceOwner(name);
    if (!owner.isValid()) {
        const QDBusReply<void> started = bus.startService(name);
        if (!started.isValid())
            throw AutomationError(Kind::CannotStart, QStringLiteral("cannot start a server for %1: %2")
                                                         .arg(progId, started.error().message()));
        owner = bus.serviceOwner(name);
        if (!owner.isValid())
            throw AutomationError(Kind::CannotStart,
                                  QStringLiteral("the server started for %1 has already ended").arg(progId));
    }
    return rootObjectOf(connection, owner.value());
}

} // namespace platform::automation
