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

// Another program of the family between an append and its commit: it adds a blank record to
// `table` under the append lock (record count and end of file), lets go of that, and holds the
// write lock of `index`, where the new record's key is not yet, until its input ends; it says
// "locked" once it holds it.
inline std::pair<QString, QStringList> familyAppendInFlight(const QString &table, const QString &index)
{
    return {QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QStringLiteral(R"(
import fcntl, os, struct, sys
table = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(table, fcntl.LOCK_EX, 1, 0x7FFFFFFE, os.SEEK_SET)
count, = struct.unpack('<I', os.pread(table, 4, 4))
header, length = struct.unpack('<HH', os.pread(table, 4, 8))
os.pwrite(table, b' ' * length + b'\x1a', header + count * length)
os.pwrite(table, struct.pack('<I', count + 1), 4)
fcntl.lockf(table, fcntl.LOCK_UN, 1, 0x7FFFFFFE, os.SEEK_SET)
index = os.open(sys.argv[2], os.O_RDWR)
fcntl.lockf(index, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0x7FFFFFFE, os.SEEK_SET)
print("locked", flush=True)
sys.stdin.read()
)"), table, index}};
}

} // namespace testsupport
