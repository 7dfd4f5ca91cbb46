#pragma once

#include <QString>

#include <stdexcept>

namespace platform::automation {

// The "automation client" error kind: everything that can go wrong when an automation member
// is called, on either side. A server answers a failed call with the D-Bus error whose name
// belongs to the kind; a client turns that answer back into this exception.
class AutomationError : public std::runtime_error
{
public:
    enum class Kind {
        UnknownMember,      // no exposed member of that name and kind (also: read-only property)
        BadArgumentCount,   // more or fewer arguments than the member takes
        BadArgument,        // an argument of the wrong type or form
        MemberFailed,       // the member itself failed; the message is its description
        Busy,               // the server is not ready yet; the same call may succeed later
        UnknownObject,      // a reference that the server does not hold (released, or another client's)
        NotRunning,         // no server owns the ProgID's bus name
        CannotStart,        // the server could not be started on demand
        ServerGone,         // the server ended or left the bus
        Transport,          // no bus, or an answer that is not a valid automation answer
    };

    AutomationError(Kind kind, const QString &message);

    Kind kind() const noexcept { return m_kind; }
    QString message() const { return m_message; }

    // The D-Bus error name of a kind, and back (unknown names give Transport).
    static QString errorName(Kind kind);
    static Kind kindOfErrorName(const QString &name);
    static QString kindName(Kind kind);   // "UnknownMember", ...

private:
    Kind m_kind;
    QString m_message;
};

} // namespace platform::automation
