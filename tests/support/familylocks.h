#pragma once

#include <QProcess>
#include <QStringList>

#include <utility>

namespace testsupport {

// The program and arguments of another program of the xBase family that holds the write lock
// at byte 0x7FFFFFFE of each file (a table's append lock, an index's write lock) with classic
// byte-range locks, says "locked" and holds them until its input ends.
inline std::pair<QString, QStringList> familyLockHolder(const QStringList &files)
{
    return {QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QStringLiteral(R"(
import fcntl, os, sys
held = []
for path in sys.argv[1:]:
    fd = os.open(path, os.O_RDWR)
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0x7FFFFFFE, os.SEEK_SET)
    held.append(fd)
print("locked", flush=True)
sys.stdin.read()
)")} + files};
}

} // namespace testsupport
