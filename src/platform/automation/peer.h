#pragma once

// The direct road between a client and a server of the same user, beside the bus. Internal to
// the automation library.
//
// A server listens on a local socket of its own (in $XDG_RUNTIME_DIR, else the temporary
// folder, reachable only by its user) and names it to clients through the bus: the call
// PeerAddress() -> s on its root object answers the socket's path, or "" when it has none.
// A client that learned the address connects once and sends all further calls of that server
// there: the calls skip the bus daemon and are read and answered on the threads that make and
// serve them. Each connection is one client: the objects handed out on it are reachable only
// through it and are dropped when it closes. Both ends check that the other runs as the same
// user; the client also checks that the socket belongs to the process that owns the bus name.
//
// Every message is a frame: a 32-bit length (big-endian) and that many bytes of QDataStream
// (Qt 6.0 format):
//   call:   quint8 operation, QString object path, QString member, quint32 n, n values
//   answer: quint8 0 and the result value, or quint8 1, QString error name, QString message
// Release gets no answer. A value is quint8 ValueType and its payload: QString (text, and
// the object path of an object), qint64, double, bool, QDate; nothing for empty.

#include "platform/automation/value.h"

#include <QByteArray>
#include <QDataStream>

#include <functional>
#include <optional>

namespace platform::automation::peer {

enum class Operation : quint8 { Invoke = 1, GetProperty = 2, SetProperty = 3, Release = 4 };

// A frame longer than this ends the connection (a client cannot make the server hold more).
constexpr quint32 maxFrameSize = 64u << 20;

QByteArray frame(const QByteArray &body);

// Takes the next whole frame's body off the front of the buffer; nothing while the frame is
// incomplete. Throws AutomationError (Transport) for a frame longer than maxFrameSize.
std::optional<QByteArray> takeFrame(QByteArray &buffer);

// Writes the frame of `body` whole to the connected socket, waiting while it is full; stops
// when the other end has closed (raising nothing: what that end sent before is still read).
void writeFrame(int socket, const QByteArray &body);

using ObjectToPath = std::function<QString(const std::shared_ptr<Object> &)>;
using PathToObject = std::function<std::shared_ptr<Object>(const QString &)>;

void writeValue(QDataStream &stream, const Value &value, const ObjectToPath &objectToPath);
// Throws AutomationError (BadArgument) for a malformed value; a text holding half of a
// character (a lone UTF-16 surrogate, which the bus cannot carry either) is one.
Value readValue(QDataStream &stream, const PathToObject &pathToObject);

// Throws AutomationError (BadArgument) when `text` (a member's name) holds half of a character.
void requireWholeCharacters(const QString &text);

// The user's folder for the sockets of automation: $XDG_RUNTIME_DIR when it is an absolute
// path, else the temporary folder ($TMPDIR, else /tmp).
QString runtimeFolder();

// The name of a server's socket: "brelvane-automation-<pid>-<16 hex digits>".
QString socketName(qint64 pid, quint64 random);

// Removes from the folder the sockets that servers of this user left behind when they ended
// without closing them (killed by a signal): those whose process is gone, and those older
// than the process that has their process id now (it was given to another process) on which
// nobody listens. Answers how many.
int removeStaleSockets(const QString &folder);

// Whether the process at the other end of a connected local socket runs as this process's
// user; its process id is stored in *pid when given.
bool peerIsSameUser(qintptr socketDescriptor, qint64 *pid = nullptr);

} // namespace platform::automation::peer
