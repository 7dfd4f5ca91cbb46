#pragma once

#include "platform/automation/error.h"
#include "platform/automation/object.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace platform::automation {

namespace detail {
class BusAdaptor;
class PeerListener;
}

// Serves one root object on a D-Bus connection under the bus names of one or more ProgIDs
// (see busNameForProgId), and beside the bus on a private local socket that clients of this
// library use once they found the server (peer.h). Calls arrive as events of the thread that
// created the server and are handled one at a time, also inside a modal loop that a member
// runs.
//
// While the server is busy (its program is still starting) calls are held, not refused: each
// is answered, in the order they came, once the server is ready; only a call that has waited
// longer than the hold limit is answered with the Busy error.
//
// The server takes every object path of its connection: a call on a path it does not serve,
// inside its tree or outside, is answered in German with the path cut (shortenedQuote), never
// with the bus library's English answer quoting the whole path. Nothing else can register an
// object on that connection, so a program that has other objects on the bus (Qt's own desktop
// pieces, a global menu) gives the server a connection of its own.
//
// Objects that members return are exported for the client that asked: each gets an object
// path of its own, is kept alive while that client holds references to it, and is dropped
// when the client has released them all or has left (the bus, or its direct connection). A
// client can only reach the root object and the objects exported for it, and holds at most
// maxObjectsPerClient of them at a time.
class Server : public QObject
{
    Q_OBJECT
public:
    // An object that lives on its own (the application object) is passed as a shared pointer
    // with a deleter that does nothing. Throws AutomationError (Transport) when the connection
    // is not up or an object path is taken on it.
    explicit Server(std::shared_ptr<Object> root,
                    QDBusConnection connection = QDBusConnection::sessionBus(),
                    QObject *parent = nullptr);
    ~Server() override;

    // How a claim of a bus name ended: the name is this server's now; it is another
    // process's and this server waits for it (the bus hands it over when that process lets
    // it go or ends, and calls reach this server from then on); or it was refused (another
    // process owns it and no waiting was asked for, or the bus said no).
    enum class Claim { Owned, Queued, Refused };
    // Claims the ProgID's bus name, waiting for it behind its owner when `queue` is set.
    Claim publish(const QString &progId, bool queue = false);
    // Whether some name this server claimed is still another process's.
    bool waitsForName() const;

    // While busy (e.g. during start-up) calls are held; becoming ready answers them.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // How long a call waits for the server to become ready before it is answered with Busy.
    void setHoldLimit(std::chrono::milliseconds limit) { m_holdLimit = limit; }
    static constexpr std::chrono::milliseconds defaultHoldLimit{60000};

    // Objects currently exported, counted once for each client holding them (the root object
    // not counted).
    int exportedObjectCount() const { return int(m_exports.size()); }

    // A member that would hand a client more objects than this fails (MemberFailed); the
    // object it returned is dropped. Bounds what one client can make the server hold (each
    // open table takes file handles).
    static constexpr int maxObjectsPerClient = 256;

    // Told of every call answered with an error: the member (empty for a release), the error,
    // and who called (an opaque name, the same for all calls of one client while it stays).
    using ErrorObserver =
        std::function<void(const QString &member, const AutomationError &error, const QString &client)>;
    void setErrorObserver(ErrorObserver observer) { m_errorObserver = std::move(observer); }

    // The local socket clients connect to directly; empty when it could not be set up (then
    // clients use the bus alone).
    QString peerAddress() const;

private:
    friend class detail::BusAdaptor;
    friend class detail::PeerListener;

    struct Export
    {
        std::shared_ptr<Object> object;
        QString client;   // unique bus name of the client it was handed to
        int references = 0;
    };

    enum class Call { Invoke, GetProperty, SetProperty };

    // One call of a client on the object at path, whichever road it came by: Busy while busy,
    // else the member's result. The transport decodes the arguments (object values through
    // resolve) when asked, after the busy check.
    Value perform(const QString &client, const QString &path, Call call, const QString &member,
                  const std::function<Arguments()> &arguments);
    // Runs the part of a call that can fail; an error is reported and given back for the
    // transport's error answer.
    std::optional<AutomationError> guarded(const QString &client, const QString &member,
                                           const std::function<void()> &work) const;

    // Whether a call arriving now waits: the server is busy, or calls held before it are still
    // to be answered (a later call never overtakes them).
    bool mustHold() const { return m_busy || !m_held.empty(); }
    // Keeps the answer of a call until the server is ready or the hold limit has passed; the
    // answer then runs the call as usual (still busy: Busy).
    void hold(std::function<void()> answer);
    void answerHeld();
    void expireHeld(quint64 upTo);

    std::shared_ptr<Object> resolve(const QString &client, const QString &path) const;
    QString exportFor(const QString &client, const std::shared_ptr<Object> &object);
    void release(const QString &client, const QString &path);
    void dropClient(const QString &client);

    std::shared_ptr<Object> m_root;
    QDBusConnection m_connection;
    std::unique_ptr<detail::BusAdaptor> m_adaptor;
    detail::PeerListener *m_peers;
    QDBusServiceWatcher *m_clientWatcher;
    QStringList m_busNames;   // claimed: owned or waited for
    QHash<QString, Export> m_exports;   // by object path
    quint64 m_nextExport = 1;
    bool m_busy = false;
    std::chrono::milliseconds m_holdLimit = defaultHoldLimit;
    struct HeldCall
    {
        quint64 number;
        std::function<void()> answer;
    };
    std::deque<HeldCall> m_held;   // in the order the calls came
    quint64 m_nextHeld = 1;
    ErrorObserver m_errorObserver;
};

} // namespace platform::automation
