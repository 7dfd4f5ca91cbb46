#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

namespace platform::automation {

// Orders the claims of one server's bus name between the copies the user starts and those
// the bus starts for a client's call. The bus starts a copy when a call comes while nobody
// holds the name, and hands that call to whoever claims the name first. A copy the user
// started a moment earlier and that is still starting must win: the user works in it, and a
// copy the bus started would leave the client with an empty program.
//
// A copy the user starts marks itself as starting from the first moment of its main() until
// its claim is made: a shared lock on its lock file, taken before a second descriptor of that
// file is opened; both stay open as long as this object (the program keeps it to its end).
// The lock file is "<bus name>.start" in the user's runtime folder ($XDG_RUNTIME_DIR); where
// there is no runtime folder, or that entry is no regular file of this user (a folder, a
// symbolic link of any kind, something another user placed), it is the same name in
// "brelvane-automation" of the user's data folder, where the bus finds the program's
// activation file too. Nothing found in place is followed, replaced or removed. A copy the bus
// started locks both files, so that it meets a copy of the user whichever of them that one
// uses. It waits before its claim
// - while a process of its own program file, of this user, started by the user, that uses one
//   of these files (judged from its environment) has not yet opened its file twice: it is on
//   its way to main(), loading its libraries;
// - then for the exclusive locks, which it keeps to the end of its claim: a copy of the user
//   that started before is still on its way to its claim; one that starts now waits for
//   this claim to be made.
// So a copy of the user that started before the bus's copy came to its claim claims before
// it, and the bus's copy finds the name taken; one that starts after queues for the name.
// Every wait is bounded, so a copy that hangs holds the other one up no longer than the limit.
//
// Where neither file can be used, no copy waits and the claims go on as before; the lock goes
// with the process, killed or not.
class ClaimOrder
{
public:
    enum class Starter { User, Bus };
    // Whether a process of the program with these arguments (after the program's name) is a
    // copy the user started that claims the name.
    using ClaimsByHand = std::function<bool(const QStringList &arguments)>;

    // For a copy the user started this marks it as starting, waiting at most `limit` while
    // a copy the bus started makes its claim.
    ClaimOrder(const QString &progId, Starter starter, ClaimsByHand claimsByHand, std::chrono::milliseconds limit);
    ~ClaimOrder();
    ClaimOrder(const ClaimOrder &) = delete;
    ClaimOrder &operator=(const ClaimOrder &) = delete;

    // Right before the claim of a copy the bus started: waits, at most `limit`, until no copy
    // of the user is starting, and keeps new ones from going on until claimed(). Answers
    // false when it gave up waiting (the claim is made all the same). Nothing for a copy the
    // user started.
    bool awaitTurn(std::chrono::milliseconds limit);
    // The claim is made (owned, queued or refused): the copies waiting go on.
    void claimed();

    // For the program's log, in German: the file this copy orders its start through and why,
    // when the runtime folder's file cannot serve; empty when it serves.
    QString note() const { return m_note; }

private:
    struct LockFile
    {
        int fd;
        QString path;   // as the descriptors of processes name it
    };

    bool copyOfTheUserOnItsWay() const;
    bool usesOneOfMine(const QString &lockFile) const;

    Starter m_starter;
    ClaimsByHand m_claimsByHand;
    QString m_name;                  // "<bus name>.start"
    std::vector<LockFile> m_files;   // a copy of the user: the one it uses; of the bus: both
    int m_mark = -1;                 // the second descriptor: this copy is past its lock
    QString m_note;
};

} // namespace platform::automation
