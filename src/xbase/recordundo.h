#pragma once

#include "xbase/file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace xbase {

// The old image of one record, kept in a small file of this layer beside the table
// (format.h) while a write of that record is in flight that a kill or a power loss can cut:
// the system copies a write into its cache a page at a time and ends it between pages when
// the program is being killed, so a record across a page boundary can be left with its
// first part new and the rest old. The image and its mark are written before the record, the
// mark is cleared after it; a mark found by someone who alone may write records now (an
// exclusive open, or the table's append lock, under which every change of ours is written
// and cleared) was left by a writer that died, and the image puts the record back as it was.
// Other engines never open the file.
class RecordUndo
{
public:
    // Opens the undo file of `table`, creating it when missing, with room for an image of
    // `recordLength` bytes. Throws OperationalError. Every handle holds a shared open lock on
    // it; the last one to let go removes it (close(), or the destructor) unless it holds an
    // image, so the file is there only while the table is open for writing or after a writer
    // died in its write.
    RecordUndo(const std::filesystem::path &table, std::size_t recordLength);
    ~RecordUndo();
    RecordUndo(const RecordUndo &) = delete;
    RecordUndo &operator=(const RecordUndo &) = delete;

    static std::filesystem::path pathOf(const std::filesystem::path &table);

    // Whether the mark is set: an image is kept. Costs no system call.
    bool pending() const;
    // Keeps `image` as record `recno`'s, then sets the mark.
    void keep(std::uint32_t recno, std::string_view image);
    void release();

    struct Image
    {
        std::uint32_t recno = 0;
        std::string bytes;
    };
    // The image the mark stands for, or nothing when it is not whole (a power loss can keep
    // the mark and lose the image written before it): its check sum disagrees. The record
    // number is the mark's in either case.
    std::uint32_t markedRecord() const;
    std::optional<Image> kept() const;

    void close();

private:
    void removeIfLast();

    File m_file;
    std::size_t m_recordLength;
};

} // namespace xbase
