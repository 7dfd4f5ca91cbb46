// Appending and reading the balance-table layout (11 fields, 308 bytes a record).
#include "xbase/workarea.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each fill appends this many records, and every benchmark reports its throughput as iterations
// times this number.
constexpr int kRecords = 100000;

std::vector<xbase::Field> balanceLayout(int decimals)
{
    const auto d = std::uint8_t(decimals);
    // The decimals parameter sets both the width and the scale of Flaeche. A value of 2 gives
    // N(12,2), and fill always uses 2.
    return {{"CODE_NR", 'C', 20, 0},  {"BEZEICHN", 'C', 220, 0}, {"Flaeche", 'N', std::uint8_t(10 + d), d},
            {"WERT1", 'N', 3, 0},     {"WERT2", 'N', 3, 0},      {"WERT3", 'N', 3, 0},
            {"OBJ_ID", 'C', 10, 0},   {"LFD_NUM", 'N', 4, 0},    {"LFD_NUM2", 'N', 4, 0},
            {"TYPUS", 'C', 30, 0},    {"ANZAHL", 'N', 10, 2}};
}

fs::path benchDir()
{
    // The folder name carries the process id, so benchmark runs in parallel processes do not share
    // a table. Each benchmark removes the folder when it ends.
    const fs::path dir = fs::temp_directory_path() / ("xbase_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

void fill(const fs::path &table)
{
    xbase::WorkArea::create(table, balanceLayout(2));
    // The table is opened exclusively for the append loop and closed at the end of fill.
    xbase::WorkArea area(table, {xbase::Sharing::Exclusive});
    for (int i = 0; i < kRecords; ++i) {
        // Field numbers are 1-based in the order of balanceLayout. Field 9, LFD_NUM2, is never
        // put, so it keeps the blank value from appendBlank.
        area.appendBlank();
        // The code is "1101" followed by i % 97, so i = 100 gives "11013".
        area.put(1, std::string("1101") + std::to_string(i % 97));
        area.put(2, std::string("Allgemeines Wohngebiet (WA) – Fläche Nr. ") + std::to_string(i));
        area.put(3, 1234.5 + i);
        area.put(4, double(i % 100));
        area.put(5, 1.0);
        area.put(6, 2.0);
        // OBJ_ID holds the decimal text of 0x1A2B + i, not hex.
        area.put(7, std::to_string(0x1A2B + i));
        area.put(8, double(i % 10000));
        area.put(10, std::string("Reihenhaus"));
        area.put(11, 2.5);
    }
    area.close();
}

void BM_AppendBalanceRecords(benchmark::State &state)
{
    const fs::path dir = benchDir();
    // Every iteration recreates and refills the whole table, so the timed work covers creating and
    // filling it.
    for (auto _ : state)
        fill(dir / "FL_BENCH.DBF");
    state.SetItemsProcessed(state.iterations() * kRecords);
    fs::remove_all(dir);
}
BENCHMARK(BM_AppendBalanceRecords)->Unit(benchmark::kMillisecond);

// Moving through every record and reading every field as a typed value.
void BM_ReadBalanceRecords(benchmark::State &state)
{
    const fs::path dir = benchDir();
    fill(dir / "FL_BENCH.DBF");
    double sum = 0;
    for (auto _ : state) {
        // The table is reopened shared and read-only in each iteration, so the open is part of the
        // time.
        xbase::WorkArea area(dir / "FL_BENCH.DBF", {xbase::Sharing::Shared, xbase::Access::ReadOnly});
        for (area.goTop(); !area.eof(); area.skip())
            for (std::size_t f = 1; f <= area.fieldCount(); ++f) {
                const xbase::Value v = area.get(f);
                // Only numeric values are added to the sum. get_if yields null for every other
                // alternative in the Value.
                if (const auto *n = std::get_if<double>(&v))
                    sum += *n;
            }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
    fs::remove_all(dir);
}
BENCHMARK(BM_ReadBalanceRecords)->Unit(benchmark::kMillisecond);

// Moving through every record, looking at its raw bytes only.
void BM_SkipBalanceRecords(benchmark::State &state)
{
    const fs::path dir = benchDir();
    fill(dir / "FL_BENCH.DBF");
    std::size_t bytes = 0;
    for (auto _ : state) {
        xbase::WorkArea area(dir / "FL_BENCH.DBF", {xbase::Sharing::Shared, xbase::Access::ReadOnly});
        for (area.goTop(); !area.eof(); area.skip())
            bytes += std::size_t(area.recordBytes()[1]);
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
    fs::remove_all(dir);
}
BENCHMARK(BM_SkipBalanceRecords)->Unit(benchmark::kMillisecond);

// The yardstick: the same file read record by record with plain buffered I/O.
void BM_PlainBufferedRead(benchmark::State &state)
{
    const fs::path dir = benchDir();
    const fs::path table = dir / "FL_BENCH.DBF";
    fill(table);
    std::size_t headerLength = 0, recordLength = 0;
    {
        xbase::WorkArea area(table, {xbase::Sharing::Shared, xbase::Access::ReadOnly});
        // The header and record lengths are read once through WorkArea, so the plain loop reads
        // records at the same offsets and sizes.
        headerLength = area.header().headerLength;
        recordLength = area.header().recordLength;
    }
    std::string record(recordLength, ' ');
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::FILE *file = std::fopen(table.c_str(), "rb");
        // The loop starts after the header and stops at the first short read, so trailing bytes
        // shorter than a record are not counted.
        std::fseek(file, long(headerLength), SEEK_SET);
        while (std::fread(record.data(), 1, recordLength, file) == recordLength)
            bytes += std::size_t(record[1]);
        std::fclose(file);
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
    fs::remove_all(dir);
}
BENCHMARK(BM_PlainBufferedRead)->Unit(benchmark::kMillisecond);

} // namespace
