#pragma once

// The listening end of the direct road (peer.h). Internal to the automation library.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace platform::automation::peer {

// A local socket that servers listen on, reachable only by this user, which never closes for
// want of a file descriptor. It keeps one descriptor in reserve: a caller waiting in the queue
// while the process has none left is taken with the reserve, sent `refusal` (a whole frame)
// and let go at once, so the queue never fills with callers nobody takes and every one of them
// hears why. As soon as descriptors are free again, callers are taken as before; where not even
// the reserve can be had, the socket pauses a moment and tries again. The socket file goes with
// the listener.
class Listener : public QObject
{
public:
    // `accepted` takes each connected socket's descriptor (non-blocking, closed on exec) and
    // owns it from then on.
    Listener(QByteArray refusal, std::function<void(int descriptor)> accepted, QObject *parent = nullptr);
    ~Listener() override;
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    // Listens on `path` with a queue of `backlog` callers. The socket is made in a folder only
    // this user can enter and moved into place, so no other user can connect at any moment.
    // False, with errorString() saying why, when it cannot be made.
    bool listen(const QString &path, int backlog);
    QString errorString() const { return m_error; }
    // The socket's path while it listens, else empty.
    QString address() const { return m_socket >= 0 ? m_path : QString(); }

    // How long the socket rests when not even the reserve descriptor can be had.
    static constexpr int pauseMs = 50;

private:
    enum class Refusal { Refused, NobodyWaits, NoReserve };

    void acceptWaiting();
    Refusal refuseOne();
    bool reserve();
    void pause();

    QByteArray m_refusal;
    std::function<void(int)> m_accepted;
    QString m_path;
    QString m_error;
    int m_socket = -1;
    int m_reserve = -1;
    bool m_refusing = false;   // callers are being refused; warned once until one is taken again
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform::automation::peer
