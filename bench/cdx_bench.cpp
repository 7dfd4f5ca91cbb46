// Index speed on 100,000 records of the balance-table layout: building the tags
// "UPPER(CODE_NR)" and "UPPER(OBJ_ID)", exact seeks of handles, a full ordered walk and
// appending records with both tags open.

#include "xbase/cdx.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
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
void BM_BuildBothTags(benchmark::State &state)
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
BENCHMARK(BM_BuildBothTags)->Unit(benchmark::kMillisecond);

void BM_ExactSeeks(benchmark::State &state)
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
BENCHMARK(BM_ExactSeeks)->Unit(benchmark::kMillisecond);

// Index-only: the work area adds reading each record.
void BM_FullOrderedSkip(benchmark::State &state)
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
BENCHMARK(BM_FullOrderedSkip)->Unit(benchmark::kMillisecond);

// Appends every record to an index with both tags open, then writes the file once.
void BM_AppendWithBothTags(benchmark::State &state)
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
BENCHMARK(BM_AppendWithBothTags)->Unit(benchmark::kMillisecond);

} // namespace
