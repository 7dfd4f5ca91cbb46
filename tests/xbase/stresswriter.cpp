// One writer of the index stress test (stress_test.cpp): a program that shares the stress
// table with others and, driven by a fixed seed, appends records, changes their key fields and memos,
// deletes and recalls them, committing each change and logging on stdout what is committed
// (line format: stresstable.h).
//
//   stresswriter TABLE ROUND SLOT SEED OPERATIONS [--kill-at-page-write N] [--file-size-limit BYTES]
//
// It changes only the records of its slot (see stresstable.h), so the last "ok" line for a
// record is its committed state.
//   --kill-at-page-write N   the program kills itself right after the Nth index page it
//                            writes in place (in the middle of a change or after its last page)
//   --file-size-limit BYTES  once the table is open, writes past BYTES into any file fail
//                            as on a full disk
//   --reindexes PERCENT      that share of the operations rebuilds every tag (a whole write of
//                            the shared index, beside the other programs' changes)
// A failed change is logged, the table opened anew and the work goes on; the program gives up
// with exit status 2 when that reopen fails or after the fifth failed change. Exit status 0
// after "done", 1 for wrong arguments.
#include "stresstable.h"

#include "xbase/errors.h"
#include "xbase/file.h"
#include "xbase/log.h"
#include "xbase/orders.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace xbase;
using namespace xbasetest::stress;

namespace {

struct Options
{
    std::filesystem::path table;
    long round = 0;
    long slot = 0;
    unsigned seed = 0;
    long operations = 0;
    long killAtPageWrite = 0; // 0: never
    std::optional<std::uintmax_t> fileSizeLimit;
    long reindexes = 0; // percent of the operations
};

std::optional<Options> parse(int argc, char **argv)
{
    if (argc < 6)
        return std::nullopt;
    try {
        Options options;
        options.table = argv[1];
        options.round = std::stol(argv[2]);
        options.slot = std::stol(argv[3]);
        options.seed = unsigned(std::stoul(argv[4]));
        options.operations = std::stol(argv[5]);
        for (int i = 6; i + 1 < argc; i += 2) {
            const std::string name = argv[i];
            if (name == "--kill-at-page-write")
                options.killAtPageWrite = std::stol(argv[i + 1]);
            else if (name == "--file-size-limit")
                options.fileSizeLimit = std::stoull(argv[i + 1]);
            else if (name == "--reindexes")
                options.reindexes = std::stol(argv[i + 1]);
            else
                return std::nullopt;
        }
        if (argc % 2 || options.slot < 0 || options.slot >= kMaxWriters || options.operations >= kIdsPerOwner
            || options.reindexes < 0 || options.reindexes > 100)
            return std::nullopt;
        return options;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// One write per line: a line is in the log whole or not at all, whenever the program dies.
void report(std::string line)
{
    for (char &c : line)
        if (c == '\n')
            c = ' ';
    line += '\n';
    for (std::size_t at = 0; at < line.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + at, line.size() - at);
        if (n <= 0)
            ::_exit(3);
        at += std::size_t(n);
    }
}

std::string describe(const std::exception &e)
{
    return (dynamic_cast<const CorruptFile *>(&e) ? "CorruptFile: " : "") + std::string(e.what());
}

void limitFileSize(std::uintmax_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

constexpr int kFailuresBeforeGivingUp = 5;

class Writer
{
public:
    explicit Writer(const Options &options) : m_options(options), m_random(options.seed)
    {
        open();
        adoptSlotRecords();
    }

    void run()
    {
        for (long n = 0; n < m_options.operations; ++n)
            step();
        try {
            m_orders->flush();
            m_orders.reset();
            m_area->close();
        } catch (const std::exception &e) {
            report("fail 0|" + describe(e));
            std::exit(2);
        }
        report("done");
    }

private:
    long owner() const { return m_options.round * kMaxWriters + m_options.slot + 1; }
    unsigned below(unsigned n) { return unsigned(m_random() % n); }

    void open()
    {
        m_orders.reset();
        m_area.reset();
        m_area = std::make_unique<WorkArea>(m_options.table, OpenOptions{Sharing::Shared, Access::ReadWrite});
        m_orders = std::make_unique<WorkAreaOrders>(*m_area);
        // Moves go through a tag, as a program browsing the table makes them.
        m_orders->setOrder(tags()[std::size_t(m_options.slot) % tags().size()].name);
    }

    void adoptSlotRecords()
    {
        for (std::uint32_t recno = 1; recno <= m_area->recordCount(); ++recno) {
            m_area->goTo(recno);
            if (slotOf(Record::read(*m_area).id) == m_options.slot)
                m_own.push_back(recno);
        }
    }

    void step()
    {
        const bool reindexing = m_options.reindexes > 0 && below(100) < unsigned(m_options.reindexes);
        const unsigned dice = below(100);
        m_recno = 0;
        try {
            if (reindexing)
                m_orders->reindex();
            else if (m_own.empty() || dice < 40)
                append();
            else if (dice < 80)
                replace(m_own[below(unsigned(m_own.size()))]);
            else
                toggleDeleted(m_own[below(unsigned(m_own.size()))]);
        } catch (const std::exception &e) {
            report("fail " + std::to_string(m_recno) + '|' + describe(e));
            if (++m_failures == kFailuresBeforeGivingUp)
                std::exit(2);
            dropChange();
            reopen();
        }
    }

    // As a program whose user cancels after the error message: the failed change is not
    // tried again when the area closes.
    void dropChange()
    {
        try {
            m_area->refresh();
        } catch (const std::exception &e) {
            report("fail " + std::to_string(m_recno) + "|refresh: " + describe(e));
        }
    }

    void reopen()
    {
        try {
            open();
        } catch (const std::exception &e) {
            report("fail 0|" + describe(e));
            std::exit(2);
        }
    }

    void append()
    {
        Record record;
        record.id = owner() * kIdsPerOwner + ++m_appended;
        record.code = randomCode();
        record.num = long(below(40));
        record.status = randomStatus();
        record.longText = randomLongText(m_random);
        record.note = randomNote(record.id, m_random);
        report("try " + record.encode());
        m_area->appendBlank();
        record.write(*m_area);
        m_area->commit();
        m_own.push_back(m_area->recNo());
        report("ok " + Record::read(*m_area).encode());
    }

    void replace(std::uint32_t recno)
    {
        m_recno = recno;
        m_orders->goTo(recno);
        Record record = Record::read(*m_area);
        for (unsigned changes = 1 + below(3); changes > 0; --changes) {
            switch (below(5)) {
            case 0: record.code = randomCode(); break;
            case 1: record.num = long(below(40)); break;
            case 2: record.status = randomStatus(); break;
            case 3: record.note = randomNote(record.id, m_random); break;
            default: record.longText = randomLongText(m_random); break;
            }
        }
        report("try " + record.encode());
        record.write(*m_area);
        m_area->commit();
        report("ok " + Record::read(*m_area).encode());
    }

    void toggleDeleted(std::uint32_t recno)
    {
        m_recno = recno;
        m_orders->goTo(recno);
        Record record = Record::read(*m_area);
        record.deleted = !record.deleted;
        report("try " + record.encode());
        if (record.deleted)
            m_area->deleteRecord();
        else
            m_area->recall();
        report("ok " + Record::read(*m_area).encode());
    }

    // Few codes, so that many records share a key (UPPER folds the two cases).
    std::string randomCode()
    {
        static constexpr std::string_view letters = "aAbBcCdD";
        return std::string{letters[below(8)], letters[below(8)], char('0' + below(3))};
    }

    char randomStatus() { return "AABX"[below(4)]; }

    Options m_options;
    std::mt19937 m_random;
    std::unique_ptr<WorkArea> m_area;
    std::unique_ptr<WorkAreaOrders> m_orders;
    std::vector<std::uint32_t> m_own; // record numbers of this slot's records
    long m_appended = 0;
    std::uint32_t m_recno = 0; // of the change in progress; 0 for an append
    int m_failures = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: stresswriter TABLE ROUND SLOT SEED OPERATIONS [--kill-at-page-write N] "
                     "[--file-size-limit BYTES] [--reindexes PERCENT]\n";
        return 1;
    }
    setLogSink([](const std::string &line) { report("note " + line); });
    if (options->killAtPageWrite > 0)
        setPageWriteObserver([pages = 0L, last = options->killAtPageWrite](std::size_t, std::size_t) mutable {
            if (++pages == last)
                std::raise(SIGKILL);
        });
    std::unique_ptr<Writer> writer;
    try {
        writer = std::make_unique<Writer>(*options);
    } catch (const std::exception &e) {
        report("fail 0|" + describe(e));
        return 2;
    }
    if (options->fileSizeLimit)
        limitFileSize(*options->fileSizeLimit);
    writer->run();
    return 0;
}
