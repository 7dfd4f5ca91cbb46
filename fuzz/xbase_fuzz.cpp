// Feeds arbitrary bytes to the DBF, FPT and DBT readers (and the memo writer).
//
// Input: byte 0 holds flags (bit 0: DBT memo through DBFNTX instead of FPT; bit 1: also
// change the table: rewrite memos, append, pack), bytes 1-2 the length of the table file
// (little-endian), then the table file, then the memo file.
#include "xbase/errors.h"
#include "xbase/workarea.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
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
