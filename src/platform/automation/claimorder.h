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
// its claim is made: shared locks on its lock files, taken before a second descriptor of each
// is opened; all stay open as long as this object (the program keeps it to its end). Every
// copy uses "<bus name>.start" in the user's runtime folder ($XDG_RUNTIME_DIR) when that is a
// regular file of this user or can be made there, and the same name in "brelvane-automation"
// of the user's data folder, where the bus finds the program's activation file too: copies
// with another runtime folder, or none, or one where the file cannot be used (a folder, a
// symbolic link of any kind, something another user placed), meet there; that folder serves
// only when it is this user's and no one else may write to it. Nothing found in place is
// followed, replaced or removed. A copy the bus started waits before its claim
// - while a process of its own program file, of this user, started by the user, that uses one
//   of its files (judged from its environment) has not yet opened one of them twice: it is on
//   its way to main(), loading its libraries;
// - then for the exclusive locks, which it keeps to the end of its claim: a copy of the user
//   that started before is still on its way to its claim; one that starts now waits for
//   this claim to be made.
// So a copy of the user that started before the bus's copy came to its claim claims before
// it, and the bus's copy finds the name taken; one that starts after queues for the name.
// Every wait is bounded, so a copy that hangs holds the other one up no longer than the limit.
//
// Where neither file can be used, no copy waits and the claims go on as before; the locks go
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
    // when the runtime folder's file or the data folder's cannot serve; empty when both serve.
    QString note() const { return m_note; }

private:
    struct LockFile
    {
        int fd;
        QString path;   // as the descriptors of processes name it
    };

    bool copyOfTheUserOnItsWay() const;
    bool usesOneOfMine(const QStringList &lockFiles) const;

    Starter m_starter;
    ClaimsByHand m_claimsByHand;
    QString m_name;                  // "<bus name>.start"
    std::vector<LockFile> m_files;   // the runtime folder's (when it serves), then the data folder's
    std::vector<int> m_marks;        // the second descriptors: this copy is past its locks
    QString m_note;
};

} // namespace platform::automation
