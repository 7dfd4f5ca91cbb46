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

std::uint32_t checkSum(std::uint32_t recno, std::string_view image)
{
    unsigned char head[8];
    writeLe32(head, recno);
    writeLe32(head + 4, std::uint32_t(image.size()));
    uLong sum = ::crc32(0L, Z_NULL, 0);
    sum = ::crc32(sum, head, sizeof head);
    sum = ::crc32_z(sum, reinterpret_cast<const Bytef *>(image.data()), image.size());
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
    const std::uint64_t needed = kUndoImage + recordLength;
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

void RecordUndo::keep(std::uint32_t recno, std::string_view image)
{
    // Everything but the mark first, the mark after it: a kill can cut the first write only
    // where the mark is not set yet, and the check sum tells an image a power loss tore.
    std::string entry(kUndoImage - kUndoOffRecno + image.size(), '\0');
    const auto at = [&](std::size_t offset) {
        return reinterpret_cast<unsigned char *>(entry.data()) + (offset - kUndoOffRecno);
    };
    writeLe32(at(kUndoOffRecno), recno);
    writeLe32(at(kUndoOffLength), std::uint32_t(image.size()));
    writeLe32(at(kUndoOffCheckSum), checkSum(recno, image));
    std::copy(image.begin(), image.end(), at(kUndoImage));
    m_file.writeAt(kUndoOffRecno, entry.data(), entry.size());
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
    m_file.readAt(0, head, sizeof head);
    const std::uint32_t length = readLe32(head + kUndoOffLength);
    if (length != m_recordLength)
        return std::nullopt;
    Image image{readLe32(head + kUndoOffRecno), std::string(length, '\0')};
    if (m_file.readAt(kUndoImage, image.bytes.data(), length) != length
        || checkSum(image.recno, image.bytes) != readLe32(head + kUndoOffCheckSum))
        return std::nullopt;
    return image;
}

} // namespace xbase
