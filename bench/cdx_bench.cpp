// Index speed on 100,000 records of the balance-table layout: building the tags
// "UPPER(CODE_NR)" and "UPPER(OBJ_ID)", exact seeks of handles, a full ordered walk and
// appending records with both tags open. BM_Index* measure the index alone over records in
// memory, BM_Table* the same work through a work area on a table file, BM_Shared* and
// BM_FourWriters* a table shared by several programs (processes) at once, BM_SmallTableSession
// the open, first changes and close of a small shared table, BM_SharedChangeWithCommit changes
// of records inside one page and across pages, BM_OpenAfterUncleanEnd the check
// of every tag at an open after an unclean end, BM_SharedReindex whole writes of a shared
// index, BM_TwoWritersTakeTurns whether two programs appending at once take turns,
// BM_TwoWritersFixedCount whether two programs appending as many records each finish together,
// BM_WriterBeside a writer's appends beside locks, a stopped waiter and the other engine,
// BM_LockCallsBeside an unrelated program's lock calls beside programs of ours appending.

#include "xbase/cdx.h"
#include "xbase/cdx_format.h"
#include "xbase/format.h"
#include "xbase/orders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

// A shared table of `size` records with both tags, made once per size; each use works on a
// fresh copy of it (`work`.DBF and its index).
std::filesystem::path sharedCopy(std::uint32_t size, const std::string &work = "SH_WORK")
{
    const auto master = tableDir() / ("SH_" + std::to_string(size) + ".DBF");
    const auto path = tableDir() / (work + ".DBF");
    const auto cdxOf = [](std::filesystem::path p) { return p.replace_extension(".CDX"); };
    if (!std::filesystem::exists(master)) {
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
    std::filesystem::copy_file(master, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(cdxOf(master), cdxOf(path), std::filesystem::copy_options::overwrite_existing);
    // On disk before it is used: the writes of the copy are not the appends' to wait for (a
    // first change syncs the files it changes).
    for (const auto &copied : {path, cdxOf(path)}) {
        const int fd = ::open(copied.c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0)
            throw std::runtime_error("cannot sync " + copied.string());
        ::close(fd);
    }
    return path;
}

// Appends `count` records of the balance table from `first` on, a commit for each, as one
// program among others does (the append lock and the index write per record).
void appendShared(xbase::WorkArea &area, std::uint32_t first, std::uint32_t count)
{
    BalanceTable &t = table();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t recno = 1 + (first + i) % kRecords;
        area.appendBlank();
        area.put("CODE_NR", std::string(t.record(recno).substr(1, 20)));
        area.put("OBJ_ID", t.handles()[recno - 1]);
        area.commit();
    }
}

// Other programs appending to a shared table: each a process of its own that opens the
// table with both tags, reports ready, then appends `count` records (0: until stopped).
class OtherWriters
{
public:
    // Program i appends from record `firsts[i]` of the balance table on (by default spread
    // over it).
    OtherWriters(const std::filesystem::path &path, int programs, std::uint32_t count,
                 std::vector<std::uint32_t> firsts = {})
    {
        if (programs > kMaxPrograms)
            throw std::invalid_argument("too many programs");
        table(); // built before the fork, not in each program
        void *shared = ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_state = new (shared) State;
        for (int i = 0; i < programs; ++i) {
            const pid_t pid = ::fork();
            const std::uint32_t first = std::size_t(i) < firsts.size() ? firsts[std::size_t(i)] : std::uint32_t(i + 1) * 7919;
            if (pid == 0)
                ::_exit(run(i, path, first, count));
            m_pids.push_back(pid);
        }
        while (m_state->ready.load() < programs)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    OtherWriters(const OtherWriters &) = delete;
    OtherWriters &operator=(const OtherWriters &) = delete;
    ~OtherWriters()
    {
        stop();
        ::munmap(m_state, sizeof(State));
    }

    void go() { m_state->go.store(true); }
    // Of a program appending without end: its appends so far.
    std::uint32_t appends(int program) const { return m_state->appends[std::size_t(program)].load(); }
    // After stop(): what program `program` measured of its appends.
    std::chrono::nanoseconds appendTime(int program) const
    {
        return std::chrono::nanoseconds(m_state->nanoseconds[std::size_t(program)].load());
    }
    int slowAppends(int program) const { return m_state->slowAppends[std::size_t(program)].load(); }
    // Stops programs appending without end, waits for all; false if one failed.
    bool stop()
    {
        m_state->stop.store(true);
        m_state->go.store(true);
        bool ok = true;
        for (const pid_t pid : std::exchange(m_pids, {})) {
            int status = 0;
            ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
        }
        return ok;
    }

private:
    static constexpr int kMaxPrograms = 4;
    struct State
    {
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<bool> stop{false};
        // Of each program appending a fixed count: the time its appends took, and how many of
        // them took a millisecond or more.
        std::array<std::atomic<std::int64_t>, kMaxPrograms> nanoseconds{};
        std::array<std::atomic<int>, kMaxPrograms> slowAppends{};
        // Of each program appending without end: its appends so far.
        std::array<std::atomic<std::uint32_t>, kMaxPrograms> appends{};
    };

    int run(int program, const std::filesystem::path &path, std::uint32_t first, std::uint32_t count)
    {
        try {
            xbase::WorkArea area(path, {xbase::Sharing::Shared});
            xbase::WorkAreaOrders orders(area);
            m_state->ready.fetch_add(1);
            while (!m_state->go.load())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (count == 0) {
                for (std::uint32_t done = 0; !m_state->stop.load(); ++done) {
                    appendShared(area, first + done, 1);
                    m_state->appends[std::size_t(program)].fetch_add(1, std::memory_order_relaxed);
                }
                return 0;
            }
            using Clock = std::chrono::steady_clock;
            const Clock::time_point start = Clock::now();
            for (std::uint32_t done = 0; done < count; ++done) {
                const Clock::time_point before = Clock::now();
                appendShared(area, first + done, 1);
                if (Clock::now() - before >= std::chrono::milliseconds(1))
                    m_state->slowAppends[std::size_t(program)].fetch_add(1);
            }
            m_state->nanoseconds[std::size_t(program)].store(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
            return 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "writer: %s\n", e.what());
            return 1;
        }
    }

    State *m_state = nullptr;
    std::vector<pid_t> m_pids;
};

// Appending to a shared table of `range(0)` records with both tags open, one commit per
// record; with `range(1)` another program appends to the same table all the while. The table
// is put back to its size between iterations, outside the timing.
void BM_SharedAppendWithCommit(benchmark::State &state)
{
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const bool otherWriter = state.range(1) != 0;
    constexpr std::uint32_t kAppends = 2000;
    for (auto _ : state) {
        state.PauseTiming();
        const auto path = sharedCopy(size);
        {
            std::optional<OtherWriters> others;
            if (otherWriter)
                others.emplace(path, 1, 0);
            xbase::WorkArea area(path, {xbase::Sharing::Shared});
            xbase::WorkAreaOrders orders(area);
            if (others)
                others->go();
            state.ResumeTiming();
            appendShared(area, size, kAppends);
            state.PauseTiming();
            if (others && !others->stop())
                state.SkipWithError("the other writer failed");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_SharedAppendWithCommit)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"records", "writers2"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Changing records of a shared table of 10,000 records with both tags open, a commit for each,
// in a field no key reads (so that the record alone is written): with `range(0)` records that
// lie across a page boundary of the file, else records inside one page.
void BM_SharedChangeWithCommit(benchmark::State &state)
{
    const bool acrossPages = state.range(0) != 0;
    const auto path = sharedCopy(10000);
    xbase::WorkArea area(path, {xbase::Sharing::Shared});
    xbase::WorkAreaOrders orders(area);
    std::vector<std::uint32_t> records;
    const std::uint64_t length = area.header().recordLength;
    for (std::uint32_t recno = 1; recno <= area.recordCount(); ++recno) {
        const std::uint64_t offset = area.header().headerLength + (recno - 1) * length;
        if ((offset / 4096 != (offset + length - 1) / 4096) == acrossPages)
            records.push_back(recno);
    }
    std::size_t changes = 0;
    for (auto _ : state) {
        area.goTo(records[changes % records.size()]);
        area.put("ANZAHL", double(++changes % 1000));
        area.commit();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharedChangeWithCommit)->Arg(0)->Arg(1)->ArgName("across_pages")->Unit(benchmark::kMicrosecond);

// Programs that each open a shared table of 100,000 records afresh and append 1,000 records,
// a commit for each, their keys in different parts of both tags (one program, then two at
// once). Reported for the slower program: its time per append ("us_per_append", which is
// also the time measured) and how many of its appends took a millisecond or more.
void BM_FreshWritersAppend(benchmark::State &state)
{
    const auto programs = static_cast<int>(state.range(0));
    constexpr std::uint32_t kAppends = 1000;
    double slowestMicroseconds = 0;
    int slowAppends = 0;
    for (auto _ : state) {
        const auto path = sharedCopy(kRecords);
        OtherWriters writers(path, programs, kAppends, {0, kRecords / 2});
        writers.go();
        if (!writers.stop()) {
            state.SkipWithError("a writer failed");
            break;
        }
        int slowest = 0;
        for (int p = 1; p < programs; ++p)
            if (writers.appendTime(p) > writers.appendTime(slowest))
                slowest = p;
        const double microseconds = std::chrono::duration<double, std::micro>(writers.appendTime(slowest)).count();
        state.SetIterationTime(microseconds / 1e6);
        slowestMicroseconds += microseconds / kAppends;
        slowAppends += writers.slowAppends(slowest);
    }
    state.counters["us_per_append"] = slowestMicroseconds / double(state.iterations());
    state.counters["appends_over_1ms"] = double(slowAppends) / double(state.iterations());
}
BENCHMARK(BM_FreshWritersAppend)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("programs")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

// One session of a program on a small shared table (1,000 records, both tags), as the table
// server has for a request: the open (table and index), with arg 1 also the first change of a
// key field and a second one, then the close. Each step is timed on its own (counters in µs);
// the time of an iteration is the whole session.
void BM_SmallTableSession(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const bool changes = state.range(0) != 0;
    const auto path = sharedCopy(1000);
    const auto micros = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    double open = 0, firstChange = 0, nextChange = 0, close = 0;
    std::uint32_t recno = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::optional<xbase::WorkArea> area;
        area.emplace(path, xbase::OpenOptions{xbase::Sharing::Shared});
        std::optional<xbase::WorkAreaOrders> orders;
        orders.emplace(*area);
        const auto opened = Clock::now();
        auto changed = opened, changedAgain = opened;
        if (changes) {
            for (auto *at : {&changed, &changedAgain}) {
                recno = recno % 1000 + 1;
                area->goTo(recno);
                area->put("CODE_NR", std::string(table().record(1 + (recno * 7) % 1000).substr(1, 20)));
                area->commit();
                *at = Clock::now();
            }
        }
        orders.reset();
        area->close();
        area.reset();
        const auto closed = Clock::now();
        open += micros(opened - start);
        firstChange += micros(changed - opened);
        nextChange += micros(changedAgain - changed);
        close += micros(closed - changedAgain);
        state.SetIterationTime(std::chrono::duration<double>(closed - start).count());
    }
    const auto average = [&](double total) { return benchmark::Counter(total / double(state.iterations())); };
    state.counters["open_us"] = average(open);
    state.counters["close_us"] = average(close);
    if (changes) {
        state.counters["first_change_us"] = average(firstChange);
        state.counters["next_change_us"] = average(nextChange);
    }
}
BENCHMARK(BM_SmallTableSession)->Arg(0)->Arg(1)->ArgName("changes")->Unit(benchmark::kMicrosecond)->UseManualTime();

// Opening a shared table of `range(0)` records with both tags whose index says it was changed
// since its last clean close (as a killed program or a power loss leaves it), alone: every tag
// is checked against the table. Only the open is timed.
void BM_OpenAfterUncleanEnd(benchmark::State &state)
{
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto path = sharedCopy(size);
    const auto index = std::filesystem::path(path).replace_extension(".CDX");
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::FILE *file = std::fopen(index.c_str(), "r+b");
            std::fseek(file, long(xbase::cdx::header::kChangedSinceClose), SEEK_SET);
            std::fwrite(xbase::cdx::header::kChangedSinceCloseMark, 1, sizeof xbase::cdx::header::kChangedSinceCloseMark, file);
            std::fclose(file);
        }
        state.ResumeTiming();
        std::optional<xbase::WorkArea> area;
        area.emplace(path, xbase::OpenOptions{xbase::Sharing::Shared});
        std::optional<xbase::WorkAreaOrders> orders;
        orders.emplace(*area);
        state.PauseTiming();
        orders.reset();
        area.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(BM_OpenAfterUncleanEnd)->Arg(1000)->Arg(100000)->ArgName("records")->Unit(benchmark::kMillisecond);

// Reindexing a shared table of `range(0)` records with both tags again and again: each whole
// write gives the old trees' pages to the free list and takes the new ones from there. The
// counter is the index's size after the last one.
void BM_SharedReindex(benchmark::State &state)
{
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto path = sharedCopy(size);
    xbase::WorkArea area(path, xbase::OpenOptions{xbase::Sharing::Shared});
    xbase::WorkAreaOrders orders(area);
    for (auto _ : state)
        orders.reindex();
    const auto index = std::filesystem::path(path).replace_extension(".CDX");
    state.counters["index_kb"] = benchmark::Counter(double(std::filesystem::file_size(index)) / 1024);
    state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(BM_SharedReindex)->Arg(1000)->Arg(100000)->ArgName("records")->Unit(benchmark::kMillisecond);

// What `counts` says each program appended in `window`, after a short start (the first change
// of a session syncs the index).
std::vector<std::uint32_t> countedInWindow(const std::function<std::vector<std::uint32_t>()> &counts,
                                           std::chrono::milliseconds window)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::uint32_t> made = counts();
    std::this_thread::sleep_for(window);
    const std::vector<std::uint32_t> after = counts();
    for (std::size_t p = 0; p < made.size(); ++p)
        made[p] = after[p] - made[p];
    return made;
}

// Programs appending to a shared table of `size` records with both tags, a commit for each:
// the appends each made in `window`.
std::vector<std::uint32_t> appendsInWindow(std::uint32_t size, int programs, std::chrono::milliseconds window)
{
    const auto path = sharedCopy(size);
    OtherWriters writers(path, programs, 0, {0, kRecords / 2});
    writers.go();
    const std::vector<std::uint32_t> made = countedInWindow(
        [&] {
            std::vector<std::uint32_t> n;
            for (int p = 0; p < programs; ++p)
                n.push_back(writers.appends(p));
            return n;
        },
        window);
    if (!writers.stop())
        throw std::runtime_error("a writer failed");
    return made;
}

// Two programs appending to one shared table of `range(0)` records for two seconds, beside
// one program alone for the same time: whether they take turns. Counters: each one's appends
// and time per append, the lone program's time per append, the slower one's appends as a
// share of the faster one's, and the slower one's time per append as a multiple of the lone
// program's.
void BM_TwoWritersTakeTurns(benchmark::State &state)
{
    const auto size = static_cast<std::uint32_t>(state.range(0));
    constexpr std::chrono::milliseconds kWindow(2000);
    const double windowUs = std::chrono::duration<double, std::micro>(kWindow).count();
    for (auto _ : state) {
        try {
            const std::uint32_t lone = appendsInWindow(size, 1, kWindow).front();
            const std::vector<std::uint32_t> two = appendsInWindow(size, 2, kWindow);
            const auto [fewer, more] = std::minmax(two[0], two[1]);
            const double loneUs = windowUs / std::max(lone, 1u);
            state.counters["lone_us"] = loneUs;
            state.counters["w1_appends"] = two[0];
            state.counters["w2_appends"] = two[1];
            state.counters["w1_us"] = windowUs / std::max(two[0], 1u);
            state.counters["w2_us"] = windowUs / std::max(two[1], 1u);
            state.counters["slower_share"] = double(fewer) / std::max(more, 1u);
            state.counters["slower_x_lone"] = windowUs / std::max(fewer, 1u) / loneUs;
            state.SetIterationTime(windowUs / 1e6);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
BENCHMARK(BM_TwoWritersTakeTurns)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgName("records")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// Two programs appending 5,000 records each, a commit for each, to one shared table of
// `range(0)` records, started at once, beside one program alone appending as many in the same
// run: whether they finish together. Counters: the lone program's and each one's time per
// append (its own appends' time from the start to its last), and the slower one's as a
// multiple of the faster one's and of the lone program's.
void BM_TwoWritersFixedCount(benchmark::State &state)
{
    const auto size = static_cast<std::uint32_t>(state.range(0));
    constexpr std::uint32_t kAppends = 5000;
    const auto usPerAppend = [](std::chrono::nanoseconds took) {
        return std::chrono::duration<double, std::micro>(took).count() / kAppends;
    };
    for (auto _ : state) {
        OtherWriters lone(sharedCopy(size), 1, kAppends, {0});
        lone.go();
        if (!lone.stop()) {
            state.SkipWithError("the lone writer failed");
            break;
        }
        OtherWriters two(sharedCopy(size), 2, kAppends, {0, kRecords / 2});
        two.go();
        if (!two.stop()) {
            state.SkipWithError("a writer failed");
            break;
        }
        const double loneUs = usPerAppend(lone.appendTime(0));
        const double w1 = usPerAppend(two.appendTime(0)), w2 = usPerAppend(two.appendTime(1));
        state.counters["lone_us"] = loneUs;
        state.counters["w1_us"] = w1;
        state.counters["w2_us"] = w2;
        state.counters["slower_x_faster"] = std::max(w1, w2) / std::min(w1, w2);
        state.counters["slower_x_lone"] = std::max(w1, w2) / loneUs;
        state.SetIterationTime(std::max(w1, w2) * kAppends / 1e6);
    }
}
BENCHMARK(BM_TwoWritersFixedCount)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgName("records")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// A process of its own beside the writers: `body` runs in it with flags this process shares.
class Neighbour
{
public:
    struct Flags
    {
        std::atomic<bool> ready{false};
        std::atomic<bool> go{false};
        std::atomic<bool> stop{false};
        std::atomic<std::uint32_t> appends{0};
        // Of a program that counts in `appends` what it does: the longest one took, in ns.
        std::atomic<std::int64_t> longestNs{0};
    };

    explicit Neighbour(const std::function<int(Flags &)> &body)
    {
        void *shared = ::mmap(nullptr, sizeof(Flags), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        m_flags = new (shared) Flags;
        m_pid = ::fork();
        if (m_pid == 0)
            ::_exit(body(*m_flags));
        while (!m_flags->ready.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Neighbour(const Neighbour &) = delete;
    Neighbour &operator=(const Neighbour &) = delete;
    ~Neighbour()
    {
        finish();
        ::munmap(m_flags, sizeof(Flags));
    }

    pid_t pid() const { return m_pid; }
    Flags &flags() { return *m_flags; }
    // Tells it to stop (and to go on, should it be stopped), waits for it; false if it failed.
    bool finish()
    {
        if (m_pid <= 0)
            return true;
        m_flags->stop.store(true);
        m_flags->go.store(true);
        ::kill(m_pid, SIGCONT);
        int status = 0;
        const bool ok = ::waitpid(std::exchange(m_pid, -1), &status, 0) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return ok;
    }

    static void waitFor(const std::atomic<bool> &flag)
    {
        while (!flag.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

private:
    Flags *m_flags = nullptr;
    pid_t m_pid = -1;
};

bool classicLock(int fd, short type, std::uint64_t offset, std::uint64_t length, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = off_t(length);
    return ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock) == 0;
}

// Another program that holds a read lock (classic fcntl) on bytes of the table, as a program of
// the family built without flock() does on 0x7FFFFFFF while it has the table open.
Neighbour::Flags &heldReadLock(std::optional<Neighbour> &neighbour, const std::filesystem::path &path,
                               std::uint64_t offset, std::uint64_t length)
{
    neighbour.emplace([&](Neighbour::Flags &flags) {
        const int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0 || !classicLock(fd, F_RDLCK, offset, length, false))
            return 1;
        flags.ready.store(true);
        Neighbour::waitFor(flags.stop);
        return 0;
    });
    return neighbour->flags();
}

// A program of ours that waits for the append lock and is stopped (SIGSTOP) while it waits.
Neighbour::Flags &stoppedWaiter(std::optional<Neighbour> &neighbour, const std::filesystem::path &path)
{
    neighbour.emplace([&](Neighbour::Flags &flags) {
        try {
            xbase::WorkArea area(path, {xbase::Sharing::Shared});
            xbase::WorkAreaOrders orders(area);
            flags.ready.store(true);
            Neighbour::waitFor(flags.go);
            appendShared(area, 0, 1);
            flags.appends.fetch_add(1);
            Neighbour::waitFor(flags.stop);
            return 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "stopped waiter: %s\n", e.what());
            return 1;
        }
    });
    struct AppendLock
    {
        int fd;
        ~AppendLock() { ::close(fd); }
    } held{::open(path.c_str(), O_RDWR)};
    if (held.fd < 0 || !classicLock(held.fd, F_WRLCK, xbase::format::kLockAppend, 1, false))
        throw std::runtime_error("cannot hold the append lock");
    neighbour->flags().go.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // long enough to be waiting
    int status = 0;
    if (::kill(neighbour->pid(), SIGSTOP) != 0 || ::waitpid(neighbour->pid(), &status, WUNTRACED) != neighbour->pid())
        throw std::runtime_error("cannot stop the waiter");
    return neighbour->flags();
}

// A writer that waits as the other engine of the family does, appending with a commit for each
// record: a blocking classic F_SETLKW on the append lock byte, the record and the header's
// count and date written, the lock let go; then the commit under the index write lock (taken
// the same way), which reads the free-page pointer and change counter, inserts the keys (here:
// work until the append has taken 20 µs in all) and raises the counter.
Neighbour::Flags &familyWriter(std::optional<Neighbour> &neighbour, const std::filesystem::path &path)
{
    neighbour.emplace([&](Neighbour::Flags &flags) {
        using Clock = std::chrono::steady_clock;
        namespace format = xbase::format;
        constexpr auto kAppendTakes = std::chrono::microseconds(20);
        const int fd = ::open(path.c_str(), O_RDWR);
        const int index = ::open(std::filesystem::path(path).replace_extension(".CDX").c_str(), O_RDWR);
        if (fd < 0 || index < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0 || ::flock(index, LOCK_SH | LOCK_NB) != 0)
            return 1;
        unsigned char header[format::kHeaderSize];
        if (::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header))
            return 1;
        const std::uint32_t headerLength = header[format::kOffHeaderLength] | header[format::kOffHeaderLength + 1] << 8;
        const std::uint32_t recordLength = header[format::kOffRecordLength] | header[format::kOffRecordLength + 1] << 8;
        std::string record(recordLength, ' ');
        record.push_back(char(format::kEndOfFile));
        const auto append = [&] {
            if (!classicLock(fd, F_WRLCK, format::kLockAppend, 1, true))
                return false;
            unsigned char count[4];
            if (::pread(fd, count, 4, format::kOffRecordCount) != 4)
                return false;
            const std::uint32_t records = count[0] | count[1] << 8 | count[2] << 16 | std::uint32_t(count[3]) << 24;
            const std::uint32_t next = records + 1;
            const unsigned char changed[7] = {126, 12, 15, std::uint8_t(next), std::uint8_t(next >> 8),
                                              std::uint8_t(next >> 16), std::uint8_t(next >> 24)};
            return ::pwrite(fd, record.data(), record.size(), off_t(headerLength + std::uint64_t(records) * recordLength))
                       == ssize_t(record.size())
                && ::pwrite(fd, changed, sizeof changed, format::kOffLastChange) == ssize_t(sizeof changed)
                && classicLock(fd, F_UNLCK, format::kLockAppend, 1, false);
        };
        const auto commit = [&](Clock::time_point start) {
            if (!classicLock(index, F_WRLCK, format::kLockAppend, 1, true))
                return false;
            unsigned char seen[8];
            if (::pread(index, seen, sizeof seen, 4) != ssize_t(sizeof seen))
                return false;
            while (Clock::now() - start < kAppendTakes) {
            }
            const std::uint32_t counter = (std::uint32_t(seen[4]) << 24 | seen[5] << 16 | seen[6] << 8 | seen[7]) + 1;
            const unsigned char raised[4] = {std::uint8_t(counter >> 24), std::uint8_t(counter >> 16),
                                             std::uint8_t(counter >> 8), std::uint8_t(counter)};
            return ::pwrite(index, raised, sizeof raised, 8) == ssize_t(sizeof raised)
                && classicLock(index, F_UNLCK, format::kLockAppend, 1, false);
        };
        flags.ready.store(true);
        Neighbour::waitFor(flags.go);
        while (!flags.stop.load()) {
            const Clock::time_point start = Clock::now();
            if (!append() || !commit(start))
                return 1;
            flags.appends.fetch_add(1, std::memory_order_relaxed);
        }
        return 0;
    });
    return neighbour->flags();
}

// One writer of ours appending to a shared table of 10,000 records for 3 s beside another
// program, against one alone for as long. Arg 0: a program of the family that has the table
// open without flock() (a read lock on 0x7FFFFFFF); 1: another program holding a read lock
// on the range where programs of ours show that they wait; 2: a program of ours stopped
// while it waits for the append lock; 3: a writer that waits as the other engine does.
// Counters: the appends of ours alone and beside it and their share; with the writer, its
// appends, their share of ours, and its time an append alone.
void BM_WriterBeside(benchmark::State &state)
{
    constexpr std::uint32_t kSize = 10000;
    constexpr std::chrono::milliseconds kWindow(3000);
    const auto neighbourKind = state.range(0);
    for (auto _ : state) {
        try {
            const std::uint32_t lone = appendsInWindow(kSize, 1, kWindow).front();
            if (neighbourKind == 3) {
                std::optional<Neighbour> alone;
                Neighbour::Flags &flags = familyWriter(alone, sharedCopy(kSize));
                flags.go.store(true);
                const std::uint32_t made = countedInWindow([&] { return std::vector<std::uint32_t>{flags.appends.load()}; },
                                                           std::chrono::milliseconds(1000)).front();
                if (!alone->finish())
                    throw std::runtime_error("the other engine's writer failed");
                state.counters["family_alone_us"] = 1e6 / std::max(made, 1u);
            }
            const auto path = sharedCopy(kSize);
            std::optional<Neighbour> neighbour;
            Neighbour::Flags &flags = neighbourKind == 0   ? heldReadLock(neighbour, path, 0x7FFFFFFF, 1)
                                      : neighbourKind == 1 ? heldReadLock(neighbour, path, xbase::format::kLockWaitingStart, xbase::format::kLockWaitingLength)
                                      : neighbourKind == 2 ? stoppedWaiter(neighbour, path)
                                                           : familyWriter(neighbour, path);
            OtherWriters ours(path, 1, 0);
            ours.go();
            flags.go.store(true);
            const std::vector<std::uint32_t> made = countedInWindow(
                [&] { return std::vector<std::uint32_t>{ours.appends(0), flags.appends.load()}; }, kWindow);
            if (!ours.stop() || !neighbour->finish())
                throw std::runtime_error("a program failed");
            state.counters["lone_appends"] = lone;
            state.counters["appends"] = made[0];
            state.counters["share"] = double(made[0]) / std::max(lone, 1u);
            if (neighbourKind == 3) {
                state.counters["family_appends"] = made[1];
                state.counters["family_share"] = double(made[1]) / std::max(made[0], 1u);
            }
            state.SetIterationTime(std::chrono::duration<double>(kWindow).count());
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
BENCHMARK(BM_WriterBeside)
    ->DenseRange(0, 3)
    ->ArgName("neighbour")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// An unrelated program that takes and lets go a write lock on a byte of a file of its own in a
// loop, as fast as it can: its pairs in `appends`, the longest pair in `longestNs`.
Neighbour::Flags &lockCaller(std::optional<Neighbour> &neighbour)
{
    neighbour.emplace([](Neighbour::Flags &flags) {
        using Clock = std::chrono::steady_clock;
        const auto path = tableDir() / "UNRELATED.LCK";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0)
            return 1;
        flags.ready.store(true);
        Neighbour::waitFor(flags.go);
        while (!flags.stop.load(std::memory_order_relaxed)) {
            const Clock::time_point start = Clock::now();
            if (!classicLock(fd, F_WRLCK, 0, 1, false) || !classicLock(fd, F_UNLCK, 0, 1, false))
                return 1;
            const std::int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
            if (took > flags.longestNs.load(std::memory_order_relaxed))
                flags.longestNs.store(took, std::memory_order_relaxed);
            flags.appends.fetch_add(1, std::memory_order_relaxed);
        }
        return 0;
    });
    return neighbour->flags();
}

// What an unrelated program's lock calls lose beside programs of ours appending: its pairs a
// second beside them against alone, in three alternating rounds of 1 s each (`range(0)`
// programs of ours, each appending to a shared table of its own, or with `range(1)` all
// appending to one). On a busy machine the programs of ours also take processor time from
// it, so each round also counts its pairs beside as many programs that only spin: what the
// writers cost beyond their processor time is the ratio beside them against that one.
// Counters: the pairs a second alone, beside ours and beside the spinning programs, the
// ratios of both to alone, the longest pair of each, the appends of ours a second and, of
// programs on one table, the slowest one's appends in all rounds as a share of the fastest
// one's.
void BM_LockCallsBeside(benchmark::State &state)
{
    const int programs = int(state.range(0));
    const bool oneTable = state.range(1) != 0;
    constexpr int kRounds = 3;
    constexpr std::chrono::milliseconds kWindow(1000);
    constexpr std::uint32_t kSize = 1000;
    for (auto _ : state) {
        try {
            std::optional<Neighbour> neighbour;
            Neighbour::Flags &caller = lockCaller(neighbour);
            caller.go.store(true);
            // The caller's pairs in a window after a short start, its longest pair, and what
            // `counts` says each program of ours appended in the window.
            const auto window = [&](std::int64_t &longestNs, const std::function<std::vector<std::uint32_t>()> &counts) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const std::uint32_t pairs = caller.appends.load();
                std::vector<std::uint32_t> made = counts();
                caller.longestNs.store(0);
                std::this_thread::sleep_for(kWindow);
                longestNs = std::max(longestNs, caller.longestNs.load());
                const std::vector<std::uint32_t> after = counts();
                for (std::size_t p = 0; p < made.size(); ++p)
                    made[p] = after[p] - made[p];
                return std::make_pair(caller.appends.load() - pairs, made);
            };
            std::uint64_t alone = 0, beside = 0, besideSpinning = 0, appends = 0;
            std::int64_t longestAlone = 0, longestBeside = 0, longestSpinning = 0;
            std::vector<std::uint64_t> each; // of each program of ours, its appends in all windows
            for (int round = 0; round < kRounds; ++round) {
                const auto nothing = [] { return std::vector<std::uint32_t>{}; };
                alone += window(longestAlone, nothing).first;
                {
                    std::vector<std::unique_ptr<Neighbour>> spinning;
                    for (int p = 0; p < programs; ++p)
                        spinning.push_back(std::make_unique<Neighbour>([](Neighbour::Flags &flags) {
                            flags.ready.store(true);
                            while (!flags.stop.load(std::memory_order_relaxed)) {
                            }
                            return 0;
                        }));
                    besideSpinning += window(longestSpinning, nothing).first;
                }
                std::vector<std::unique_ptr<OtherWriters>> writers;
                for (int p = 0; p < (oneTable ? 1 : programs); ++p)
                    writers.push_back(std::make_unique<OtherWriters>(sharedCopy(kSize, "SH_W" + std::to_string(p)),
                                                                     oneTable ? programs : 1, 0));
                for (const auto &w : writers)
                    w->go();
                const auto [pairs, inWindow] = window(longestBeside, [&] {
                    std::vector<std::uint32_t> n;
                    for (const auto &w : writers)
                        for (int p = 0; p < (oneTable ? programs : 1); ++p)
                            n.push_back(w->appends(p));
                    return n;
                });
                beside += pairs;
                for (const auto &w : writers)
                    if (!w->stop())
                        throw std::runtime_error("a writer failed");
                each.resize(inWindow.size());
                for (std::size_t p = 0; p < inWindow.size(); ++p) {
                    each[p] += inWindow[p];
                    appends += inWindow[p];
                }
            }
            if (!neighbour->finish())
                throw std::runtime_error("the lock caller failed");
            const double seconds = kRounds * std::chrono::duration<double>(kWindow).count();
            state.counters["pairs_alone"] = double(alone) / seconds;
            state.counters["pairs_beside"] = double(beside) / seconds;
            state.counters["ratio"] = double(beside) / double(std::max<std::uint64_t>(alone, 1));
            state.counters["pairs_spinning"] = double(besideSpinning) / seconds;
            state.counters["ratio_spinning"] = double(besideSpinning) / double(std::max<std::uint64_t>(alone, 1));
            state.counters["longest_alone_us"] = double(longestAlone) / 1e3;
            state.counters["longest_beside_us"] = double(longestBeside) / 1e3;
            state.counters["longest_spinning_us"] = double(longestSpinning) / 1e3;
            state.counters["appends"] = double(appends) / seconds;
            if (oneTable) {
                const auto [fewest, most] = std::minmax_element(each.begin(), each.end());
                state.counters["slowest_share"] = double(*fewest) / double(std::max<std::uint64_t>(*most, 1));
            }
            state.SetIterationTime(3 * seconds);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
BENCHMARK(BM_LockCallsBeside)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({2, 1})
    ->ArgNames({"programs", "one_table"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// Four programs appending 20,000 records each, a commit for each, to one shared table of
// 1,000 records with both tags; the time runs from their start until the last has finished.
void BM_FourWritersAppend(benchmark::State &state)
{
    constexpr int kPrograms = 4;
    constexpr std::uint32_t kAppends = 20000;
    for (auto _ : state) {
        state.PauseTiming();
        const auto path = sharedCopy(1000);
        OtherWriters writers(path, kPrograms, kAppends);
        state.ResumeTiming();
        writers.go();
        if (!writers.stop())
            state.SkipWithError("a writer failed");
    }
    state.SetItemsProcessed(state.iterations() * kPrograms * kAppends);
}
BENCHMARK(BM_FourWritersAppend)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 20,000 steps through the code order of a shared table of 100,000 records (back to the top
// at its end), alone (arg 0) and while another program appends all the while (arg 1).
void BM_SharedSkipWhileAppending(benchmark::State &state)
{
    constexpr int kSteps = 20000;
    const auto path = sharedCopy(kRecords);
    std::optional<OtherWriters> others;
    if (state.range(0) != 0)
        others.emplace(path, 1, 0);
    xbase::WorkArea area(path, {xbase::Sharing::Shared});
    xbase::WorkAreaOrders orders(area);
    orders.setOrder(kCodeTag.name);
    orders.goTop();
    if (others)
        others->go();
    for (auto _ : state)
        for (int i = 0; i < kSteps; ++i) {
            orders.skip();
            if (area.eof())
                orders.goTop();
        }
    if (others && !others->stop())
        state.SkipWithError("the other writer failed");
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_SharedSkipWhileAppending)->Arg(0)->Arg(1)->ArgName("writer")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
