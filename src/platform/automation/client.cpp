/*
 * Carries out automation calls for a client, sending each one to the process that owned a ProgID's
 * bus name when the name was looked up. The two entry points at the end find that owner and, for
 * each thread, share one Channel per bus connection and owner among all RemoteObject references
 * into it. At the first call, a Channel chooses between a local socket that the server names
 * through PeerAddress and plain bus calls to the owner's unique name. A socket is used only when
 * its peer is this user and has the owner's pid. Values go out through peer:: over the socket or
 * wire:: over the bus, and object paths in answers come back as new RemoteObjects on the same
 * Channel. Destroying such a reference releases it on the server, and any answer that cannot be
 * decoded becomes a Transport error.
 */
#include "platform/automation/client.h"

#include "platform/automation/error.h"
#include "platform/automation/peer.h"
#include "platform/automation/progid.h"
#include "platform/automation/wire.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDataStream>
#include <QLocalSocket>

#include <limits>

namespace platform::automation {

namespace {

using Kind = AutomationError::Kind;

// libdbus takes the largest int as "no time-out".
constexpr int waitForever = std::numeric_limits<int>::max();

// The road to one serving process, shared by every reference into it: the direct connection
// when the server offers one (peer.h), else the bus, addressed to the process's unique name.
// The road is chosen at the first call, so looking an object up never waits for its server.
class Channel : public std::enable_shared_from_this<Channel>
{
public:
    // Nothing is contacted here; the road stays unchosen until the first call, so looking up an
    // object never waits on its server.
    Channel(QDBusConnection bus, QString owner) : m_bus(std::move(bus)), m_owner(std::move(owner)) {}

    Value call(peer::Operation operation, const QString &path, const QString &member, const Arguments &args)
    {
        // If chooseRoad throws ServerGone, m_roadChosen stays false, so a later call asks the
        // server again.
        if (!m_roadChosen)
            chooseRoad();
        return m_socket ? callDirectly(operation, path, member, args) : callOnBus(operation, path, member, args);
    }

    // Release is sent without waiting for an answer, because it runs from a destructor. Before the
    // first call no road is chosen, m_socket is null, and so the release goes on the bus.
    void release(const QString &path)
    {
        if (m_socket) {
            // On a socket that is no longer connected, nothing is sent and the bus is not tried
            // either.
            if (m_socket->state() == QLocalSocket::ConnectedState)
                send(peer::Operation::Release, path, {}, {});
            return;
        }
        if (!m_bus.isConnected())
            return;
        QDBusMessage release =
            QDBusMessage::createMethodCall(m_owner, path, wire::interfaceName, QStringLiteral("Release"));
        // Auto-start is turned off, so a release never makes the bus start a new server just to
        // hand it a reference it never issued.
        release.setAutoStartService(false);
        m_bus.send(release);
    }

    // The path of an object passed as an argument: only references into the same process travel.
    QString pathOf(const std::shared_ptr<Object> &object) const;

private:
    void chooseRoad();
    Value callDirectly(peer::Operation operation, const QString &path, const QString &member, const Arguments &args);
    Value callOnBus(peer::Operation operation, const QString &path, const QString &member, const Arguments &args);
    void send(peer::Operation operation, const QString &path, const QString &member, const Arguments &args);
    Value remoteValue(QDataStream &stream);

    QDBusConnection m_bus;
    QString m_owner;   // the unique name of the serving process
    bool m_roadChosen = false;
    std::unique_ptr<QLocalSocket> m_socket;
    QByteArray m_received;
};

// A reference to an object served by another process.
class RemoteObject : public Object
{
public:
    RemoteObject(std::shared_ptr<Channel> channel, QString path)
        : m_channel(std::move(channel)), m_path(std::move(path))
    {
    }

    ~RemoteObject() override
    {
        // The root object stands for the server itself and is never released; only the paths
        // received in answers are.
        if (m_path != wire::rootPath)
            m_channel->release(m_path);
    }

    Value invoke(const QString &member, const Arguments &args) override
    {
        return m_channel->call(peer::Operation::Invoke, m_path, member, args);
    }

    Value get(const QString &property) override
    {
        return m_channel->call(peer::Operation::GetProperty, m_path, property, {});
    }

    void set(const QString &property, const Value &value) override
    {
        m_channel->call(peer::Operation::SetProperty, m_path, property, {value});
    }

    const Channel *channel() const { return m_channel.get(); }
    const QString &path() const { return m_path; }

private:
    std::shared_ptr<Channel> m_channel;
    QString m_path;
};

QString Channel::pathOf(const std::shared_ptr<Object> &object) const
{
    // Comparing Channel pointers is enough: a Channel is keyed by connection and owner, so the
    // same pointer means the same process over the same connection.
    const auto *remote = dynamic_cast<const RemoteObject *>(object.get());
    if (!remote || remote->channel() != this)
        throw AutomationError(Kind::BadArgument, QStringLiteral("only an object of the same server can be passed"));
    return remote->path();
}

void Channel::chooseRoad()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(m_owner, wire::rootPath, wire::interfaceName,
                                                      QStringLiteral("PeerAddress"));
    // Without auto-start, an owner that has left gives a bus error (mapped to ServerGone) instead
    // of a freshly started process.
    ask.setAutoStartService(false);
    const QDBusMessage reply = m_bus.call(ask, QDBus::Block, waitForever);
    // Only ServerGone stops the call. Any other error, for example a server without PeerAddress,
    // falls through to the bus road.
    if (reply.type() == QDBusMessage::ErrorMessage
        && AutomationError::kindOfErrorName(reply.errorName()) == Kind::ServerGone)
        throw AutomationError(Kind::ServerGone, reply.errorMessage());
    // Set before the checks below, so every fallback to the bus is final for this Channel until a
    // connection is lost.
    m_roadChosen = true;
    // A server that offers no direct road (or answers something else) is called on the bus.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
        || reply.arguments().front().metaType() != QMetaType::fromType<QString>())
        return;
    const QString address = reply.arguments().front().toString();
    // The bus daemon's pid for the unique name; the socket's peer must match it.
    const QDBusReply<uint> ownerPid = m_bus.interface()->servicePid(m_owner);
    if (address.isEmpty() || !ownerPid.isValid())
        return;

    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(address);
    qint64 pid = 0;
    // The socket must be the serving process's own, running as this user.
    if (!socket->waitForConnected(5000) || !peer::peerIsSameUser(socket->socketDescriptor(), &pid)
        || pid != qint64(ownerPid.value())) {
        qWarning("automation: the direct connection to %s failed, calls go through the bus",
                 qPrintable(m_owner));
        return;
    }
    m_socket = std::move(socket);
}

void Channel::send(peer::Operation operation, const QString &path, const QString &member, const Arguments &args)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    // The stream version is pinned, so the encoding does not depend on the library's default; the
    // reader must use the same version.
    out.setVersion(QDataStream::Qt_6_0);
    // Frame body: one operation byte, path, member, argument count, then each value, with objects
    // written as their paths.
    out << quint8(operation) << path << member << quint32(args.size());
    for (const Value &arg : args)
        peer::writeValue(out, arg, [this](const std::shared_ptr<Object> &object) { return pathOf(object); });
    // Written past the socket class, which throws away what it received when a write fails: a
    // server that could not take this connection has sent why and closed it, and the answer
    // read next is that refusal.
    peer::writeFrame(int(m_socket->socketDescriptor()), body);
}

Value Channel::callDirectly(peer::Operation operation, const QString &path, const QString &member,
                            const Arguments &args)
{
    // After a reconnect, call() chooses the road again. It may connect anew or fall back to the
    // bus, which also reports ServerGone if the owner has left.
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        // The server let the connection go (it could not take one more, or it ended): the road
        // is chosen anew, and the bus tells whether the server still runs.
        m_socket.reset();
        m_received.clear();
        m_roadChosen = false;
        return call(operation, path, member, args);
    }
    send(operation, path, member, args);
    std::optional<QByteArray> body;
    try {
        // takeFrame removes one complete frame from the front of m_received; until one has
        // arrived, the loop blocks on the socket with no time-out.
        while (!(body = peer::takeFrame(m_received))) {
            // waitForReadyRead can fail while the socket stays connected; only a lost connection
            // ends the wait.
            if (!m_socket->waitForReadyRead(-1) && m_socket->state() != QLocalSocket::ConnectedState)
                throw AutomationError(Kind::ServerGone, QStringLiteral("the server has ended"));
            m_received += m_socket->readAll();
        }
    } catch (const AutomationError &error) {
        if (error.kind() == Kind::ServerGone)
            throw;
        // Any other error from takeFrame means the stream can no longer be trusted. Aborting the
        // socket makes the next call take the reconnect path above.
        m_socket->abort();
        throw AutomationError(Kind::Transport, error.message());
    }
    QDataStream in(*body);
    in.setVersion(QDataStream::Qt_6_0);
    quint8 status = 0;
    in >> status;
    // Status 1 carries a D-Bus-style error name and message, mapped back to a kind. Status 0
    // carries the value, and any other status counts as no answer.
    if (status == 1) {
        QString name;
        QString message;
        in >> name >> message;
        throw AutomationError(AutomationError::kindOfErrorName(name), message);
    }
    try {
        // This BadArgument is caught just below and rethrown as Transport, for example "the
        // server's answer is not an automation value: no answer".
        if (in.status() != QDataStream::Ok || status != 0)
            throw AutomationError(Kind::BadArgument, QStringLiteral("no answer"));
        return remoteValue(in);
    } catch (const AutomationError &error) {
        throw AutomationError(Kind::Transport,
                              QStringLiteral("the server's answer is not an automation value: %1").arg(error.message()));
    }
}

Value Channel::remoteValue(QDataStream &stream)
{
    return peer::readValue(stream, [this](const QString &path) {
        // shared_from_this works because every Channel is created by make_shared in rootObjectOf;
        // each returned object keeps the Channel alive.
        return std::make_shared<RemoteObject>(shared_from_this(), path);
    });
}

Value Channel::callOnBus(peer::Operation operation, const QString &path, const QString &member, const Arguments &args)
{
    // A bus string ends at its first NUL character: the server would get a different text.
    const auto refuseNul = [](const QString &text) {
        // Only the member name and top-level Text arguments are checked here.
        if (text.contains(QChar(u'\0')))
            throw AutomationError(Kind::BadArgument, QStringLiteral("Ein Text mit dem Zeichen NUL lässt sich nicht übergeben."));
    };
    refuseNul(member);
    QList<wire::WireValue> values;
    for (const Value &arg : args) {
        if (arg.type() == ValueType::Text)
            refuseNul(arg.text());
        values.append(wire::encode(arg, [this](const std::shared_ptr<Object> &object) {
            return QDBusObjectPath(pathOf(object));
        }));
    }

    QString method;
    // The member name is always the first bus argument. Invoke adds the list of values, and
    // SetProperty adds the single value that RemoteObject::set always passes as the only argument.
    QList<QVariant> callArgs{member};
    switch (operation) {
    case peer::Operation::Invoke: method = QStringLiteral("Invoke"); callArgs.append(wire::toArgument(values)); break;
    case peer::Operation::GetProperty: method = QStringLiteral("GetProperty"); break;
    case peer::Operation::SetProperty: method = QStringLiteral("SetProperty"); callArgs.append(wire::toArgument(values.front())); break;
    // Release never reaches here, because release() builds its own message.
    case peer::Operation::Release: return {};
    }
    QDBusMessage message = QDBusMessage::createMethodCall(m_owner, path, wire::interfaceName, method);
    // Without auto-start, a call to an owner that has left fails instead of reaching a successor
    // under the same name.
    message.setAutoStartService(false);
    message.setArguments(callArgs);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, waitForever);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw AutomationError(AutomationError::kindOfErrorName(reply.errorName()), reply.errorMessage());
    // Anything other than a reply or an error, such as an invalid message, is reported as
    // Transport.
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw AutomationError(Kind::Transport, QStringLiteral("no answer to %1").arg(method));
    // A SetProperty reply's contents are ignored.
    if (operation == peer::Operation::SetProperty)
        return {};
    const QList<QVariant> results = reply.arguments();
    try {
        if (results.size() != 1)
            throw AutomationError(Kind::BadArgument, QStringLiteral("no single value"));
        return wire::decode(wire::wireValueOf(results.front()), [this](const QDBusObjectPath &objectPath) {
            return std::make_shared<RemoteObject>(shared_from_this(), objectPath.path());
        });
    } catch (const AutomationError &error) {
        throw AutomationError(Kind::Transport,
                              QStringLiteral("the server's answer is not an automation value: %1").arg(error.message()));
    }
}

QDBusConnectionInterface &busOf(const QDBusConnection &connection)
{
    // The custom wire types are registered before any connection is used, so their encoding is
    // known to the bus library.
    wire::registerTypes();
    if (!connection.isConnected() || !connection.interface())
        throw AutomationError(Kind::Transport,
                              QStringLiteral("no D-Bus connection: %1").arg(connection.lastError().message()));
    return *connection.interface();
}

// One channel per serving process and bus connection, while any reference into it lives.
std::shared_ptr<Object> rootObjectOf(const QDBusConnection &connection, const QString &owner)
{
    // The cache is per thread and holds weak pointers, so a Channel lives only while a reference
    // into it does. While a reference lives, two lookups share one Channel and its socket. After
    // the last reference is gone, the next lookup gets a new Channel, which chooses its road anew.
    thread_local QHash<QString, std::weak_ptr<Channel>> channels;
    // The newline joins the connection name and the unique owner into one key.
    const QString key = connection.name() + u'\n' + owner;
    std::shared_ptr<Channel> channel = channels.value(key).lock();
    if (!channel) {
        channel = std::make_shared<Channel>(connection, owner);
        channels.insert(key, channel);
    }
    return std::make_shared<RemoteObject>(channel, wire::rootPath);
}

} // namespace

std::shared_ptr<Object> getActiveObject(const QString &progId, const QDBusConnection &connection)
{
    const QString name = busNameForProgId(progId);
    // An invalid reply means the name has no owner. The unique name taken from a valid reply pins
    // every later call to that process.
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
        // The bus activates the server from its service file and returns once the name is claimed;
        // the owner is then looked up again.
        const QDBusReply<void> started = bus.startService(name);
        if (!started.isValid())
            throw AutomationError(Kind::CannotStart, QStringLiteral("cannot start a server for %1: %2")
                                                         .arg(progId, started.error().message()));
        // Between the start and this lookup the new server may already have ended, which is
        // reported as CannotStart rather than NotRunning.
        owner = bus.serviceOwner(name);
        if (!owner.isValid())
            throw AutomationError(Kind::CannotStart,
                                  QStringLiteral("the server started for %1 has already ended").arg(progId));
    }
    return rootObjectOf(connection, owner.value());
}

} // namespace platform::automation
