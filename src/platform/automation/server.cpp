#include "platform/automation/server.h"

#include "platform/automation/progid.h"
#include "platform/automation/wire.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>

namespace platform::automation {

namespace detail {

// The automation contract on the bus: checks the shape of each call, turns wire values into
// values and back, and forwards to the server's object. Every failure becomes an error reply.
class BusAdaptor : public QDBusVirtualObject
{
public:
    explicit BusAdaptor(Server &server) : m_server(server) {}

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QList<QVariant> answer(const QDBusMessage &message);
    Value decodeValue(const QString &client, const QVariant &argument) const;

    Server &m_server;
};

namespace {

using Kind = AutomationError::Kind;

const QString introspection = QStringLiteral(
    "  <interface name=\"org.brelvane.Automation\">\n"
    "    <method name=\"Invoke\">\n"
    "      <arg name=\"member\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"args\" type=\"a(sv)\" direction=\"in\"/>\n"
    "      <arg name=\"result\" type=\"(sv)\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"GetProperty\">\n"
    "      <arg name=\"property\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"(sv)\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"SetProperty\">\n"
    "      <arg name=\"property\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"(sv)\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <method name=\"Release\"/>\n"
    "  </interface>\n");

void requireSignature(const QDBusMessage &message, const char *signature)
{
    if (message.signature() != QLatin1String(signature))
        throw AutomationError(Kind::BadArgument,
                              QStringLiteral("%1 takes arguments of D-Bus signature \"%2\", not \"%3\"")
                                  .arg(message.member(), QLatin1String(signature), message.signature()));
}

} // namespace

QString BusAdaptor::introspect(const QString &path) const
{
    if (path == wire::rootPath || m_server.m_exports.contains(path))
        return introspection;
    return {};
}

bool BusAdaptor::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != wire::interfaceName)
        return false;
    QString member;
    try {
        if (!message.arguments().isEmpty() && message.arguments().front().metaType() == QMetaType::fromType<QString>())
            member = message.arguments().front().toString();
        connection.send(message.createReply(answer(message)));
    } catch (const AutomationError &error) {
        m_server.reportError(member, error);
        connection.send(message.createErrorReply(AutomationError::errorName(error.kind()), error.message()));
    } catch (const std::exception &error) {
        const AutomationError failed(Kind::MemberFailed, QString::fromUtf8(error.what()));
        m_server.reportError(member, failed);
        connection.send(message.createErrorReply(AutomationError::errorName(failed.kind()), failed.message()));
    } catch (...) {
        const AutomationError failed(Kind::MemberFailed, QStringLiteral("unknown failure"));
        m_server.reportError(member, failed);
        connection.send(message.createErrorReply(AutomationError::errorName(failed.kind()), failed.message()));
    }
    return true;
}

QList<QVariant> BusAdaptor::answer(const QDBusMessage &message)
{
    const QString client = message.service();
    const QString call = message.member();
    const QList<QVariant> args = message.arguments();

    if (call == QLatin1String("Release")) {
        requireSignature(message, "");
        m_server.release(client, message.path());
        return {};
    }
    if (m_server.m_busy)
        throw AutomationError(Kind::Busy, QStringLiteral("the server is not ready yet"));

    // Kept alive for the whole call even if a nested event loop releases it meanwhile.
    const std::shared_ptr<Object> target = m_server.resolve(client, message.path());
    const auto toPath = [this, &client](const std::shared_ptr<Object> &object) {
        return QDBusObjectPath(m_server.exportFor(client, object));
    };

    if (call == QLatin1String("Invoke")) {
        requireSignature(message, "sa(sv)");
        Arguments values;
        for (const wire::WireValue &value : wire::wireValuesOf(args.at(1)))
            values.append(wire::decode(value, [this, &client](const QDBusObjectPath &path) {
                return m_server.resolve(client, path.path());
            }));
        const Value result = target->invoke(args.at(0).toString(), values);
        return {wire::toArgument(wire::encode(result, toPath))};
    }
    if (call == QLatin1String("GetProperty")) {
        requireSignature(message, "s");
        const Value result = target->get(args.at(0).toString());
        return {wire::toArgument(wire::encode(result, toPath))};
    }
    if (call == QLatin1String("SetProperty")) {
        requireSignature(message, "s(sv)");
        target->set(args.at(0).toString(), decodeValue(client, args.at(1)));
        return {};
    }
    throw AutomationError(Kind::UnknownMember, QStringLiteral("no call %1 in the automation interface").arg(call));
}

Value BusAdaptor::decodeValue(const QString &client, const QVariant &argument) const
{
    return wire::decode(wire::wireValueOf(argument), [this, &client](const QDBusObjectPath &path) {
        return m_server.resolve(client, path.path());
    });
}

} // namespace detail

Server::Server(std::shared_ptr<Object> root, QDBusConnection connection, QObject *parent)
    : QObject(parent), m_root(std::move(root)), m_connection(std::move(connection)),
      m_adaptor(std::make_unique<detail::BusAdaptor>(*this)),
      m_clientWatcher(new QDBusServiceWatcher(this))
{
    m_clientWatcher->setConnection(m_connection);
    m_clientWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    wire::registerTypes();
    if (!m_connection.isConnected())
        throw AutomationError(AutomationError::Kind::Transport,
                              QStringLiteral("no D-Bus connection: %1").arg(m_connection.lastError().message()));
    if (!m_connection.registerVirtualObject(wire::rootPath, m_adaptor.get(), QDBusConnection::SubPath))
        throw AutomationError(AutomationError::Kind::Transport,
                              QStringLiteral("the automation object paths are taken on this connection"));
    connect(m_clientWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &Server::dropClient);
}

Server::~Server()
{
    for (const QString &name : std::as_const(m_busNames))
        m_connection.interface()->unregisterService(name);
    m_connection.unregisterObject(wire::rootPath, QDBusConnection::UnregisterTree);
}

bool Server::publish(const QString &progId)
{
    const QString name = busNameForProgId(progId);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_connection.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    if (!m_busNames.contains(name))
        m_busNames.append(name);
    return true;
}

std::shared_ptr<Object> Server::resolve(const QString &client, const QString &path) const
{
    if (path == wire::rootPath)
        return m_root;
    const auto it = m_exports.constFind(path);
    if (it == m_exports.constEnd() || it->client != client)
        throw AutomationError(AutomationError::Kind::UnknownObject,
                              QStringLiteral("no object %1 is held for this client").arg(path));
    return it->object;
}

QString Server::exportFor(const QString &client, const std::shared_ptr<Object> &object)
{
    if (object == m_root)
        return wire::rootPath;
    for (auto it = m_exports.begin(); it != m_exports.end(); ++it) {
        if (it->client == client && it->object == object) {
            ++it->references;
            return it.key();
        }
    }
    if (!m_clientWatcher->watchedServices().contains(client)) {
        m_clientWatcher->addWatchedService(client);
        // A client that left before the watch was in place would never be reported.
        if (!m_connection.interface()->isServiceRegistered(client).value())
            throw AutomationError(AutomationError::Kind::Transport,
                                  QStringLiteral("the client %1 has left the bus").arg(client));
    }
    const QString path = wire::exportPathPrefix + QString::number(m_nextExport++);
    m_exports.insert(path, Export{object, client, 1});
    return path;
}

void Server::release(const QString &client, const QString &path)
{
    const auto it = m_exports.find(path);
    if (it == m_exports.end() || it->client != client)
        throw AutomationError(AutomationError::Kind::UnknownObject,
                              QStringLiteral("no object %1 is held for this client").arg(path));
    if (--it->references == 0)
        m_exports.erase(it);
}

void Server::dropClient(const QString &client)
{
    m_clientWatcher->removeWatchedService(client);
    // Erased first, destroyed after: an object's destructor may call back into the server.
    std::vector<std::shared_ptr<Object>> dropped;
    for (auto it = m_exports.begin(); it != m_exports.end();) {
        if (it->client == client) {
            dropped.push_back(std::move(it->object));
            it = m_exports.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::reportError(const QString &member, const AutomationError &error) const
{
    if (m_errorObserver)
        m_errorObserver(member, error);
}

} // namespace platform::automation
