// Feeds arbitrary bytes to the DBF, FPT and DBT readers (and the memo writer), and to the
// CDX reader.
//
// Input: byte 0 holds flags (bit 0: DBT memo through DBFNTX instead of FPT; bit 1: also
// change the table: rewrite memos, append, pack), bytes 1-2 the length of the table file
// (little-endian), then the table file, then the memo file.
// With bit 2 set, the bytes after byte 0 are instead an index file over the fixed record
// layout kIndexFields; every tag is walked both ways, sought, changed and written.
#include "xbase/cdx.h"
#include "xbase/errors.h"
#include "xbase/workarea.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path &folder()
{
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "xbase_fuzz_XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

void writeFile(const std::filesystem::path &path, const std::uint8_t *data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                   std::streamsize(size));
}

void readAll(xbase::WorkArea &area)
{
    for (area.goTop(); !area.eof(); area.skip())
        for (std::size_t f = 1; f <= area.fieldCount(); ++f)
            area.get(f);
    area.skip(-1);
}

void change(xbase::WorkArea &area)
{
    for (std::uint32_t r = 1; r <= area.recordCount() && r <= 4; ++r) {
        area.goTo(r);
        for (std::size_t f = 1; f <= area.fieldCount(); ++f)
            if (area.fields()[f - 1].type == 'M')
                area.put(f, std::string(r * 70, 'x'));
        area.deleteRecord();
    }
    area.appendBlank();
    area.pack();
    readAll(area);
}

const std::vector<xbase::Field> kIndexFields = {
    {"NAME", 'C', 10, 0, 1}, {"NR", 'N', 4, 0, 11}, {"DATUM", 'D', 8, 0, 15}, {"AKTIV", 'L', 1, 0, 23}};

void exerciseIndex(const std::uint8_t *data, std::size_t size)
{
    const auto path = folder() / "T.CDX";
    writeFile(path, data, size);
    xbase::CdxFile index = xbase::CdxFile::open(path, kIndexFields);
    const std::string record = " M\xFCller     12  20240131T";
    for (std::size_t t = 0; t < index.tagCount(); ++t) {
        xbase::CdxTag &tag = index.tagAt(t);
        xbase::TagCursor cursor(tag);
        for (bool ok = cursor.goTop(); ok; ok = cursor.next())
            cursor.key();
        for (bool ok = cursor.goBottom(); ok; ok = cursor.prev())
            cursor.recno();
        cursor.setTopScope(std::string("M"));
        cursor.seek("M\xDC", xbase::SeekMatch::Prefix, true);
        cursor.seek(tag.keyOf(record).value_or(""), xbase::SeekMatch::Exact);
    }
    index.insertRecord(record, 7);
    index.flush();
    xbase::CdxFile::open(path, kIndexFields);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size >= 1 && (data[0] & 4)) {
        try {
            exerciseIndex(data + 1, size - 1);
        } catch (const xbase::CorruptFile &) {
        } catch (const xbase::OperationalError &) {
        }
        return 0;
    }
    if (size < 3)
        return 0;
    const bool dbt = data[0] & 1;
    const bool modify = data[0] & 2;
    const std::size_t tableSize = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    const auto table = folder() / "T.DBF";
    writeFile(table, data + 3, tableSize);
    writeFile(folder() / (dbt ? "T.DBT" : "T.FPT"), data + 3 + tableSize, size - 3 - tableSize);
    std::filesystem::remove(folder() / (dbt ? "T.FPT" : "T.DBT"));

    const xbase::Driver driver = dbt ? xbase::Driver::Dbfntx : xbase::Driver::Dbfcdx;
    try {
        if (modify) {
            xbase::WorkArea area(table, {xbase::Sharing::Exclusive, xbase::Access::ReadWrite, driver});
            change(area);
        } else {
            xbase::WorkArea area(table, {xbase::Sharing::Shared, xbase::Access::ReadOnly, driver});
            readAll(area);
        }
    } catch (const xbase::CorruptFile &) {
    } catch (const xbase::OperationalError &) {
    }
    return 0;
}
