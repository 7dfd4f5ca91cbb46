#include "xbase/recordundo.h"

#include "xbase/errors.h"
#include "xbase/format.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <zlib.h>

namespace xbase {
namespace {

using namespace format;

constexpr int kOpenAttempts = 1000; // a millisecond apart: a removal takes far less
constexpr std::size_t kLongestRecord = 0xFFFF;

// How long the file is with images of `length` bytes.
std::size_t fileLength(std::size_t length) { return kUndoImage + kUndoNewImage + 2 * length; }

// The check sum of a whole file's bytes (format.h): of the record number and length, and of
// everything behind the check sum itself.
std::uint32_t checkSum(std::string_view file)
{
    uLong sum = ::crc32(0L, Z_NULL, 0);
    sum = ::crc32_z(sum, reinterpret_cast<const Bytef *>(file.data() + kUndoOffRecno), kUndoOffCheckSum - kUndoOffRecno);
    sum = ::crc32_z(sum, reinterpret_cast<const Bytef *>(file.data() + kUndoImage), file.size() - kUndoImage);
    return std::uint32_t(sum);
}

} // namespace

std::filesystem::path RecordUndo::pathOf(const std::filesystem::path &table) { return companionPath(table, ".UND"); }

RecordUndo::RecordUndo(const std::filesystem::path &table, std::size_t recordLength)
    : m_recordLength(recordLength)
{
    // Refused while the last handle of another program removes the file (its exclusive lock),
    // or once it has (the name no longer leads to the file opened): then it is opened anew.
    for (int attempt = 0;; ++attempt) {
        m_file = File::openOrCreate(pathOf(table));
        if (m_file.tryOpenLock(LockType::Read))
            break;
        if (attempt == kOpenAttempts)
            throw OperationalError(OperationalError::Kind::Locked, pathOf(table).string() + " stays locked");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::uint64_t needed = fileLength(recordLength);
    if (m_file.size() < needed) {
        // Grown with written zeros, so that later writes into it need no room on the disk;
        // under a lock, so that two programs opening at once never write zeros over an image
        // the first one keeps already.
        m_file.waitLock(kLockUndoGrowth, 1);
        const std::uint64_t size = m_file.size();
        if (size < needed) {
            const std::string zeros(needed - size, '\0');
            m_file.writeAt(size, zeros.data(), zeros.size());
        }
        m_file.unlock(kLockUndoGrowth, 1);
    }
    // Images and marks are then written and read without a system call.
    m_file.mapStart(needed);
}

RecordUndo::~RecordUndo()
{
    try {
        removeIfLast();
    } catch (...) { // a file left behind with its mark clear does no harm
    }
}

void RecordUndo::close()
{
    removeIfLast();
    m_file.close();
}

void RecordUndo::removeIfLast()
{
    if (!m_file.isOpen() || pending() || !m_file.tryOpenLock(LockType::Write))
        return;
    std::error_code error;
    std::filesystem::remove(m_file.path(), error);
}

bool RecordUndo::pending() const
{
    unsigned char mark[4];
    m_file.readAt(kUndoOffMark, mark, sizeof mark);
    return readLe32(mark) != 0;
}

bool RecordUndo::markedByOlderVersion() const
{
    unsigned char mark[4];
    m_file.readAt(kUndoOffMark, mark, sizeof mark);
    return readLe32(mark) == kUndoMarkedByOlderVersion;
}

void RecordUndo::keep(const Place &place, std::string_view before, std::string_view after)
{
    // Everything but the mark first, the mark after it: a kill can cut the first write only
    // where the mark is not set yet, and the check sum tells images a power loss tore.
    const std::size_t length = before.size();
    std::string file(fileLength(length), '\0');
    const auto at = [&](std::size_t offset) { return reinterpret_cast<unsigned char *>(file.data()) + offset; };
    writeLe32(at(kUndoOffRecno), place.recno);
    writeLe32(at(kUndoOffLength), std::uint32_t(length));
    std::copy(before.begin(), before.end(), at(kUndoImage));
    unsigned char *numbers = at(kUndoImage + length);
    writeLe32(numbers + kUndoOffHeaderLength, place.headerLength);
    writeLe32(numbers + kUndoOffRecordCount, place.recordCount);
    writeLe32(numbers + kUndoOffPageSize, std::uint32_t(File::pageSize()));
    std::copy(after.begin(), after.end(), numbers + kUndoNewImage);
    writeLe32(at(kUndoOffCheckSum), checkSum(file));
    m_file.writeAt(kUndoOffRecno, at(kUndoOffRecno), file.size() - kUndoOffRecno);
    std::atomic_thread_fence(std::memory_order_release); // the stores into the mapping in this order
    unsigned char mark[4];
    writeLe32(mark, kUndoMarked);
    m_file.writeAt(kUndoOffMark, mark, sizeof mark);
}

void RecordUndo::release()
{
    const unsigned char none[4] = {};
    m_file.writeAt(kUndoOffMark, none, sizeof none);
}

std::uint32_t RecordUndo::markedRecord() const
{
    unsigned char recno[4];
    m_file.readAt(kUndoOffRecno, recno, sizeof recno);
    return readLe32(recno);
}

std::optional<RecordUndo::Image> RecordUndo::kept() const
{
    unsigned char head[kUndoImage];
    if (m_file.readAt(0, head, sizeof head) != sizeof head)
        return std::nullopt;
    const std::uint32_t length = readLe32(head + kUndoOffLength);
    if (length > kLongestRecord)
        return std::nullopt;
    std::string file(fileLength(length), '\0');
    if (m_file.readAt(0, file.data(), file.size()) != file.size()
        || checkSum(file) != readLe32(head + kUndoOffCheckSum))
        return std::nullopt;
    const auto *numbers = reinterpret_cast<const unsigned char *>(file.data()) + kUndoImage + length;
    Image image;
    image.place = {readLe32(head + kUndoOffRecno), readLe32(numbers + kUndoOffHeaderLength),
                   readLe32(numbers + kUndoOffRecordCount)};
    image.pageSize = readLe32(numbers + kUndoOffPageSize);
    image.before = file.substr(kUndoImage, length);
    image.after = file.substr(kUndoImage + kUndoNewImage + length, length);
    return image;
}

bool RecordUndo::Image::leftByTheWrite(std::string_view onDisk) const
{
    if (onDisk.size() != before.size() || place.recno == 0)
        return false;
    const std::uint64_t offset = place.headerLength + std::uint64_t(place.recno - 1) * before.size();
    const std::string_view old(before), fresh(after);
    for (std::size_t from = 0; from < onDisk.size();) {
        // The piece up to the next page boundary of the file, or to the record's end.
        std::size_t to = onDisk.size();
        if (pageSize != 0)
            to = std::min<std::uint64_t>(to, (offset + from) / pageSize * pageSize + pageSize - offset);
        const std::string_view piece = onDisk.substr(from, to - from);
        if (piece != old.substr(from, to - from) && piece != fresh.substr(from, to - from))
            return false;
        from = to;
    }
    return true;
}

} // namespace xbase
