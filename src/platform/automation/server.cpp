#include "platform/automation/server.h"

#include "platform/automation/listener.h"
#include "platform/automation/peer.h"
#include "platform/automation/progid.h"
#include "platform/automation/wire.h"
#include "platform/pathresolver.h"
#include "platform/shorttext.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

#include <unistd.h>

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
    void respond(const QDBusMessage &message, const QDBusConnection &connection);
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
    "    <method name=\"PeerAddress\">\n"
    "      <arg name=\"address\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n");

// A bus client's unique name (":1.42"), as opposed to a direct connection's client name.
bool isBusName(const QString &client)
{
    return client.startsWith(u':');
}

// A call of the automation interface; one that names no interface is taken for one.
bool isAutomationCall(const QDBusMessage &message)
{
    return message.interface().isEmpty() || message.interface() == wire::interfaceName;
}

bool isIntrospection(const QDBusMessage &message)
{
    return message.member() == QLatin1String("Introspect")
           && (message.interface().isEmpty() || message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable"));
}

void requireSignature(const QDBusMessage &message, const char *signature)
{
    if (message.signature() != QLatin1String(signature))
        throw AutomationError(Kind::BadArgument,
                              QStringLiteral("%1 erwartet Argumente der D-Bus-Signatur „%2“, nicht „%3“.")
                                  .arg(message.member(), QLatin1String(signature), message.signature()));
}

} // namespace

QString BusAdaptor::introspect(const QString &path) const
{
    if (path == QLatin1String("/"))
        return QStringLiteral("  <node name=\"%1\"/>\n").arg(wire::rootPath.mid(1));
    if (path == wire::rootPath || m_server.m_exports.contains(path))
        return introspection;
    return {};
}

bool BusAdaptor::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // The description of a path this server serves is written by Qt from introspect(); every
    // other call, on any path of the connection, is answered here.
    if (isIntrospection(message) && !introspect(message.path()).isEmpty())
        return false;
    // A release and the question for the direct road need nothing of the served objects.
    const bool reachesObjects = isAutomationCall(message) && message.member() != QLatin1String("Release")
                                && message.member() != QLatin1String("PeerAddress");
    if (reachesObjects && m_server.mustHold()) {
        m_server.hold([this, message, connection] { respond(message, connection); });
        return true;
    }
    respond(message, connection);
    return true;
}

void BusAdaptor::respond(const QDBusMessage &message, const QDBusConnection &connection)
{
    QString member;
    if (!message.arguments().isEmpty() && message.arguments().front().metaType() == QMetaType::fromType<QString>())
        member = message.arguments().front().toString();
    QList<QVariant> reply;
    const std::optional<AutomationError> error =
        m_server.guarded(message.service(), member, [&] { reply = answer(message); });
    if (error)
        connection.send(message.createErrorReply(AutomationError::errorName(error->kind()), error->message()));
    else
        connection.send(message.createReply(reply));
}

QList<QVariant> BusAdaptor::answer(const QDBusMessage &message)
{
    const QString client = message.service();
    const QString call = message.member();
    const QList<QVariant> args = message.arguments();
    const auto toPath = [this, &client](const std::shared_ptr<Object> &object) {
        return QDBusObjectPath(m_server.exportFor(client, object));
    };

    if (!isAutomationCall(message)) {
        // A path this server does not serve is told as such, whatever is called there.
        m_server.resolve(client, message.path());
        throw AutomationError(Kind::UnknownMember,
                              QStringLiteral("Die Automationsschnittstelle kennt keinen Aufruf %1.")
                                  .arg(shortenedQuote(message.interface() + QLatin1Char('.') + call)));
    }
    if (call == QLatin1String("Release")) {
        requireSignature(message, "");
        m_server.release(client, message.path());
        return {};
    }
    if (call == QLatin1String("PeerAddress") && message.path() == wire::rootPath) {
        requireSignature(message, "");
        return {m_server.peerAddress()};
    }
    if (call == QLatin1String("Invoke")) {
        requireSignature(message, "sa(sv)");
        const Value result =
            m_server.perform(client, message.path(), Server::Call::Invoke, args.at(0).toString(), [&] {
                Arguments values;
                for (const wire::WireValue &value : wire::wireValuesOf(args.at(1)))
                    values.append(wire::decode(value, [this, &client](const QDBusObjectPath &path) {
                        return m_server.resolve(client, path.path());
                    }));
                return values;
            });
        return {wire::toArgument(wire::encode(result, toPath))};
    }
    if (call == QLatin1String("GetProperty")) {
        requireSignature(message, "s");
        const Value result = m_server.perform(client, message.path(), Server::Call::GetProperty,
                                              args.at(0).toString(), [] { return Arguments(); });
        return {wire::toArgument(wire::encode(result, toPath))};
    }
    if (call == QLatin1String("SetProperty")) {
        requireSignature(message, "s(sv)");
        m_server.perform(client, message.path(), Server::Call::SetProperty, args.at(0).toString(),
                         [&] { return Arguments{decodeValue(client, args.at(1))}; });
        return {};
    }
    m_server.resolve(client, message.path());
    throw AutomationError(Kind::UnknownMember, QStringLiteral("Die Automationsschnittstelle kennt keinen Aufruf %1.").arg(call));
}

Value BusAdaptor::decodeValue(const QString &client, const QVariant &argument) const
{
    return wire::decode(wire::wireValueOf(argument), [this, &client](const QDBusObjectPath &path) {
        return m_server.resolve(client, path.path());
    });
}

// The direct road (peer.h): a local socket only this user can reach; each connection is one
// client. Requests are read and answered on the server's thread, from its event loop: never
// inside the socket's own signal, as a call may run a box whose loop sees the client leave and
// its socket go.
class PeerListener : public QObject
{
public:
    // Enough for hundreds of callers that connect at the same moment.
    static constexpr int listenQueueLength = 1024;

    explicit PeerListener(Server &server)
        : QObject(&server), m_server(server),
          m_listener(refusal(), [this](int descriptor) { accept(descriptor); })
    {
        const QString folder = peer::runtimeFolder();
        // A server killed by a signal could not remove its socket; the next one does.
        peer::removeStaleSockets(folder);
        const QString name = peer::socketName(QCoreApplication::applicationPid(), QRandomGenerator::system()->generate64());
        // Callers that connect while the server is busy wait in the socket's queue; one that
        // finds it full is refused at once. The kernel cuts the length to net.core.somaxconn
        // (4096 by default).
        if (!m_listener.listen(QDir(folder).filePath(name), listenQueueLength))
            qWarning("automation serves the bus only: no local socket in %s: %s", qPrintable(folder),
                     qPrintable(m_listener.errorString()));
    }

    ~PeerListener() override
    {
        // The sockets go with the listener; their ends are nobody's business any more.
        for (QLocalSocket *socket : m_connections.keys())
            socket->disconnect(this);
    }

    QString address() const { return m_listener.address(); }

private:
    struct Connection
    {
        QString client;
        QByteArray buffer;
        bool answering = false;   // its frames are being answered, or will be from the event loop
        bool held = false;        // its calls wait for the server (Server::hold)
    };

    // What a caller hears that the server cannot take for want of file descriptors: the answer
    // to its first call.
    static QByteArray refusal()
    {
        QByteArray body;
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint8(1) << AutomationError::errorName(Kind::Busy)
            << QStringLiteral("Das Programm kann gerade keinen weiteren Aufrufer annehmen: %1")
                   .arg(platform::tooManyOpenFilesText());
        return peer::frame(body);
    }

    void accept(int descriptor)
    {
        if (!peer::peerIsSameUser(descriptor)) {
            ::close(descriptor);
            return;
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            return;
        }
        m_connections.insert(socket, Connection{QStringLiteral("peer/%1").arg(m_nextClient++), {}, false});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { leave(socket); });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }

    void read(QLocalSocket *socket)
    {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end() || it->answering || it->held)
            return;   // the frames wait until the call being answered is done
        const QPointer<QLocalSocket> alive(socket);
        if (m_server.mustHold()) {
            // The frames stay in the socket until the server answers them.
            it->held = true;
            m_server.hold([this, alive] {
                if (!connected(alive))
                    return;
                m_connections[alive].held = false;
                answerWaiting(alive);
            });
            return;
        }
        it->answering = true;
        QMetaObject::invokeMethod(this, [this, alive] {
            if (connected(alive))
                answerWaiting(alive);
        }, Qt::QueuedConnection);
    }

    bool connected(const QPointer<QLocalSocket> &socket) const { return socket && m_connections.contains(socket); }

    // Answers every complete frame the connection has, in order. A client that leaves meanwhile
    // gets no answer.
    void answerWaiting(const QPointer<QLocalSocket> &socket)
    {
        m_connections[socket].answering = true;
        const QString client = m_connections[socket].client;
        try {
            while (connected(socket)) {
                Connection &connection = m_connections[socket];
                connection.buffer += socket->readAll();
                const std::optional<QByteArray> body = peer::takeFrame(connection.buffer);
                if (!body)
                    break;
                const QByteArray reply = answer(client, *body);
                if (connected(socket) && !reply.isEmpty()) {
                    socket->write(peer::frame(reply));
                    socket->flush();
                }
            }
        } catch (const AutomationError &error) {
            // Not this protocol, or more than it takes: the client is dropped.
            qWarning("automation: %s; the connection is closed", qPrintable(error.message()));
            if (socket)
                socket->abort();
        }
        if (connected(socket))
            m_connections[socket].answering = false;
    }

    bool hasClient(const QString &client) const
    {
        return std::any_of(m_connections.cbegin(), m_connections.cend(),
                           [&client](const Connection &connection) { return connection.client == client; });
    }

    // The answer to one call, empty for a release (which gets none). Throws AutomationError
    // (Transport) only for a message that is not a call at all.
    QByteArray answer(const QString &client, const QByteArray &body)
    {
        QDataStream in(body);
        in.setVersion(QDataStream::Qt_6_0);
        quint8 operation = 0;
        QString path;
        QString member;
        quint32 count = 0;
        in >> operation >> path >> member >> count;
        if (in.status() != QDataStream::Ok)
            throw AutomationError(AutomationError::Kind::Transport, QStringLiteral("a malformed call"));

        QByteArray reply;
        const auto toPath = [this, &client](const std::shared_ptr<Object> &object) {
            // A client that left during the call would hold the object for ever.
            if (!hasClient(client))
                throw AutomationError(Kind::Transport, QStringLiteral("Der Aufrufer %1 hat die Verbindung beendet.").arg(client));
            return m_server.exportFor(client, object);
        };
        const auto arguments = [&] {
            Arguments values;
            for (quint32 i = 0; i < count; ++i)
                values.append(peer::readValue(
                    in, [this, &client](const QString &objectPath) { return m_server.resolve(client, objectPath); }));
            return values;
        };
        const auto op = static_cast<peer::Operation>(operation);
        if (op == peer::Operation::Release) {
            m_server.guarded(client, {}, [&] { m_server.release(client, path); });
            return {};
        }
        const std::optional<AutomationError> error = m_server.guarded(client, member, [&] {
            peer::requireWholeCharacters(member);
            Value result;
            switch (op) {
            case peer::Operation::Invoke:
                result = m_server.perform(client, path, Server::Call::Invoke, member, arguments);
                break;
            case peer::Operation::GetProperty:
                result = m_server.perform(client, path, Server::Call::GetProperty, member, arguments);
                break;
            case peer::Operation::SetProperty:
                if (count != 1)
                    throw AutomationError(Kind::BadArgument, QStringLiteral("Eine Eigenschaft nimmt genau einen Wert."));
                m_server.perform(client, path, Server::Call::SetProperty, member, arguments);
                break;
            default:
                throw AutomationError(Kind::UnknownMember, QStringLiteral("Das Automationsprotokoll kennt diesen Aufruf nicht."));
            }
            QDataStream answer(&reply, QIODevice::WriteOnly);
            answer.setVersion(QDataStream::Qt_6_0);
            answer << quint8(0);
            peer::writeValue(answer, result, toPath);
        });
        if (error) {
            reply.clear();
            QDataStream failure(&reply, QIODevice::WriteOnly);
            failure.setVersion(QDataStream::Qt_6_0);
            failure << quint8(1) << AutomationError::errorName(error->kind()) << error->message();
        }
        return reply;
    }

    void leave(QLocalSocket *socket)
    {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        const QString client = it->client;
        m_connections.erase(it);
        socket->deleteLater();
        m_server.dropClient(client);
    }

    Server &m_server;
    peer::Listener m_listener;
    QHash<QLocalSocket *, Connection> m_connections;
    quint64 m_nextClient = 1;
};

} // namespace detail

Server::Server(std::shared_ptr<Object> root, QDBusConnection connection, QObject *parent)
    : QObject(parent), m_root(std::move(root)), m_connection(std::move(connection)),
      m_adaptor(std::make_unique<detail::BusAdaptor>(*this)),
      m_peers(new detail::PeerListener(*this)),
      m_clientWatcher(new QDBusServiceWatcher(this))
{
    m_clientWatcher->setConnection(m_connection);
    m_clientWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    wire::registerTypes();
    if (!m_connection.isConnected())
        throw AutomationError(AutomationError::Kind::Transport,
                              QStringLiteral("no D-Bus connection: %1").arg(m_connection.lastError().message()));
    // Every path of the connection, so that a call on a path outside the served ones gets the
    // German answer too, not the bus library's English one quoting the whole path.
    if (!m_connection.registerVirtualObject(QStringLiteral("/"), m_adaptor.get(), QDBusConnection::SubPath))
        throw AutomationError(AutomationError::Kind::Transport,
                              QStringLiteral("object paths are taken on this connection"));
    connect(m_clientWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &Server::dropClient);
}

Server::~Server()
{
    delete m_peers;   // before the exports its clients hold
    for (const QString &name : std::as_const(m_busNames))
        m_connection.interface()->unregisterService(name);
    m_connection.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
}

Server::Claim Server::publish(const QString &progId, bool queue)
{
    const QString name = busNameForProgId(progId);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_connection.interface()->registerService(
        name, queue ? QDBusConnectionInterface::QueueService : QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() == QDBusConnectionInterface::ServiceNotRegistered)
        return Claim::Refused;
    // Released when the server goes, also from the queue.
    if (!m_busNames.contains(name))
        m_busNames.append(name);
    return reply.value() == QDBusConnectionInterface::ServiceQueued ? Claim::Queued : Claim::Owned;
}

bool Server::waitsForName() const
{
    // Asked of the bus: a name handed over a moment ago counts before its signal has come.
    return std::any_of(m_busNames.cbegin(), m_busNames.cend(), [this](const QString &name) {
        return m_connection.interface()->serviceOwner(name).value() != m_connection.baseService();
    });
}

QString Server::peerAddress() const
{
    return m_peers->address();
}

void Server::setBusy(bool busy)
{
    m_busy = busy;
    if (!busy && !m_held.empty())
        QTimer::singleShot(0, this, &Server::answerHeld);
}

void Server::hold(std::function<void()> answer)
{
    const quint64 number = m_nextHeld++;
    m_held.push_back(HeldCall{number, std::move(answer)});
    QTimer::singleShot(m_holdLimit, this, [this, number] { expireHeld(number); });
}

void Server::answerHeld()
{
    // An answer may run a modal loop in which further calls come; they queue up behind.
    while (!m_busy && !m_held.empty()) {
        const std::function<void()> answer = std::move(m_held.front().answer);
        m_held.pop_front();
        answer();
    }
}

void Server::expireHeld(quint64 upTo)
{
    // Calls are held in the order they came with the same limit: the expired ones lead.
    while (m_busy && !m_held.empty() && m_held.front().number <= upTo) {
        const std::function<void()> answer = std::move(m_held.front().answer);
        m_held.pop_front();
        answer();
    }
}

Value Server::perform(const QString &client, const QString &path, Call call, const QString &member,
                      const std::function<Arguments()> &arguments)
{
    if (m_busy)
        throw AutomationError(AutomationError::Kind::Busy, QStringLiteral("Das Programm startet noch und nimmt noch keine Aufrufe an."));
    // Kept alive for the whole call even if a nested event loop releases it meanwhile.
    const std::shared_ptr<Object> target = resolve(client, path);
    switch (call) {
    case Call::Invoke: return target->invoke(member, arguments());
    case Call::GetProperty: return target->get(member);
    case Call::SetProperty: target->set(member, arguments().front()); return {};
    }
    return {};
}

std::optional<AutomationError> Server::guarded(const QString &client, const QString &member,
                                               const std::function<void()> &work) const
{
    std::optional<AutomationError> failure;
    try {
        work();
        return std::nullopt;
    } catch (const AutomationError &error) {
        failure = error;
    } catch (const std::exception &error) {
        failure = AutomationError(AutomationError::Kind::MemberFailed, QString::fromUtf8(error.what()));
    } catch (...) {
        failure = AutomationError(AutomationError::Kind::MemberFailed, QStringLiteral("unknown failure"));
    }
    if (m_errorObserver)
        m_errorObserver(member, *failure, client);
    return failure;
}

std::shared_ptr<Object> Server::resolve(const QString &client, const QString &path) const
{
    if (path == wire::rootPath)
        return m_root;
    const auto it = m_exports.constFind(path);
    if (it == m_exports.constEnd() || it->client != client)
        throw AutomationError(AutomationError::Kind::UnknownObject,
                              QStringLiteral("Das Objekt %1 gehört nicht zu diesem Aufrufer.").arg(shortenedQuote(path)));
    return it->object;
}

QString Server::exportFor(const QString &client, const std::shared_ptr<Object> &object)
{
    if (object == m_root)
        return wire::rootPath;
    int held = 0;
    for (auto it = m_exports.begin(); it != m_exports.end(); ++it) {
        if (it->client != client)
            continue;
        if (it->object == object) {
            ++it->references;
            return it.key();
        }
        ++held;
    }
    if (held >= maxObjectsPerClient)
        throw AutomationError(AutomationError::Kind::MemberFailed,
                              QStringLiteral("Dieser Aufrufer hält schon %1 Objekte; er muss zuerst welche freigeben.")
                                  .arg(maxObjectsPerClient));
    // Clients on the bus are watched there; a direct connection reports its own end.
    if (detail::isBusName(client) && !m_clientWatcher->watchedServices().contains(client)) {
        m_clientWatcher->addWatchedService(client);
        // A client that left before the watch was in place would never be reported.
        if (!m_connection.interface()->isServiceRegistered(client).value())
            throw AutomationError(AutomationError::Kind::Transport,
                                  QStringLiteral("Der Aufrufer %1 hat den Bus verlassen.").arg(client));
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
                              QStringLiteral("Das Objekt %1 gehört nicht zu diesem Aufrufer.").arg(shortenedQuote(path)));
    if (--it->references == 0)
        m_exports.erase(it);
}

void Server::dropClient(const QString &client)
{
    if (detail::isBusName(client))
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

} // namespace platform::automation
