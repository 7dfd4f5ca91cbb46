// Index speed on 100,000 records of the balance-table layout: building the tags
// "UPPER(CODE_NR)" and "UPPER(OBJ_ID)", exact seeks of handles, a full ordered walk and
// appending records with both tags open. BM_Index* measure the index alone over records in
// memory, BM_Table* the same work through a work area on a table file.

#include "xbase/cdx.h"
#include "xbase/orders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kRecords = 100000;

class BalanceTable : public xbase::RecordSource
{
public:
    BalanceTable()
    {
        std::uint32_t offset = 1;
        const auto add = [&](const char *name, char type, int length, int decimals) {
            m_fields.push_back({name, type, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(decimals), offset});
            offset += static_cast<std::uint32_t>(length);
        };
        add("CODE_NR", 'C', 20, 0);
        add("BEZEICHN", 'C', 220, 0);
        add("FLAECHE", 'N', 12, 2);
        add("WERT1", 'N', 3, 0);
        add("WERT2", 'N', 3, 0);
        add("WERT3", 'N', 3, 0);
        add("OBJ_ID", 'C', 10, 0);
        add("LFD_NUM", 'N', 4, 0);
        add("LFD_NUM2", 'N', 4, 0);
        add("TYPUS", 'C', 30, 0);
        add("ANZAHL", 'N', 10, 2);

        std::mt19937 random(2024);
        std::vector<std::string> codes; // a few hundred object codes, shared by many records
        for (int i = 0; i < 400; ++i)
            codes.push_back(std::to_string(1010000 + random() % 900000));
        auto handle = static_cast<std::uint32_t>(0x2A00 + random() % 0x1000);
        for (std::uint32_t r = 0; r < kRecords; ++r) {
            std::string record(offset, ' ');
            const std::string &code = codes[random() % codes.size()];
            record.replace(1, code.size(), code);
            record.replace(21, 14, "Fläche Bauland");
            char hex[11];
            std::snprintf(hex, sizeof hex, r % 2 ? "%X" : "%x", handle);
            handle += static_cast<std::uint32_t>(1 + random() % 5);
            record.replace(m_fields[6].offset, std::char_traits<char>::length(hex), hex);
            m_handles.emplace_back(hex);
            m_records.push_back(std::move(record));
        }
    }

    const std::vector<xbase::Field> &fields() const { return m_fields; }
    const std::vector<std::string> &handles() const { return m_handles; }
    void limit(std::uint32_t count) { m_limit = count; }

    std::uint32_t recordCount() override { return m_limit; }
    std::string_view record(std::uint32_t recno) override { return m_records[recno - 1]; }

private:
    std::vector<xbase::Field> m_fields;
    std::vector<std::string> m_records;
    std::vector<std::string> m_handles;
    std::uint32_t m_limit = kRecords;
};

BalanceTable &table()
{
    static BalanceTable t;
    return t;
}

std::filesystem::path indexPath()
{
    return std::filesystem::temp_directory_path() / ("cdx_bench_" + std::to_string(::getpid()) + ".cdx");
}

const xbase::TagDefinition kCodeTag{"CODE_NR", "UPPER(CODE_NR)", "", false, false};
const xbase::TagDefinition kHandleTag{"OBJ_ID", "UPPER(OBJ_ID)", "", false, false};

// Builds both tags from the records and writes the file.
void BM_IndexBuildBothTags(benchmark::State &state)
{
    BalanceTable &t = table();
    for (auto _ : state) {
        xbase::CdxFile index = xbase::CdxFile::create(indexPath(), t.fields());
        index.createTag(kCodeTag, t);
        index.createTag(kHandleTag, t);
        index.flush();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    std::filesystem::remove(indexPath());
}
BENCHMARK(BM_IndexBuildBothTags)->Unit(benchmark::kMillisecond);

void BM_IndexExactSeeks(benchmark::State &state)
{
    BalanceTable &t = table();
    xbase::CdxFile index = xbase::CdxFile::create(indexPath(), t.fields());
    xbase::TagCursor cursor(index.createTag(kHandleTag, t));
    std::vector<std::string> keys;
    std::mt19937 random(7);
    for (std::uint32_t i = 0; i < kRecords; ++i) {
        std::string key = t.handles()[random() % t.handles().size()];
        for (char &c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        keys.push_back(std::move(key));
    }
    std::size_t found = 0;
    for (auto _ : state)
        for (const std::string &key : keys)
            found += cursor.seek(key, xbase::SeekMatch::Exact);
    if (found != keys.size() * state.iterations())
        state.SkipWithError("a seek missed");
    state.SetItemsProcessed(state.iterations() * keys.size());
    std::filesystem::remove(indexPath());
}
BENCHMARK(BM_IndexExactSeeks)->Unit(benchmark::kMillisecond);

// Index-only: the work area adds reading each record.
void BM_IndexFullOrderedSkip(benchmark::State &state)
{
    BalanceTable &t = table();
    xbase::CdxFile index = xbase::CdxFile::create(indexPath(), t.fields());
    xbase::TagCursor cursor(index.createTag(kCodeTag, t));
    std::uint64_t sum = 0, steps = 0;
    for (auto _ : state) {
        for (bool ok = cursor.goTop(); ok; ok = cursor.next()) {
            sum += cursor.recno();
            ++steps;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
    std::filesystem::remove(indexPath());
}
BENCHMARK(BM_IndexFullOrderedSkip)->Unit(benchmark::kMillisecond);

// Appends every record to an index with both tags open, then writes the file once.
void BM_IndexAppendWithBothTags(benchmark::State &state)
{
    BalanceTable &t = table();
    for (auto _ : state) {
        t.limit(0);
        xbase::CdxFile index = xbase::CdxFile::create(indexPath(), t.fields());
        index.createTag(kCodeTag, t);
        index.createTag(kHandleTag, t);
        for (std::uint32_t recno = 1; recno <= kRecords; ++recno)
            index.insertRecord(t.record(recno), recno);
        index.flush();
        t.limit(kRecords);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    std::filesystem::remove(indexPath());
}
BENCHMARK(BM_IndexAppendWithBothTags)->Unit(benchmark::kMillisecond);

// Through a work area on a table file.

std::filesystem::path tableDir()
{
    struct Folder
    {
        std::filesystem::path path = std::filesystem::temp_directory_path() / ("cdx_bench_" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() { std::filesystem::remove_all(path); }
    };
    static const Folder folder;
    return folder.path;
}

// The records of BalanceTable, appended through a work area.
void appendAll(xbase::WorkArea &area)
{
    BalanceTable &t = table();
    for (std::uint32_t recno = 1; recno <= kRecords; ++recno) {
        const std::string_view r = t.record(recno);
        area.appendBlank();
        area.put("CODE_NR", std::string(r.substr(1, 20)));
        area.put("BEZEICHN", std::string("Fl\u00e4che Bauland"));
        area.put("OBJ_ID", t.handles()[recno - 1]);
        area.commit();
    }
}

const std::filesystem::path &filledTable()
{
    static const std::filesystem::path path = [] {
        const auto p = tableDir() / "FL_BENCH.DBF";
        xbase::WorkArea::create(p, table().fields());
        xbase::WorkArea area(p, {xbase::Sharing::Exclusive});
        appendAll(area);
        return p;
    }();
    return path;
}

void BM_TableBuildBothTags(benchmark::State &state)
{
    xbase::WorkArea area(filledTable(), {xbase::Sharing::Exclusive});
    for (auto _ : state) {
        std::filesystem::remove(std::filesystem::path(filledTable()).replace_extension(".CDX"));
        xbase::WorkAreaOrders orders(area);
        orders.createTag(kCodeTag);
        orders.createTag(kHandleTag);
        orders.flush();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_TableBuildBothTags)->Unit(benchmark::kMillisecond);

void BM_TableExactSeeks(benchmark::State &state)
{
    xbase::WorkArea area(filledTable(), {xbase::Sharing::Exclusive});
    xbase::WorkAreaOrders orders(area);
    orders.createTag(kHandleTag);
    orders.setOrder("OBJ_ID");
    std::mt19937 random(7);
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; i < kRecords; ++i) {
        std::string key = table().handles()[random() % kRecords];
        for (char &c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        keys.push_back(std::move(key));
    }
    std::size_t found = 0;
    for (auto _ : state)
        for (const std::string &key : keys)
            found += orders.seek(key, xbase::SeekMatch::Exact);
    if (found != keys.size() * state.iterations())
        state.SkipWithError("a seek missed");
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_TableExactSeeks)->Unit(benchmark::kMillisecond);

// Arg 0: the code order, whose neighbours lie anywhere in the file; arg 1: the handle
// order, which here follows the record numbers.
void BM_TableFullOrderedSkip(benchmark::State &state)
{
    xbase::WorkArea area(filledTable(), {xbase::Sharing::Exclusive});
    xbase::WorkAreaOrders orders(area);
    const xbase::TagDefinition &tag = state.range(0) == 0 ? kCodeTag : kHandleTag;
    orders.createTag(tag);
    orders.setOrder(tag.name);
    std::int64_t steps = 0;
    for (auto _ : state)
        for (orders.goTop(); !area.eof(); orders.skip())
            ++steps;
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_TableFullOrderedSkip)->Arg(0)->Arg(1)->ArgName("handles")->Unit(benchmark::kMillisecond);

// Appending with both tags open, against appending without an index.
void BM_TableAppend(benchmark::State &state)
{
    const bool indexed = state.range(0) != 0;
    const auto path = tableDir() / "FL_APPEND.DBF";
    for (auto _ : state) {
        xbase::WorkArea::create(path, table().fields());
        std::filesystem::remove(std::filesystem::path(path).replace_extension(".CDX"));
        xbase::WorkArea area(path, {xbase::Sharing::Exclusive});
        std::optional<xbase::WorkAreaOrders> orders;
        if (indexed) {
            orders.emplace(area);
            orders->createTag(kCodeTag);
            orders->createTag(kHandleTag);
        }
        appendAll(area);
        if (orders)
            orders->flush();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_TableAppend)->Arg(0)->Arg(1)->ArgName("tags")->Unit(benchmark::kMillisecond);

// Appending to a shared table of `range(0)` records with both tags open, one record commit per
// record, as one program among others does (the header lock and the index write per record).
// The table is put back to its size between iterations, outside the timing.
void BM_SharedAppendWithCommit(benchmark::State &state)
{
    const auto size = static_cast<std::uint32_t>(state.range(0));
    constexpr std::uint32_t kAppends = 2000;
    const auto master = tableDir() / ("SH_" + std::to_string(size) + ".DBF");
    const auto path = tableDir() / "SH_WORK.DBF";
    const auto cdxOf = [](std::filesystem::path p) { return p.replace_extension(".CDX"); };
    {
        xbase::WorkArea::create(master, table().fields());
        xbase::WorkArea area(master, {xbase::Sharing::Exclusive});
        BalanceTable &t = table();
        for (std::uint32_t recno = 1; recno <= size; ++recno) {
            area.appendBlank();
            area.put("CODE_NR", std::string(t.record(recno).substr(1, 20)));
            area.put("OBJ_ID", t.handles()[recno - 1]);
        }
        xbase::WorkAreaOrders orders(area);
        orders.createTag(kCodeTag);
        orders.createTag(kHandleTag);
    }
    BalanceTable &t = table();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(master, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(cdxOf(master), cdxOf(path), std::filesystem::copy_options::overwrite_existing);
        {
            xbase::WorkArea area(path, {xbase::Sharing::Shared});
            xbase::WorkAreaOrders orders(area);
            state.ResumeTiming();
            for (std::uint32_t i = 0; i < kAppends; ++i) {
                const std::uint32_t recno = 1 + (size + i) % kRecords;
                area.appendBlank();
                area.put("CODE_NR", std::string(t.record(recno).substr(1, 20)));
                area.put("OBJ_ID", t.handles()[recno - 1]);
                area.commit();
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_SharedAppendWithCommit)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("records")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
