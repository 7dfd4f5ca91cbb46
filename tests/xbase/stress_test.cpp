// Several programs change one shared table with four tags and a memo field at once
// (stresswriter), some of them also rebuilding every tag now and then (a whole write of the
// shared index), while some are killed from outside, some kill themselves at an index page
// write and some run on a full disk. After each round the table must hold every change a
// writer committed and none it was told had failed, memos included (a record showing another
// record's memo is found so); then the table is the truth: every record must be found by each
// of its keys, once, and no tag may hold anything else; first as a program that opens the
// table shared sees it, then after an exclusive open, which must find nothing left to repair.
// No page of the index may be used twice (by two trees, or by a tree and the free list, whose
// pages the writers' splits and repairs take).
//
// Nobody damages a file here: a writer told its index was damaged, or a change reported failed
// for anything but a full disk, is a fault of this layer.
//
// A round that finds problems reports them with its seeds and the writers' fates, then
// rebuilds the index, so that the next round's findings are its own.
//
// The suite runs a few rounds with fixed seeds; BMV_INDEX_STRESS_ROUNDS and
// BMV_INDEX_STRESS_SEED run more rounds or other seeds (a new table every 20 rounds), as
// scripts/index-stress.sh does.
#include "deletedshown.h"
#include "indexpages.h"
#include "stresstable.h"
#include "tempdir.h"

#include "xbase/file.h"
#include "xbase/log.h"
#include "xbase/orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace xbase;
using namespace xbasetest;
using namespace xbasetest::stress;

namespace {

constexpr long kSuiteRounds = 10;
constexpr long kRoundsPerTable = 20;
constexpr long kRoundsPerProgressLine = 5;
constexpr long kOperations = 80;
constexpr std::uint32_t kStartRecords = 150;
constexpr auto kRoundTimeout = std::chrono::seconds(120);
constexpr std::size_t kProblemsShown = 40;

long environmentNumber(const char *name, long fallback)
{
    const char *text = std::getenv(name);
    return text && *text ? std::stol(text) : fallback;
}

// A full disk is a file size limit: at some bytes past the index's size it stops the index
// (and a table that reaches it) from growing; past the table's size it stops the table from
// growing. A full disk never fails a write over bytes a file already has, so the limit is
// never below the index's size.
enum class Fate { Survives, KilledAtPageWrite, KilledFromOutside, IndexDiskFull, TableDiskFull };

struct WriterPlan
{
    long slot = 0;
    unsigned seed = 0;
    Fate fate = Fate::Survives;
    long at = 0; // the page write, the number of commits or the bytes the fate names
    long reindexes = 0; // percent of its operations that rebuild every tag
    long operations = kOperations;
};

std::string describe(const WriterPlan &plan)
{
    std::string text = "writer " + std::to_string(plan.slot) + " (seed " + std::to_string(plan.seed) + ", ";
    if (plan.reindexes > 0)
        text += std::to_string(plan.reindexes) + " % reindexes, ";
    switch (plan.fate) {
    case Fate::Survives: return text + "never killed)";
    case Fate::KilledAtPageWrite: return text + "kills itself at index page write " + std::to_string(plan.at) + ")";
    case Fate::KilledFromOutside: return text + "killed from outside after " + std::to_string(plan.at) + " commits)";
    case Fate::IndexDiskFull: return text + "disk full " + std::to_string(plan.at) + " bytes past the index's size)";
    case Fate::TableDiskFull: return text + "disk full " + std::to_string(plan.at) + " bytes past the table's size)";
    }
    return text;
}

bool fullDisk(const WriterPlan &plan) { return plan.fate == Fate::IndexDiskFull || plan.fate == Fate::TableDiskFull; }

std::vector<WriterPlan> planRound(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<WriterPlan> plans(2 + random() % 3);
    for (std::size_t slot = 0; slot < plans.size(); ++slot) {
        WriterPlan &plan = plans[slot];
        plan.slot = long(slot);
        plan.seed = unsigned(random());
        plan.fate = Fate(random() % 5);
        switch (plan.fate) {
        case Fate::Survives: break;
        case Fate::KilledAtPageWrite: plan.at = 1 + long(random() % (3 * kOperations)); break;
        case Fate::KilledFromOutside: plan.at = 1 + long(random() % kOperations); break;
        case Fate::IndexDiskFull:
        case Fate::TableDiskFull: plan.at = long(random() % 8192); break;
        }
        // Taken from the writer's seed, so that the other draws stay as they were.
        plan.reindexes = plan.seed % 3 == 0 ? 10 : 0;
    }
    return plans;
}

// What one writer's log says.
struct WriterLog
{
    std::vector<Record> committed; // in the order of the commits
    std::vector<Record> uncertain; // changes begun but not ended: the table may hold them or not
    std::vector<Record> refused;   // changes reported as failed: the table must not hold them
    std::vector<std::string> failures;
    std::vector<std::string> notes; // the table layer's log lines
    bool done = false;
};

WriterLog readLog(const std::string &text)
{
    WriterLog log;
    std::optional<Record> pending;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (word == "note") {
            log.notes.push_back(rest);
            continue;
        }
        if (word == "done") {
            log.done = true;
            continue;
        }
        if (word == "fail") {
            const std::size_t bar = rest.find('|');
            const std::string recno = rest.substr(0, bar);
            log.failures.push_back((recno == "0" ? std::string() : "record " + recno + ": ")
                                   + (bar == std::string::npos ? rest : rest.substr(bar + 1)));
            if (pending)
                log.refused.push_back(*pending);
            pending.reset();
            continue;
        }
        const std::optional<Record> record = Record::decode(rest);
        if (!record || (word != "try" && word != "ok")) {
            log.failures.push_back("unreadable log line \"" + line + "\"");
            continue;
        }
        if (word == "try") {
            pending = record;
        } else {
            log.committed.push_back(*record);
            pending.reset();
        }
    }
    if (pending) // the writer died in the middle of this change
        log.uncertain.push_back(*pending);
    return log;
}

std::size_t commitsLogged(const std::string &log)
{
    std::size_t commits = log.rfind("ok ", 0) == 0;
    for (std::size_t at = 0; (at = log.find("\nok ", at)) != std::string::npos; ++at)
        ++commits;
    return commits;
}

// A writer program with its stdout and stderr read through pipes, which no file size limit
// of the writer cuts short.
class WriterProcess
{
public:
    explicit WriterProcess(const std::vector<std::string> &arguments)
    {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        const int result = ::posix_spawn(&m_pid, BMV_STRESS_WRITER, &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
        ::fcntl(m_err, F_SETFL, O_NONBLOCK);
        if (result != 0)
            throw std::runtime_error(std::string("cannot start the writer: ") + std::strerror(result));
    }
    ~WriterProcess()
    {
        if (!m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }
    WriterProcess(const WriterProcess &) = delete;
    WriterProcess &operator=(const WriterProcess &) = delete;

    // Reads what the writer wrote so far; true once it has ended and all is read.
    bool poll()
    {
        if (!m_status) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
        }
        drain(m_out, m_output);
        drain(m_err, m_errors);
        return m_status.has_value();
    }
    void kill() { ::kill(m_pid, SIGKILL); }
    void awaitEnd()
    {
        while (!poll())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    const std::string &output() const { return m_output; }
    const std::string &errors() const { return m_errors; }
    int status() const { return *m_status; }

private:
    static void drain(int fd, std::string &into)
    {
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            into.append(buffer, std::size_t(n));
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_output, m_errors;
    std::optional<int> m_status;
};

std::string describeStatus(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
bool finished(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// A full disk must be named as the cause of a failure it brings.
bool namesFullDisk(const std::string &failure)
{
    return failure.find(std::strerror(EFBIG)) != std::string::npos
        || failure.find(std::strerror(ENOSPC)) != std::string::npos;
}

std::string shown(const std::string &key) { return '"' + trimmedRight(key) + '"'; }

std::string describe(const Record &record)
{
    return "record " + std::to_string(record.recno) + " (ID " + std::to_string(record.id) + ")";
}

bool sameExceptRecno(Record a, const Record &b)
{
    a.recno = b.recno;
    return a == b;
}

// The records of the table, read as they are on disk.
std::vector<Record> tableRecords(const std::filesystem::path &table)
{
    WorkArea area(table, OpenOptions{Sharing::Shared, Access::ReadOnly});
    std::vector<Record> records;
    for (std::uint32_t recno = 1; recno <= area.recordCount(); ++recno) {
        area.goTo(recno);
        records.push_back(Record::read(area));
    }
    return records;
}

// Compares one tag, as the area that opened the table sees it, with the keys the table's
// records have: a walk from the top counts its keys, a seek and a walk over the scope of
// each key find the records holding that key.
class TagCheck
{
public:
    TagCheck(WorkArea &area, WorkAreaOrders &orders, std::size_t tag, const std::vector<Record> &records,
             std::vector<std::string> &problems)
        : m_area(area), m_orders(orders), m_tag(tag), m_name(tags()[tag].name), m_records(records),
          m_problems(problems), m_limit(2 * records.size() + 100)
    {
    }

    void run()
    {
        if (!m_orders.setOrder(m_name)) {
            report(" is missing");
            return;
        }
        std::map<std::string, std::vector<std::uint32_t>> owners; // key -> the records that have it
        std::size_t admitted = 0;
        for (const Record &record : m_records)
            if (const std::optional<std::string> key = record.key(m_tag)) {
                owners[*key].push_back(record.recno);
                ++admitted;
            }
        const std::vector<std::uint32_t> all = walk();
        if (all.size() > m_limit)
            report(": a walk from the top does not end");
        else if (all.size() != admitted)
            report(" holds " + std::to_string(all.size()) + " keys for the " + std::to_string(admitted)
                   + " records its condition admits");
        for (const auto &[key, recnos] : owners)
            checkKey(key, recnos);
        std::map<std::uint32_t, std::size_t> walked;
        for (const std::uint32_t recno : all)
            ++walked[recno];
        for (const auto &[recno, count] : walked)
            if (count > m_found[recno])
                report(" holds " + std::to_string(count - m_found[recno]) + " key(s) that no record has for "
                       + whose(recno));
    }

private:
    // Walks through the tag (or the scope set); stops past the limit.
    std::vector<std::uint32_t> walk()
    {
        std::vector<std::uint32_t> recnos;
        for (m_orders.goTop(); !m_area.eof() && recnos.size() <= m_limit; m_orders.skip())
            recnos.push_back(m_area.recNo());
        return recnos;
    }

    void checkKey(const std::string &key, const std::vector<std::uint32_t> &owners)
    {
        const bool sought = m_orders.seek(key, SeekMatch::Exact);
        if (!sought || std::find(owners.begin(), owners.end(), m_area.recNo()) == owners.end())
            report(": a seek of " + shown(key) + " finds "
                   + (sought ? "record " + std::to_string(m_area.recNo()) : std::string("nothing"))
                   + ", not one of the records that have that key");
        m_orders.setTopScope(key);
        m_orders.setBottomScope(key);
        std::map<std::uint32_t, std::size_t> counts;
        for (const std::uint32_t recno : walk())
            ++counts[recno];
        m_orders.setTopScope(std::nullopt);
        m_orders.setBottomScope(std::nullopt);
        for (const std::uint32_t recno : owners) {
            const std::size_t count = counts[recno];
            if (count == 0)
                report(" lacks the key " + shown(key) + " of " + describe(m_records[recno - 1]));
            else if (count > 1)
                report(" holds the key " + shown(key) + " of " + describe(m_records[recno - 1]) + " "
                       + std::to_string(count) + " times");
            counts.erase(recno);
            m_found[recno] += count;
        }
        for (const auto &[recno, count] : counts) {
            report(" holds the key " + shown(key) + " for " + whose(recno));
            m_found[recno] += count;
        }
    }

    std::string whose(std::uint32_t recno) const
    {
        if (recno == 0 || recno > m_records.size())
            return "a record beyond the table's " + std::to_string(m_records.size());
        const Record &record = m_records[recno - 1];
        const std::optional<std::string> key = record.key(m_tag);
        return describe(record) + (key ? ", whose key is " + shown(*key) : ", which its FOR condition leaves out");
    }

    void report(const std::string &problem) { m_problems.push_back("tag " + m_name + problem); }

    WorkArea &m_area;
    WorkAreaOrders &m_orders;
    std::size_t m_tag;
    std::string m_name;
    const std::vector<Record> &m_records;
    std::vector<std::string> &m_problems;
    std::size_t m_limit;
    std::map<std::uint32_t, std::size_t> m_found; // keys found by the seeks, by record
};

// Opens the table as a program does and checks every tag; repair notes of the table layer
// are reported with the problems they explain.
std::vector<std::string> indexProblems(const std::filesystem::path &table, Sharing sharing,
                                       const std::vector<Record> &records)
{
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    setLogSink([&notes](const std::string &line) { notes.push_back(line); });
    try {
        WorkArea area(table, OpenOptions{sharing, Access::ReadWrite});
        WorkAreaOrders orders(area);
        for (std::size_t tag = 0; tag < tags().size(); ++tag)
            TagCheck(area, orders, tag, records, problems).run();
        orders.flush();
    } catch (const std::exception &e) {
        problems.push_back(std::string("the check failed: ") + e.what());
    }
    setLogSink({});
    // Writers were killed, not the machine: an index that disagrees with the table without a
    // change left half done (which the "changing" mark repairs first), or a memo pointer past
    // the memo file's end, is this layer's fault.
    for (const std::string &note : notes)
        if (note.find("nicht ordnungsgemäß geschlossen") != std::string::npos
            && note.find("neu aufgebaut") != std::string::npos)
            problems.push_back("the open after the round found tags that disagree with the table");
        else if (note.find("hinter dem Ende der Memodatei") != std::string::npos)
            problems.push_back("the open after the round found memo pointers past the memo file's end");
    if (!problems.empty())
        for (const std::string &note : notes)
            problems.push_back("table layer: " + note);
    return problems;
}

// The problems in the order first seen, each once with how often it came.
std::string summary(const std::vector<std::string> &problems)
{
    std::vector<std::pair<std::string, std::size_t>> distinct;
    for (const std::string &problem : problems) {
        const auto seen = std::find_if(distinct.begin(), distinct.end(), [&](const auto &d) { return d.first == problem; });
        if (seen == distinct.end())
            distinct.emplace_back(problem, 1);
        else
            ++seen->second;
    }
    std::string text = std::to_string(problems.size()) + " problem(s):";
    for (std::size_t i = 0; i < distinct.size() && i < kProblemsShown; ++i)
        text += "\n  " + distinct[i].first + (distinct[i].second > 1 ? " (" + std::to_string(distinct[i].second) + " times)" : "");
    if (distinct.size() > kProblemsShown)
        text += "\n  ... and " + std::to_string(distinct.size() - kProblemsShown) + " more";
    return text;
}

// The index's pages as the shared open after each round leaves them, summed over rounds.
struct PageTally
{
    long rounds = 0;
    std::size_t pages = 0, treePages = 0, freePages = 0, unreached = 0;

    void add(const PageUse &use, std::size_t unreachedPages)
    {
        ++rounds;
        pages += use.pages;
        treePages += use.treePages;
        freePages += use.freePages;
        unreached += unreachedPages;
    }

    PageTally &operator+=(const PageTally &other)
    {
        rounds += other.rounds;
        pages += other.pages;
        treePages += other.treePages;
        freePages += other.freePages;
        unreached += other.unreached;
        return *this;
    }

    std::string text() const
    {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f", treePages == 0 ? 0.0 : double(pages) / double(treePages));
        return "index pages after " + std::to_string(rounds) + " round(s): " + std::to_string(pages) + " in all, "
            + std::to_string(treePages) + " in trees, " + std::to_string(freePages) + " free, "
            + std::to_string(unreached) + " reached by nothing; " + ratio + " times the pages the trees use";
    }
};

class StressTable
{
public:
    StressTable(const std::filesystem::path &directory, unsigned baseSeed)
        : m_table(directory / "STRESS.DBF"), m_baseSeed(baseSeed)
    {
        std::filesystem::create_directories(directory);
        WorkArea::create(m_table, structure());
        buildIndex();
        WorkArea area(m_table, OpenOptions{Sharing::Exclusive, Access::ReadWrite});
        WorkAreaOrders orders(area);
        // Records of no writer's slot: never changed, they must stay found all along.
        std::mt19937 random(baseSeed);
        for (std::uint32_t n = 1; n <= kStartRecords; ++n) {
            Record record{n,           n % 11 == 0, long(n), std::string(1, "aAbBcC"[n % 6]) + std::to_string(n % 3),
                          long(n % 40), "ABX"[n % 3], randomLongText(random), randomNote(long(n), random)};
            area.appendBlank();
            record.write(area);
            if (record.deleted)
                area.deleteRecord();
            area.commit();
            m_committed[record.id] = record;
        }
        orders.flush();
        area.close();
    }

    // Runs one round of writers planned from the seeds and reports what it finds as test
    // failures.
    void round(long number)
    {
        const unsigned seed = m_baseSeed * 1000003u + unsigned(number);
        round(number, planRound(seed),
              "round " + std::to_string(number) + " (BMV_INDEX_STRESS_SEED=" + std::to_string(m_baseSeed)
                  + " BMV_INDEX_STRESS_ROUNDS=" + std::to_string(number + 1) + ")");
    }

    void round(long number, const std::vector<WriterPlan> &plans, std::string context)
    {
        context += "; writers:";
        for (const WriterPlan &plan : plans)
            context += "\n  " + describe(plan);

        std::vector<std::string> problems;
        std::vector<Record> uncertain, refused;
        runWriters(number, plans, problems, uncertain, refused);
        const std::vector<Record> records = tableRecords(m_table);
        checkTable(records, uncertain, refused, problems);
        for (const std::string &problem : indexProblems(m_table, Sharing::Shared, records))
            problems.push_back("shared open: " + problem);
        const std::filesystem::path index = companionPath(m_table, ".CDX");
        const PageUse use = pageUse(index);
        for (const std::string &problem : use.problems)
            problems.push_back("index pages: " + problem);
        // Pages a killed or failed write left to nothing are taken back by the repair after it.
        const std::vector<std::uint32_t> unreached = use.unreached();
        if (use.problems.empty() && !unreached.empty())
            problems.push_back("index pages: " + std::to_string(unreached.size()) + " of " + std::to_string(use.pages)
                               + " are reached by no tree, header or free list, the first at "
                               + std::to_string(unreached.front()));
        m_pages.add(use, unreached.size());
        const std::string indexBefore = readBytes(index);
        const std::vector<std::string> exclusive = indexProblems(m_table, Sharing::Exclusive, records);
        for (const std::string &problem : exclusive)
            problems.push_back("exclusive open: " + problem);
        if (readBytes(index) != indexBefore)
            problems.push_back("the exclusive open rewrote the index: it repaired what the shared open left as it was");

        if (problems.empty())
            return;
        ADD_FAILURE() << context << "\n" << summary(problems);
        buildIndex(); // so that the next round's findings are its own
    }

    const PageTally &pages() const { return m_pages; }

private:
    // A production index with every tag, built from the table's records.
    void buildIndex()
    {
        std::filesystem::remove(companionPath(m_table, ".CDX"));
        WorkArea area(m_table, OpenOptions{Sharing::Exclusive, Access::ReadWrite});
        WorkAreaOrders orders(area);
        for (const TagDefinition &tag : tags())
            orders.createTag(tag);
        orders.flush();
    }

    struct Running
    {
        WriterPlan plan;
        std::unique_ptr<WriterProcess> process;
    };

    void runWriters(long number, const std::vector<WriterPlan> &plans, std::vector<std::string> &problems,
                    std::vector<Record> &uncertain, std::vector<Record> &refused)
    {
        std::vector<Running> writers;
        for (const WriterPlan &plan : plans) {
            std::vector<std::string> arguments{"stresswriter",         m_table.string(),
                                               std::to_string(number), std::to_string(plan.slot),
                                               std::to_string(plan.seed), std::to_string(plan.operations)};
            if (plan.fate == Fate::KilledAtPageWrite)
                arguments.insert(arguments.end(), {"--kill-at-page-write", std::to_string(plan.at)});
            if (plan.reindexes > 0)
                arguments.insert(arguments.end(), {"--reindexes", std::to_string(plan.reindexes)});
            if (fullDisk(plan)) {
                const std::filesystem::path full = plan.fate == Fate::IndexDiskFull ? companionPath(m_table, ".CDX") : m_table;
                const std::uintmax_t limit = std::max(std::filesystem::file_size(full) + std::uintmax_t(plan.at),
                                                      std::filesystem::file_size(companionPath(m_table, ".CDX")));
                arguments.insert(arguments.end(), {"--file-size-limit", std::to_string(limit)});
            }
            writers.push_back({plan, std::make_unique<WriterProcess>(arguments)});
        }
        waitFor(writers, problems);
        for (const Running &writer : writers)
            judge(writer, problems, uncertain, refused);
    }

    static void waitFor(std::vector<Running> &writers, std::vector<std::string> &problems)
    {
        const auto deadline = std::chrono::steady_clock::now() + kRoundTimeout;
        for (;;) {
            bool running = false;
            for (Running &writer : writers) {
                if (writer.process->poll())
                    continue;
                running = true;
                if (writer.plan.fate == Fate::KilledFromOutside
                    && commitsLogged(writer.process->output()) >= std::size_t(writer.plan.at))
                    writer.process->kill();
            }
            if (!running)
                return;
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (Running &writer : writers) {
            if (writer.process->poll())
                continue;
            problems.push_back(describe(writer.plan) + " did not end within "
                               + std::to_string(std::chrono::seconds(kRoundTimeout).count()) + " s");
            writer.process->kill();
            writer.process->awaitEnd();
        }
    }

    // Checks how the writer ended, takes over what it committed and notes its unfinished and
    // failed changes.
    void judge(const Running &writer, std::vector<std::string> &problems, std::vector<Record> &uncertain,
               std::vector<Record> &refused)
    {
        const WriterLog log = readLog(writer.process->output());
        const int status = writer.process->status();
        const bool onFullDisk = fullDisk(writer.plan);
        const bool mayBeKilled = writer.plan.fate == Fate::KilledAtPageWrite || writer.plan.fate == Fate::KilledFromOutside;
        const bool endedAsPlanned = (finished(status) && log.done) || (mayBeKilled && killed(status))
            || (onFullDisk && WIFEXITED(status) && WEXITSTATUS(status) == 2);
        std::vector<std::string> found;
        if (!endedAsPlanned)
            found.push_back("ended with " + describeStatus(status) + (log.done ? "" : " before its last operation"));
        for (const std::string &failure : log.failures)
            if (!onFullDisk || !namesFullDisk(failure))
                found.push_back((onFullDisk ? "failed without naming the full disk: " : "failed: ") + failure);
        if (!writer.process->errors().empty())
            found.push_back("wrote to stderr: " + writer.process->errors());
        for (const std::string &note : log.notes)
            if (note.find("beschädigt") != std::string::npos)
                found.push_back("was told of damage: " + note);
        if (!found.empty())
            for (const std::string &note : log.notes)
                found.push_back("table layer: " + note);
        for (const std::string &problem : found)
            problems.push_back(describe(writer.plan) + ": " + problem);
        for (const Record &record : log.committed)
            m_committed[record.id] = record;
        uncertain.insert(uncertain.end(), log.uncertain.begin(), log.uncertain.end());
        refused.insert(refused.end(), log.refused.begin(), log.refused.end());
    }

    // The table must hold every committed record as committed; a change a writer did not see
    // through may be there or not, one reported as failed must not. Then the table is what
    // later rounds start from.
    void checkTable(const std::vector<Record> &records, const std::vector<Record> &uncertain,
                    const std::vector<Record> &refused, std::vector<std::string> &problems)
    {
        std::map<long, Record> onDisk;
        for (const Record &record : records)
            if (!onDisk.emplace(record.id, record).second)
                problems.push_back("the table holds ID " + std::to_string(record.id) + " twice, at records "
                                   + std::to_string(onDisk[record.id].recno) + " and " + std::to_string(record.recno));
        const auto wasBegun = [&](const Record &record) {
            return std::any_of(uncertain.begin(), uncertain.end(), [&](const Record &begun) {
                return begun.recno == 0 ? sameExceptRecno(begun, record) : begun == record;
            });
        };
        const auto wasRefused = [&](const Record &record) {
            return std::any_of(refused.begin(), refused.end(), [&](const Record &failed) {
                return failed.recno == 0 ? sameExceptRecno(failed, record) : failed == record;
            });
        };
        const auto unexplained = [&](const Record &record) {
            return (wasRefused(record) ? " a change reported as failed: \"" : " \"") + record.encode() + "\"";
        };
        for (const auto &[id, committed] : m_committed) {
            const auto found = onDisk.find(id);
            if (found == onDisk.end())
                problems.push_back("committed " + describe(committed) + " is missing from the table");
            else if (!(found->second == committed) && !wasBegun(found->second))
                problems.push_back("committed " + describe(committed) + " is \"" + committed.encode()
                                   + "\" but the table holds" + unexplained(found->second));
        }
        for (const auto &[id, record] : onDisk)
            if (!m_committed.contains(id) && !wasBegun(record))
                problems.push_back("the table holds " + describe(record) + ", which no writer committed:"
                                   + unexplained(record));
        m_committed = std::move(onDisk);
    }

    std::filesystem::path m_table;
    unsigned m_baseSeed;
    std::map<long, Record> m_committed; // by ID: each record's last committed state
    PageTally m_pages;
};

} // namespace

TEST(IndexStress, CommittedRecordsStayFoundByEveryTagThroughKillsAndFullDisks)
{
    const DeletedShown deletedShown; // deleted records are records like any other here
    const long rounds = environmentNumber("BMV_INDEX_STRESS_ROUNDS", kSuiteRounds);
    const auto seed = unsigned(environmentNumber("BMV_INDEX_STRESS_SEED", 1));
    TempDir dir;
    std::unique_ptr<StressTable> table;
    PageTally pages;
    const auto start = std::chrono::steady_clock::now();
    for (long round = 0; round < rounds; ++round) {
        if (round % kRoundsPerTable == 0) { // rounds stay short in a long run
            if (table)
                pages += table->pages();
            table = std::make_unique<StressTable>(dir / ("table" + std::to_string(round)), seed);
        }
        table->round(round);
        // A long run shows that it is alive.
        if ((round + 1) % kRoundsPerProgressLine == 0 || round + 1 == rounds) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
            std::cout << "[ ROUNDS   ] " << round + 1 << " of " << rounds << " done, " << seconds.count() << " s"
                      << std::endl;
        }
    }
    if (table)
        pages += table->pages();
    std::cout << pages.text() << std::endl;
}

// Two programs that rebuild every tag of the shared index again and again (a third of their
// operations) beside two that only change records, nobody killed, no disk full: no program may
// be told its index is damaged, no change may fail, and every key must be found.
TEST(IndexStress, SharedReindexesBesideWritersLeaveTheIndexWholeAndNoChangeFails)
{
    const DeletedShown deletedShown;
    const long rounds = environmentNumber("BMV_SHARED_REINDEX_ROUNDS", 3);
    const auto seed = unsigned(environmentNumber("BMV_INDEX_STRESS_SEED", 1));
    TempDir dir;
    for (long round = 0; round < rounds; ++round) {
        StressTable table(dir / ("table" + std::to_string(round)), seed + unsigned(round));
        std::vector<WriterPlan> plans;
        for (long slot = 0; slot < 4; ++slot)
            plans.push_back({slot, seed * 7919u + unsigned(round * 4 + slot), Fate::Survives, 0, slot < 2 ? 35 : 0, 200});
        table.round(0, plans,
                    "round " + std::to_string(round) + " (BMV_INDEX_STRESS_SEED=" + std::to_string(seed)
                        + " BMV_SHARED_REINDEX_ROUNDS=" + std::to_string(round + 1) + ")");
    }
}
