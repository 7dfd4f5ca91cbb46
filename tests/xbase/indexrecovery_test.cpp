// Index changes interrupted by a killed program, a full disk or a damaged page: whatever the
// next program does first, every committed record stays found by every tag.
#include "filesizelimit.h"
#include "indexpages.h"
#include "loglines.h"
#include "tempdir.h"
#include "xbase/cdx.h"
#include "xbase/cdx_changes.h"
#include "xbase/cdx_page.h"
#include "xbase/errors.h"
#include "xbase/file.h"
#include "xbase/format.h"
#include "xbase/log.h"
#include "xbase/orders.h"
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <csignal>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace xbase;
using xbasetest::FileSizeLimit;

namespace {

constexpr OpenOptions kShared{Sharing::Shared, Access::ReadWrite};
constexpr OpenOptions kExclusive{Sharing::Exclusive, Access::ReadWrite};

std::string code(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "K%07d", n);
    return text;
}

// Keys of 200 bytes that differ early take room: a leaf holds two of them.
std::string longText(int n) { return code(n) + std::string(190, 'x'); }

// A shared table with a short and a long key, `count` records.
std::filesystem::path table(const xbasetest::TempDir &dir, int count)
{
    const auto path = dir / "OBJ.DBF";
    WorkArea::create(path, {{"CODE", 'C', 10, 0}, {"LANG", 'C', 200, 0}});
    WorkArea area(path, kExclusive);
    WorkAreaOrders orders(area);
    orders.createTag({"CODE", "CODE", "", false, false});
    orders.createTag({"LANG", "LANG", "", false, false});
    for (int n = 1; n <= count; ++n) {
        area.appendBlank();
        area.put("CODE", code(n));
        area.put("LANG", longText(n));
    }
    return path;
}

void append(WorkArea &area, int n)
{
    area.appendBlank();
    area.put("CODE", code(n));
    area.put("LANG", longText(n));
    area.commit();
}

// Every record found by its key in every tag, and each tag as long as the table.
void expectEveryRecordFound(WorkArea &area, WorkAreaOrders &orders, const std::string &context,
                            const std::vector<std::string> &tags = {"CODE", "LANG"})
{
    for (const std::string &tag : tags) {
        ASSERT_TRUE(orders.setOrder(tag)) << context;
        std::uint32_t visited = 0;
        for (orders.goTop(); !area.eof(); orders.skip())
            ++visited;
        EXPECT_EQ(visited, area.recordCount()) << context << ", tag " << tag;
        for (std::uint32_t recno = 1; recno <= area.recordCount(); ++recno) {
            area.goTo(recno);
            const std::string key = std::get<std::string>(area.get(tag));
            EXPECT_TRUE(orders.seek(key, SeekMatch::Exact)) << context << ", tag " << tag << ", record " << recno;
            EXPECT_EQ(area.recNo(), recno) << context << ", tag " << tag;
        }
    }
    orders.setOrder("");
}

enum class Death { Killed, EndedFirst, Failed };

// Runs `work` in a program of its own that dies right after its `pageWrites`-th index page
// write of one change or whole write (with `atSplit`, only of a change that writes three
// pages or more, as a split does).
Death dieAtPageWrite(std::size_t pageWrites, bool atSplit, const std::function<void()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        setPageWriteObserver([&](std::size_t written, std::size_t total) {
            if (written == pageWrites && (!atSplit || total >= 3))
                std::raise(SIGKILL);
        });
        try {
            work();
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return Death::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Death::EndedFirst : Death::Failed;
}

// A program that appends to the shared table and dies after its `pageWrites`-th index page
// write of the change that splits a page (or of the first change, when `atSplit` is false).
void appendAndDie(const std::filesystem::path &path, int from, std::size_t pageWrites, bool atSplit)
{
    const Death death = dieAtPageWrite(pageWrites, atSplit, [&] {
        WorkArea area(path, kShared);
        WorkAreaOrders orders(area);
        for (int n = from; n < from + 2000; ++n)
            append(area, n);
    });
    ASSERT_EQ(death, Death::Killed) << "the writer was not killed";
}

} // namespace

TEST(IndexRecovery, AWriterKilledAtAnyPageWriteIsRepairedByTheNextOneBeforeItChangesAnything)
{
    for (const bool atSplit : {false, true}) {
        for (std::size_t pageWrites = 1; pageWrites <= 3; ++pageWrites) {
            const std::string context = std::string(atSplit ? "split" : "plain") + " change, killed after page write "
                + std::to_string(pageWrites);
            xbasetest::TempDir dir;
            const auto path = table(dir, 500);
            {
                // A survivor that read the index before the kill, and keeps writing after it.
                WorkArea survivor(path, kShared);
                WorkAreaOrders survivorOrders(survivor);
                append(survivor, 501);
                appendAndDie(path, 1000, pageWrites, atSplit);
                for (int n = 3000; n < 3050; ++n)
                    append(survivor, n);
                expectEveryRecordFound(survivor, survivorOrders, context + ", survivor");
            }

            // The dead writer never closed the table: the next open checks the tags against it
            // and must find nothing the shared opens missed.
            xbasetest::LogLines log;
            WorkArea exclusive(path, kExclusive);
            WorkAreaOrders exclusiveOrders(exclusive);
            ASSERT_EQ(log.lines.size(), 1u) << context;
            EXPECT_NE(log.lines.front().find("nicht ordnungsgemäß geschlossen"), std::string::npos) << log.lines.front();
            EXPECT_NE(log.lines.front().find("alle stimmen mit ihr überein"), std::string::npos)
                << context << ": the exclusive open repaired what the shared ones missed: " << log.lines.front();
            expectEveryRecordFound(exclusive, exclusiveOrders, context + ", exclusive");
        }
    }
}

TEST(IndexRecovery, ADeadWritersMarkIsRepairedByASharedOpen)
{
    xbasetest::TempDir dir;
    const auto path = table(dir, 300);
    appendAndDie(path, 1000, 1, false);
    WorkArea area(path, kShared);
    WorkAreaOrders orders(area);
    expectEveryRecordFound(area, orders, "after the kill");
    xbasetest::LogLines log;
    WorkArea other(path, kShared);
    WorkAreaOrders otherOrders(other);
    EXPECT_TRUE(log.lines.empty()) << "repaired twice: " << log.lines.front();
}

namespace {

// Another engine's handle on the index: it reads the tag header offsets from the directory
// when it opens the file and keeps them while it has the file open; after a change of the
// counter it reads each root from its header again. Walks and key insertions go through the
// page code under the index locks; rawWalk reads the pages as that engine does.
class ForeignIndex
{
public:
    explicit ForeignIndex(const std::filesystem::path &cdx) : m_raw(::open(cdx.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (m_raw < 0)
            throw std::runtime_error("cannot open " + cdx.string());
        m_changes.path = cdx;
        m_changes.shared = true;
        m_changes.lock(false);
        const std::string_view file = m_changes.mapped();
        const cdx::TreeHeader directory = cdx::decodeHeader(file, 0, cdx.string());
        const cdx::KeyList names = cdx::decodeTree(file, directory.root, 0, directory.keyLength, cdx.string());
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string name(names.key(i));
            name.erase(name.find_last_not_of(' ') + 1);
            const cdx::TreeHeader tag = cdx::decodeHeader(file, names.recno(i), cdx.string());
            m_trees[name] = {names.recno(i), tag.root, tag.root, tag.keyLength, tag.descending, directory.changeCounter};
        }
        m_changes.counter = directory.changeCounter;
        m_changes.directoryHeader = std::string(file.substr(0, cdx::kPageSize));
        m_changes.unlock();
    }
    ~ForeignIndex() { ::close(m_raw); }
    ForeignIndex(const ForeignIndex &) = delete;
    ForeignIndex &operator=(const ForeignIndex &) = delete;

    std::map<std::string, std::uint32_t> headerOffsets() const
    {
        std::map<std::string, std::uint32_t> offsets;
        for (const auto &[name, tree] : m_trees)
            offsets[name] = tree.header;
        return offsets;
    }

    // The tag's entries in its order: (key, record number).
    std::vector<std::pair<std::string, std::uint32_t>> walk(const std::string &tag)
    {
        const detail::IndexChanges::PageReading reading(m_changes);
        detail::IndexChanges::Tree &tree = m_trees.at(tag);
        std::vector<std::pair<std::string, std::uint32_t>> entries;
        const auto first = [](std::string_view, std::uint32_t) { return false; };
        for (auto at = m_changes.entryAt(tree, m_changes.locate(tree, first)); at;
             at = m_changes.entryAt(tree, {at->place.page, at->place.index + 1}))
            entries.emplace_back(at->entry.key, at->entry.recno);
        return entries;
    }

    // The keys of a record another handle appended (and keeps locked), as the family adds them.
    void insert(const std::map<std::string, std::string> &keys, std::uint32_t recno)
    {
        m_changes.lock(true);
        {
            const detail::IndexChanges::PageReading reading(m_changes);
            m_changes.note();
            std::vector<detail::IndexChanges::Tree *> trees;
            for (const auto &[tag, key] : keys) {
                m_changes.insertKey(m_trees.at(tag), key, recno);
                trees.push_back(&m_trees.at(tag));
            }
            m_changes.writePages(trees);
        }
        m_changes.unlock();
    }

    // The tag's entries in page order, read as that engine reads them: under the index read
    // lock, from the first leaf along the right links (with `firstLeafOnly`, that leaf's, as a
    // seek of the first key reads them); pages read before are taken from its cache, which it
    // drops, reading each root from its header again, only when the free list or the change
    // counter (bytes 4..11) moved. This layer's "changing" mark means nothing to it. Without
    // `firstLeafOnly` every other page the tree names (through children and links, from its
    // root) is read too, as seeks and skips reach them. A page it cannot read is a CorruptFile.
    std::vector<std::pair<std::string, std::uint32_t>> rawWalk(const std::string &tag, bool firstLeafOnly = false)
    {
        detail::setRangeLock(m_raw, F_RDLCK, format::kLockIndex, 1, true);
        std::vector<std::pair<std::string, std::uint32_t>> entries;
        try {
            const std::string state = rawBytes(cdx::header::kFreeList, 8);
            if (state != m_rawState) {
                m_rawState = state;
                m_rawPages.clear();
                m_rawRoots.clear();
            }
            const detail::IndexChanges::Tree &tree = m_trees.at(tag);
            auto root = m_rawRoots.find(tag);
            if (root == m_rawRoots.end())
                root = m_rawRoots.emplace(tag, cdx::getLE(rawBytes(tree.header, 4), 0, 4)).first;
            std::uint32_t at = root->second;
            for (int depth = 0;; ++depth) {
                const cdx::Page page = rawPage(at, tree.keyLength);
                if (page.leaf())
                    break;
                if (depth > 32)
                    throw CorruptFile(m_changes.path.string(), at, "no way down to a leaf");
                at = page.entries.child(0);
            }
            for (std::size_t pages = 0; at != cdx::kNoPage; ++pages) {
                if (pages > 100000)
                    throw CorruptFile(m_changes.path.string(), at, "the leaves' links run in a circle");
                const cdx::Page leaf = rawPage(at, tree.keyLength);
                if (!leaf.leaf())
                    throw CorruptFile(m_changes.path.string(), at, "a leaf's right neighbour is no leaf");
                for (std::size_t i = 0; i < leaf.entries.size(); ++i)
                    entries.emplace_back(leaf.entries.key(i), leaf.entries.recno(i));
                at = firstLeafOnly ? cdx::kNoPage : leaf.right;
            }
            if (!firstLeafOnly)
                readEveryPage(root->second, tree.keyLength);
        } catch (...) {
            detail::setRangeLock(m_raw, F_UNLCK, format::kLockIndex, 1, false);
            throw;
        }
        detail::setRangeLock(m_raw, F_UNLCK, format::kLockIndex, 1, false);
        return entries;
    }

private:
    std::string rawBytes(std::uint64_t at, std::size_t n)
    {
        std::string bytes(n, '\0');
        if (::pread(m_raw, bytes.data(), n, off_t(at)) != ssize_t(n))
            throw CorruptFile(m_changes.path.string(), at, "read index page failed: outside the file");
        return bytes;
    }

    // A page as that engine takes it: one decodePage reads, whose links lead to pages (or
    // nowhere), and an interior page with a child at least. A page never written (all zeros)
    // fails here.
    cdx::Page rawPage(std::uint32_t at, std::size_t keyLength)
    {
        if (at % cdx::kPageSize != 0 || at < cdx::kHeaderSize)
            throw CorruptFile(m_changes.path.string(), at, "read index page failed: no page there");
        auto cached = m_rawPages.find(at);
        if (cached == m_rawPages.end())
            cached = m_rawPages.emplace(at, rawBytes(at, cdx::kPageSize)).first;
        cdx::Page page = cdx::decodePage(cached->second, at, keyLength, m_changes.path.string());
        for (const std::uint32_t link : {page.left, page.right})
            if (link != cdx::kNoPage && (link % cdx::kPageSize != 0 || link < cdx::kHeaderSize))
                throw CorruptFile(m_changes.path.string(), at, "read index page failed: a link to no page");
        if (!page.leaf() && page.entries.empty())
            throw CorruptFile(m_changes.path.string(), at, "read index page failed: an interior page without keys");
        return page;
    }

    // Every page the tree from `root` names, through children and links: each must read, and
    // a page's neighbours must be pages of its kind.
    void readEveryPage(std::uint32_t root, std::size_t keyLength)
    {
        std::set<std::uint32_t> seen{root};
        std::vector<std::uint32_t> toRead{root};
        while (!toRead.empty()) {
            const std::uint32_t at = toRead.back();
            toRead.pop_back();
            const cdx::Page page = rawPage(at, keyLength);
            const auto reach = [&](std::uint32_t next) {
                if (next != cdx::kNoPage && seen.insert(next).second)
                    toRead.push_back(next);
            };
            for (const std::uint32_t link : {page.left, page.right}) {
                if (link != cdx::kNoPage && rawPage(link, keyLength).leaf() != page.leaf())
                    throw CorruptFile(m_changes.path.string(), at, "a neighbour of another kind");
                reach(link);
            }
            if (!page.leaf())
                for (std::size_t i = 0; i < page.entries.size(); ++i)
                    reach(page.entries.child(i));
        }
    }

    detail::IndexChanges m_changes;
    std::map<std::string, detail::IndexChanges::Tree> m_trees;
    int m_raw;
    std::string m_rawState; // bytes 4..11 as rawWalk last read them
    std::map<std::uint32_t, std::string> m_rawPages;
    std::map<std::string, std::uint32_t> m_rawRoots;
};

std::string padded(std::string text, std::size_t length)
{
    text.resize(length, ' ');
    return text;
}

} // namespace

TEST(IndexRecovery, AnotherEnginesHandleKeepsItsTagHeaderOffsetsThroughWholeWritesOfASharedIndex)
{
    for (const bool repair : {true, false}) {
        const std::string context = repair ? "after the repair of a dead writer's mark" : "after a shared reindex";
        xbasetest::TempDir dir;
        const auto path = table(dir, 300);
        {
            // Keys in random order split pages half full: rebuilt compactly, the trees would
            // take fewer pages, and the second tag's header would land elsewhere.
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area);
            std::mt19937 random(7);
            for (int i = 0; i < 300; ++i)
                append(area, 10000 + int(random() % 90000));
        }
        const auto index = dir / "OBJ.CDX";
        ForeignIndex foreign(index);
        const std::string directoryRoot = xbasetest::readBytes(index).substr(0, 4);
        if (repair)
            appendAndDie(path, 1000, 1, false);
        {
            std::optional<xbasetest::LogLines> repairLog(std::in_place);
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area); // a read-write open writes the repair at once
            if (repair) {
                // One line a tag repaired; the dead writer never closed the table, so the open
                // also checks the repaired tags against the table and finds them in agreement.
                ASSERT_EQ(repairLog->lines.size(), 3u) << context;
                EXPECT_NE(repairLog->lines[2].find("nicht ordnungsgemäß geschlossen"), std::string::npos);
                EXPECT_EQ(repairLog->lines[2].find("neu aufgebaut"), std::string::npos) << repairLog->lines[2];
            }
            else
                orders.reindex();
            repairLog.reset();
            EXPECT_EQ(ForeignIndex(index).headerOffsets(), foreign.headerOffsets()) << context;
            EXPECT_EQ(xbasetest::readBytes(index).substr(0, 4), directoryRoot) << context;

            // The other engine walks every tag on the pages the whole write left, and adds a
            // record.
            for (const auto &[tag, length] : {std::pair<std::string, std::size_t>{"CODE", 10}, {"LANG", 200}}) {
                const auto entries = foreign.walk(tag);
                ASSERT_EQ(entries.size(), area.recordCount()) << context << ", tag " << tag;
                for (const auto &[key, recno] : entries) {
                    area.goTo(recno);
                    EXPECT_EQ(key, padded(std::get<std::string>(area.get(tag)), length)) << context << ", record " << recno;
                }
            }
            WorkArea plain(path, kShared); // its keys are the other engine's to add
            plain.appendBlank();
            plain.put("CODE", code(5000));
            plain.put("LANG", longText(5000));
            plain.commit();
            foreign.insert({{"CODE", padded(code(5000), 10)}, {"LANG", padded(longText(5000), 200)}}, plain.recNo());
            plain.close();

            for (int n = 5001; n <= 5050; ++n)
                append(area, n);
            expectEveryRecordFound(area, orders, context);
            EXPECT_EQ(foreign.walk("LANG").size(), area.recordCount()) << context;
        }
        xbasetest::LogLines log;
        WorkArea exclusive(path, kExclusive);
        WorkAreaOrders exclusiveOrders(exclusive);
        EXPECT_TRUE(log.lines.empty()) << context << ": the exclusive open repaired " << log.lines.front();
        expectEveryRecordFound(exclusive, exclusiveOrders, context + ", exclusive");
    }
}

// A program that reindexes a shared table raises the change counter past every change other
// programs made since it last looked: writing a counter they saw already would make them take
// the pages they knew for current, though the whole write gave them back to the free list.
TEST(IndexRecovery, ASharedReindexRaisesTheChangeCounterPastOtherProgramsChanges)
{
    xbasetest::TempDir dir;
    const auto path = table(dir, 50);
    const auto counterOnDisk = [&] { return cdx::getBE32(xbasetest::readBytes(dir / "OBJ.CDX"), 8); };
    WorkArea reindexer(path, kShared);
    WorkAreaOrders reindexerOrders(reindexer);
    reindexerOrders.setOrder("CODE");
    reindexerOrders.goTop();
    WorkArea writer(path, kShared);
    WorkAreaOrders writerOrders(writer);
    for (int n = 100; n < 105; ++n)
        append(writer, n);
    const std::uint32_t before = counterOnDisk();
    reindexerOrders.reindex();
    EXPECT_GT(counterOnDisk(), before);
    append(writer, 105);
    expectEveryRecordFound(writer, writerOrders, "the writer, after the reindex");
}

// Another engine reads a shared index on after one of our programs died at any page write of
// a change that splits a page (taking new pages from the free list or at the end of the file)
// or of a whole write (a reindex, a tag created anew, a new tag,
// the repair after a dead writer at an open), before any program of ours has repaired what it
// left: every tree must read, for a handle that read it before (its pages cached as that engine
// keeps them) and for one opened after, and hold every record's keys, the killed change's
// record's perhaps not.
TEST(IndexRecovery, AnotherEngineReadsEveryTreeAfterAWriterIsKilledAtAnyPageWrite)
{
    enum class Write { SplitAtTheEnd, Split, FirstReindex, Reindex, TagCreatedAnew, NewTag, RepairAfterADeadWriter };
    const struct
    {
        Write write;
        const char *name;
    } cases[] = {{Write::SplitAtTheEnd, "an append that splits with no free page"},
                 {Write::Split, "an append that splits"},
                 {Write::FirstReindex, "a shared reindex with no free page"},
                 {Write::Reindex, "a shared reindex"},
                 {Write::TagCreatedAnew, "a tag created anew"},
                 {Write::NewTag, "a new tag"},
                 {Write::RepairAfterADeadWriter, "the repair after a dead writer"}};
    const std::vector<std::pair<std::string, std::size_t>> tags{{"CODE", 10}, {"LANG", 200}};
    constexpr std::uint32_t kRecords = 8;
    for (const auto &c : cases) {
        for (std::size_t pageWrites = 1;; ++pageWrites) {
            const std::string context = std::string(c.name) + ", killed after page write " + std::to_string(pageWrites);
            xbasetest::TempDir dir;
            const auto path = table(dir, kRecords);
            const auto index = dir / "OBJ.CDX";
            // A table filled by appends has no free page: its splits take new pages at the end.
            if (c.write != Write::FirstReindex && c.write != Write::SplitAtTheEnd) {
                // The old trees go to the free list, so the write below takes its pages from
                // there, away from the tag headers (the second reindex fills the first pages
                // behind them again).
                WorkArea area(path, kShared);
                WorkAreaOrders orders(area);
                orders.reindex();
                orders.reindex();
            }
            if (c.write == Write::RepairAfterADeadWriter)
                appendAndDie(path, 1000, 1, false);
            if (c.write == Write::SplitAtTheEnd) {
                ASSERT_TRUE(xbasetest::freePages(xbasetest::readBytes(index)).empty()) << context;
            }
            ForeignIndex before(index);
            for (const auto &[tag, length] : tags) // the pages down to the first leaf are kept
                ASSERT_NO_THROW(before.rawWalk(tag, true)) << context << ", tag " << tag << ", before the kill";
            const bool split = c.write == Write::Split || c.write == Write::SplitAtTheEnd;
            const Death death = dieAtPageWrite(pageWrites, split, [&] {
                WorkArea area(path, kShared);
                WorkAreaOrders orders(area); // the repair of a dead writer's mark is written here
                switch (c.write) {
                case Write::SplitAtTheEnd:
                case Write::Split:
                    for (int n = 2000; n < 2100; ++n)
                        append(area, n);
                    break;
                case Write::FirstReindex:
                case Write::Reindex: orders.reindex(); break;
                case Write::TagCreatedAnew: orders.createTag({"CODE", "CODE", "", false, false}); break;
                case Write::NewTag: orders.createTag({"NEU", "LEFT(LANG,20)", "", false, false}); break;
                case Write::RepairAfterADeadWriter: break;
                }
            });
            ASSERT_NE(death, Death::Failed) << context;
            if (death == Death::EndedFirst) {
                EXPECT_GT(pageWrites, 3u) << c.name << ": written in fewer pages than a whole write takes";
                break;
            }
            std::vector<std::string> codes, langs; // by record number - 1
            {
                WorkArea records(path, OpenOptions{Sharing::Shared, Access::ReadOnly}); // no index of ours
                for (std::uint32_t recno = 1; recno <= records.recordCount(); ++recno) {
                    records.goTo(recno);
                    codes.push_back(padded(std::get<std::string>(records.get("CODE")), 10));
                    langs.push_back(padded(std::get<std::string>(records.get("LANG")), 200));
                }
            }
            ForeignIndex after(index);
            for (ForeignIndex *reader : {&before, &after}) {
                const std::string who = context + (reader == &before ? ", a handle from before" : ", a handle opened after");
                for (const auto &[tag, length] : tags) {
                    const std::vector<std::string> &keys = tag == "CODE" ? codes : langs;
                    std::vector<std::pair<std::string, std::uint32_t>> entries;
                    try {
                        entries = reader->rawWalk(tag);
                    } catch (const std::exception &e) {
                        ADD_FAILURE() << who << ", tag " << tag << ": " << e.what();
                        continue;
                    }
                    std::map<std::uint32_t, int> seen;
                    for (const auto &[key, recno] : entries) {
                        ++seen[recno];
                        ASSERT_TRUE(recno >= 1 && recno <= keys.size()) << who << ", tag " << tag << ": record " << recno;
                        EXPECT_EQ(key, keys[recno - 1]) << who << ", tag " << tag << ", record " << recno;
                    }
                    // The killed change's record, when it added one, may lack its key.
                    const std::size_t keyed = keys.size() == kRecords ? kRecords : keys.size() - 1;
                    for (std::uint32_t recno = 1; recno <= keyed; ++recno) {
                        EXPECT_EQ(seen[recno], 1) << who << ", tag " << tag << ", record " << recno;
                    }
                }
            }
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area);
            expectEveryRecordFound(area, orders, context + ", after our repair");
            // The repair takes back what the killed write left to nothing. (A new tag's whole
            // write, killed only after its last write, leaves the old directory tree's page
            // behind: nothing repairs a write that finished.)
            const xbasetest::PageUse use = xbasetest::pageUse(index);
            EXPECT_EQ(use.problems, std::vector<std::string>{}) << context;
            if (c.write != Write::NewTag) {
                EXPECT_EQ(use.unreached(), std::vector<std::uint32_t>{}) << context;
            }
        }
    }
}

namespace {

// Names in an order far from the records' (7919 and 100003 are prime: no name twice).
std::string scatteredName(int n) { return "N" + std::to_string(std::int64_t(n) * 7919 % 100003); }

void appendShort(WorkArea &area, int n)
{
    area.appendBlank();
    area.put("CODE", code(n));
    area.put("NAME", scatteredName(n));
    area.commit();
}

// A table with two short keys, `count` records, as the issue measured it.
std::filesystem::path shortKeyTable(const xbasetest::TempDir &dir, int count)
{
    const auto path = dir / "KURZ.DBF";
    WorkArea::create(path, {{"CODE", 'C', 10, 0}, {"NAME", 'C', 10, 0}});
    WorkArea area(path, kExclusive);
    WorkAreaOrders orders(area);
    orders.createTag({"CODE", "CODE", "", false, false});
    orders.createTag({"NAME", "NAME", "", false, true});
    for (int n = 1; n <= count; ++n)
        appendShort(area, n);
    return path;
}

// A program that appends record `n` and dies after its first index page write.
void appendShortAndDie(const std::filesystem::path &path, int n)
{
    const pid_t child = ::fork();
    if (child == 0) {
        WorkArea area(path, kShared);
        WorkAreaOrders orders(area);
        setPageWriteObserver([](std::size_t, std::size_t) { std::raise(SIGKILL); });
        appendShort(area, n);
        ::_exit(3); // never killed: the test is wrong
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was not killed";
}

} // namespace

// Each whole write of a shared index (a reindex, a tag created anew as the table server does
// at every open, the repair after a writer killed in a change) gives the old trees' pages to
// the free list, and the next one takes its pages from there: the file stays within twice
// what an exclusive reindex makes of it (it grew by a whole index each time before), pages a
// killed writer had taken and not yet linked into its tree included. Every seek stays right,
// for this layer and for another engine's handle opened before the writes, which then adds
// keys on pages it takes from the free list; no page is used twice.
TEST(IndexRecovery, WholeWritesOfASharedIndexGiveTheOldTreesPagesToTheFreeList)
{
    enum class Rewrite { Reindex, TagCreatedAnew, RepairAfterAKilledWriter };
    const struct
    {
        Rewrite rewrite;
        int times;
        const char *name;
    } cases[] = {{Rewrite::Reindex, 50, "shared reindex"},
                 {Rewrite::TagCreatedAnew, 20, "tag created anew"},
                 {Rewrite::RepairAfterAKilledWriter, 30, "repair after a killed writer"}};
    const std::vector<std::string> tags{"CODE", "NAME"};
    for (const auto &c : cases) {
        xbasetest::TempDir dir;
        const auto path = shortKeyTable(dir, 20000);
        const auto index = dir / "KURZ.CDX";
        ForeignIndex foreign(index);
        std::uintmax_t largest = 0;
        int next = 20001;
        for (int i = 0; i < c.times; ++i) {
            if (c.rewrite == Rewrite::RepairAfterAKilledWriter)
                appendShortAndDie(path, next++);
            std::optional<xbasetest::LogLines> log(std::in_place);
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area); // the repair is written at the open
            if (c.rewrite == Rewrite::Reindex)
                orders.reindex();
            if (c.rewrite == Rewrite::TagCreatedAnew)
                orders.createTag({"NAME", "NAME", "", false, true});
            ASSERT_EQ(log->lines.empty(), c.rewrite != Rewrite::RepairAfterAKilledWriter) << c.name << ", round " << i;
            log.reset();
            largest = std::max(largest, std::filesystem::file_size(index));
            appendShort(area, next++); // on pages taken from the free list once the first leaf splits
        }
        EXPECT_EQ(xbasetest::pagesUsedTwice(index), std::vector<std::string>{}) << c.name;
        {
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area);
            for (const std::string &tag : tags) {
                const auto entries = foreign.walk(tag);
                ASSERT_EQ(entries.size(), area.recordCount()) << c.name << ", tag " << tag;
                for (const auto &[key, recno] : entries) {
                    area.goTo(recno);
                    EXPECT_EQ(key, padded(std::get<std::string>(area.get(tag)), 10)) << c.name << ", record " << recno;
                }
            }
            WorkArea plain(path, kShared); // its keys are the other engine's to add
            plain.appendBlank();
            plain.put("CODE", code(next));
            plain.put("NAME", scatteredName(next));
            plain.commit();
            foreign.insert({{"CODE", padded(code(next), 10)}, {"NAME", padded(scatteredName(next), 10)}}, plain.recNo());
            plain.close();
            for (int n = next + 1; n <= next + 300; ++n)
                appendShort(area, n);
            expectEveryRecordFound(area, orders, c.name, tags);
            EXPECT_EQ(foreign.walk("NAME").size(), area.recordCount()) << c.name;
        }
        EXPECT_EQ(xbasetest::pagesUsedTwice(index), std::vector<std::string>{}) << c.name;
        xbasetest::LogLines log;
        WorkArea exclusive(path, kExclusive);
        WorkAreaOrders exclusiveOrders(exclusive);
        exclusiveOrders.reindex();
        exclusiveOrders.flush();
        EXPECT_LE(largest, 2 * std::filesystem::file_size(index))
            << c.name << ": " << largest << " bytes against " << std::filesystem::file_size(index)
            << " after an exclusive reindex";
    }
}

namespace {

// A program that opens the shared table, reindexes it unless `reindex` is false (its open
// repairs what a killed writer left), and dies at the first write of that whole write from
// `share` of its writes on (0: the mark, 1: the directory's first page, the last).
void rewriteAndDie(const std::filesystem::path &path, bool reindex, double share)
{
    const pid_t child = ::fork();
    if (child == 0) {
        setPageWriteObserver([share](std::size_t written, std::size_t total) {
            if (double(written) >= std::max(1.0, share * double(total)))
                std::raise(SIGKILL);
        });
        WorkArea area(path, kShared);
        WorkAreaOrders orders(area);
        if (reindex)
            orders.reindex();
        ::_exit(3); // never killed: the test is wrong
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer was not killed";
}

} // namespace

// A shared reindex killed at any point of its whole write leaves pages that nothing reaches:
// the new trees whose headers it had not written yet, or the old trees whose headers it had.
// The repair that follows takes them back, also when it is killed itself, so however many
// whole writes are killed, the file stays within twice what an exclusive reindex makes of it
// (it grew by a whole index with each kill before), every key is found and no page is used
// twice, also by a program that kept the table open throughout.
TEST(IndexRecovery, PagesAKilledWholeWriteLeftToNoTreeAreTakenBackByTheRepair)
{
    xbasetest::TempDir dir;
    const auto path = shortKeyTable(dir, 3000);
    const auto index = dir / "KURZ.CDX";
    WorkArea survivor(path, kShared);
    WorkAreaOrders survivorOrders(survivor);
    std::uintmax_t largest = 0;
    int next = 3001;
    for (int round = 0; round < 30; ++round) {
        const std::string context = "round " + std::to_string(round);
        const double share = (round % 10) / 10.0 + 0.05;
        rewriteAndDie(path, true, share);
        if (round % 3 == 2)
            rewriteAndDie(path, false, 1.0 - share);
        appendShort(survivor, next++); // repairs before it changes anything
        ASSERT_TRUE(survivorOrders.setOrder("NAME")) << context;
        EXPECT_TRUE(survivorOrders.seek(scatteredName(next - 2), SeekMatch::Exact)) << context;
        survivorOrders.setOrder("");
        largest = std::max(largest, std::filesystem::file_size(index));
        ASSERT_EQ(xbasetest::pagesUsedTwice(index), std::vector<std::string>{}) << context;
    }
    expectEveryRecordFound(survivor, survivorOrders, "after the kills", {"CODE", "NAME"});
    survivor.close();
    WorkArea exclusive(path, kExclusive);
    WorkAreaOrders exclusiveOrders(exclusive);
    exclusiveOrders.reindex();
    exclusiveOrders.flush();
    EXPECT_LE(largest, 2 * std::filesystem::file_size(index))
        << largest << " bytes against " << std::filesystem::file_size(index) << " after an exclusive reindex";
}

// A change that empties a leaf and splits another in one write (a record's key moved from
// the end of the tag into a full leaf) must not hand the emptied page to the split: until the
// parent that names it is written, the tree on disk still names it. Killed at any page write,
// the tree reads for another engine with every other record's key once, and the repair leaves
// no page lost.
TEST(IndexRecovery, APageAChangeEmptiesIsNotTakenByTheSameChange)
{
    for (std::size_t pageWrites = 1;; ++pageWrites) {
        const std::string context = "killed after page write " + std::to_string(pageWrites);
        xbasetest::TempDir dir;
        const auto path = table(dir, 9); // LANG's last leaf holds record 9's key alone
        const auto index = dir / "OBJ.CDX";
        const std::string moved = padded(code(4) + std::string(190, 'y'), 200); // into the full leaf of 3 and 4
        const Death death = dieAtPageWrite(pageWrites, false, [&] {
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area);
            area.goTo(9);
            area.put("LANG", moved);
            area.commit();
        });
        ASSERT_NE(death, Death::Failed) << context;
        if (death == Death::EndedFirst) {
            EXPECT_GT(pageWrites, 3u) << "the change wrote fewer pages than a split takes";
            break;
        }
        ForeignIndex foreign(index);
        std::vector<std::pair<std::string, std::uint32_t>> entries;
        try {
            entries = foreign.rawWalk("LANG");
        } catch (const std::exception &e) {
            ADD_FAILURE() << context << ": " << e.what();
        }
        std::map<std::uint32_t, int> seen;
        for (const auto &[key, recno] : entries) {
            ++seen[recno];
            EXPECT_TRUE(key == padded(longText(int(recno)), 200) || (recno == 9 && key == moved))
                << context << ", record " << recno;
        }
        for (std::uint32_t recno = 1; recno <= 8; ++recno) // the changed record's old key, its new one, or both
            EXPECT_EQ(seen[recno], 1) << context << ", record " << recno;
        WorkArea area(path, kShared);
        WorkAreaOrders orders(area); // repairs the killed change
        expectEveryRecordFound(area, orders, context + ", after the repair");
        const xbasetest::PageUse use = xbasetest::pageUse(index);
        EXPECT_EQ(use.problems, std::vector<std::string>{}) << context;
        EXPECT_EQ(use.unreached(), std::vector<std::uint32_t>{}) << context;
    }
}

namespace {

// The LANG tag of an index file's bytes: where its header lies, what the header holds, and
// its root page.
struct LangTree
{
    std::uint32_t header;
    cdx::TreeHeader tag;
    cdx::Page root;
};

LangTree langTree(const std::string &file, const std::string &name)
{
    const cdx::TreeHeader directory = cdx::decodeHeader(file, 0, name);
    const cdx::KeyList tags = cdx::decodeTree(file, directory.root, 0, directory.keyLength, name);
    std::uint32_t header = 0;
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (std::string(tags.key(i)).starts_with("LANG"))
            header = tags.recno(i);
    const cdx::TreeHeader lang = cdx::decodeHeader(file, header, name);
    return {header, lang, cdx::decodePage(file.substr(lang.root, cdx::kPageSize), lang.root, 200, name)};
}

} // namespace

// A split that climbs two levels and is killed with the grandparent written and the split
// parent not yet names the parent's children from both halves: the tree reaches some pages
// twice. The repair after it takes back all the same what the killed change left to nothing,
// and the old tree's pages; otherwise a whole tree (a third of the file here) stayed lost with
// every such kill. The state is made by hand: which pages a kill leaves so depends on where
// the free list put them.
TEST(IndexRecovery, TheRepairTakesBackThePagesOfATreeAKilledSplitLeftNamingPagesTwice)
{
    xbasetest::TempDir dir;
    const auto path = table(dir, 8); // LANG: two keys a page, three levels
    const auto index = dir / "OBJ.CDX";
    appendAndDie(path, 1000, 1, false); // leaves the "changing" mark
    {
        std::string file = xbasetest::readBytes(index);
        const std::string name = index.string();
        const auto [header, lang, root] = langTree(file, name);
        ASSERT_EQ(root.entries.size(), 2u);
        const std::uint32_t left = root.entries.child(0);
        ASSERT_FALSE(cdx::decodePage(file.substr(left, cdx::kPageSize), left, 200, name).leaf());
        // The root's second child becomes a copy of its first, placed at the end of the file:
        // the first child's children are named from two parents.
        const auto copy = std::uint32_t(file.size());
        file += file.substr(left, cdx::kPageSize);
        cdx::Page changed = root;
        changed.entries.set(1, std::string(root.entries.key(1)), root.entries.recno(1), copy);
        file.replace(lang.root, cdx::kPageSize, *cdx::encodePage(changed, 200));
        ASSERT_THROW(cdx::decodeTree(file, lang.root, header, 200, name), CorruptFile);
        xbasetest::writeBytes(index, file);
    }
    WorkArea area(path, kShared);
    WorkAreaOrders orders(area); // repairs the dead writer's change
    expectEveryRecordFound(area, orders, "after the repair");
    const xbasetest::PageUse use = xbasetest::pageUse(index);
    EXPECT_EQ(use.problems, std::vector<std::string>{});
    EXPECT_EQ(use.unreached(), std::vector<std::uint32_t>{}) << "of " << use.pages << " pages";
}

// A write cut off in the middle of a page (a full disk that ends a write short) leaves a tree
// that cannot be walked: its second half zeros, one of its pointers 0. The repair still knows
// every page the damaged tree names and so takes back what nothing reaches: the pages a killed
// change left, those under the lost pointer, and at last the damaged tree itself. Otherwise
// every page of the damaged tree and every page nothing reached stayed lost (a whole index's
// worth in the stress runs where it was seen). The repair killed at any page write leaves the
// next one as much to do.
TEST(IndexRecovery, TheRepairTakesBackThePagesOfATreeAWriteCutOffInTheMiddleOfAPage)
{
    const auto cutOffTree = [](const std::filesystem::path &path, const std::filesystem::path &index) {
        appendAndDie(path, 1000, 1, false); // leaves the "changing" mark
        std::string file = xbasetest::readBytes(index);
        const std::string name = index.string();
        const auto [header, lang, root] = langTree(file, name);
        const std::uint32_t cut = root.entries.child(0);
        ASSERT_FALSE(cdx::decodePage(file.substr(cut, cdx::kPageSize), cut, 200, name).leaf());
        std::fill_n(file.begin() + cut + cdx::kPageSize / 2, cdx::kPageSize / 2, '\0');
        ASSERT_THROW(cdx::treePages(file, lang.root, header, 200, name), CorruptFile);
        file += std::string(3 * cdx::kPageSize, '\0'); // pages a killed change took at the end
        xbasetest::writeBytes(index, file);
        ASSERT_FALSE(xbasetest::pageUse(index).problems.empty());
    };
    for (std::size_t pageWrites = 0;; ++pageWrites) {
        const std::string context = pageWrites == 0 ? std::string("the repair")
                                                    : "the repair killed after page write " + std::to_string(pageWrites);
        xbasetest::TempDir dir;
        const auto path = table(dir, 8); // LANG: two keys a page, three levels
        const auto index = dir / "OBJ.CDX";
        cutOffTree(path, index);
        if (pageWrites > 0) {
            const Death death = dieAtPageWrite(pageWrites, false, [&] {
                WorkArea area(path, kShared);
                WorkAreaOrders orders(area);
            });
            ASSERT_NE(death, Death::Failed) << context;
            if (death == Death::EndedFirst) {
                EXPECT_GT(pageWrites, 10u) << "the repair wrote fewer pages than the tags hold";
                break;
            }
        }
        {
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area); // repairs the dead writer's change
            expectEveryRecordFound(area, orders, context);
        }
        const xbasetest::PageUse use = xbasetest::pageUse(index);
        EXPECT_EQ(use.problems, std::vector<std::string>{}) << context;
        EXPECT_EQ(use.unreached(), std::vector<std::uint32_t>{}) << context << ", of " << use.pages << " pages";
    }
}

// A whole write gives back only pages that nothing else uses once it is done: not those of
// an old tree that also reaches the directory, nor those a tag this program cannot read
// shares with an old tree. Later writes take pages from the free list and must leave both
// where they were.
TEST(IndexRecovery, AWholeWriteGivesNoPageToTheFreeListThatStaysInUse)
{
    for (const bool unreadableTag : {false, true}) {
        const std::string context = unreadableTag ? "a tree shared with a tag this program cannot read"
                                                  : "an old tree whose root is the directory's";
        xbasetest::TempDir dir;
        const auto path = shortKeyTable(dir, 2000);
        const auto index = dir / "KURZ.CDX";
        std::string bytes = xbasetest::readBytes(index);
        const std::uint32_t directoryRoot = cdx::getLE(bytes, 0, 4);
        std::map<std::string, std::uint32_t> headers; // tag -> header offset
        {
            const cdx::KeyList names = cdx::decodeTree(bytes, directoryRoot, 0, cdx::kTagNameLength, index.string());
            for (std::size_t i = 0; i < names.size(); ++i)
                headers[std::string(names.key(i).substr(0, 4))] = names.recno(i);
        }
        if (unreadableTag) { // NAME's header names CODE's tree and an expression nobody can read
            const std::uint32_t codeRoot = cdx::getLE(bytes, headers["CODE"], 4);
            cdx::putLE(bytes, headers["NAME"], codeRoot, 4);
            bytes.replace(headers["NAME"] + 512, 7, std::string("((((((\0", 7));
        } else { // CODE's root is the directory's page, which reads as a tree of ten-byte keys
            cdx::putLE(bytes, headers["CODE"], directoryRoot, 4);
        }
        xbasetest::writeBytes(index, bytes);
        const std::uint32_t keptRoot = unreadableTag ? cdx::getLE(bytes, headers["NAME"], 4) : directoryRoot;
        const std::size_t keptKeyLength = unreadableTag ? 10 : cdx::kTagNameLength;
        const cdx::KeyList kept = cdx::decodeTree(bytes, keptRoot, 0, keptKeyLength, index.string());
        {
            xbasetest::LogLines log;
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area); // CODE is repaired, or NAME left out
            ASSERT_FALSE(log.lines.empty()) << context;
            for (int i = 0; i < 3; ++i) // each takes the pages the one before gave back
                orders.createTag({"CODE", "CODE", "", false, false});
            if (!unreadableTag)
                for (int n = 2001; n <= 2300; ++n)
                    appendShort(area, n);
        }
        bytes = xbasetest::readBytes(index);
        EXPECT_NO_THROW(EXPECT_EQ(cdx::decodeTree(bytes, keptRoot, 0, keptKeyLength, index.string()), kept) << context)
            << context;
        EXPECT_EQ(xbasetest::pagesUsedTwice(index), std::vector<std::string>{}) << context;
        if (!unreadableTag) {
            WorkArea area(path, kShared);
            WorkAreaOrders orders(area);
            expectEveryRecordFound(area, orders, context, {"CODE", "NAME"});
        }
    }
}

TEST(IndexRecovery, AFullDiskLeavesNoPartialPageAndTheRetryAddsTheRecordOnce)
{
    xbasetest::TempDir dir;
    const auto path = table(dir, 3); // the table stays below the limit, the index reaches it
    const auto index = dir / "OBJ.CDX";
    WorkArea area(path, kShared);
    WorkAreaOrders orders(area);
    int n = 4;
    std::string message;
    {
        FileSizeLimit full(std::filesystem::file_size(index) + 100); // the next new page does not fit
        try {
            for (; n < 20; ++n)
                append(area, n);
        } catch (const OperationalError &e) {
            message = e.what();
        }
    }
    ASSERT_FALSE(message.empty()) << "the disk never ran full";
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_EQ(std::filesystem::file_size(index) % 512, 0u) << "a partial page was left";
    {
        xbasetest::LogLines log;
        area.commit(); // the retry, after the index its own failed write left is rebuilt
        ASSERT_EQ(log.lines.size(), 1u) << log.lines[0] << "\n" << log.lines[1];
        EXPECT_EQ(log.lines[0], "Index " + index.string() + ": nach einem fehlgeschlagenen Schreiben aus der Tabelle neu aufgebaut");
    }
    append(area, n + 1);
    expectEveryRecordFound(area, orders, "after the full disk");
}

TEST(IndexRecovery, APartialPageAtTheEndDamagesNoTag)
{
    xbasetest::TempDir dir;
    const auto path = table(dir, 100);
    const auto index = dir / "OBJ.CDX";
    std::string bytes = xbasetest::readBytes(index);
    bytes += std::string(100, 'Z');
    xbasetest::writeBytes(index, bytes);
    WorkArea area(path, kShared);
    WorkAreaOrders orders(area);
    EXPECT_EQ(orders.tagNames(), (std::vector<std::string>{"CODE", "LANG"}));
    for (int n = 101; n <= 150; ++n)
        append(area, n);
    expectEveryRecordFound(area, orders, "after a partial page");
    EXPECT_EQ(std::filesystem::file_size(index) % 512, 0u);
}

TEST(IndexRecovery, ASharedOpenRepairsATagWithFewerKeysThanRecords)
{
    xbasetest::TempDir dir;
    const auto path = table(dir, 50);
    {
        WorkArea withoutIndex(path, kShared); // another tool, killed between record and keys
        withoutIndex.appendBlank();
        withoutIndex.put("CODE", code(51));
        withoutIndex.put("LANG", longText(51));
        withoutIndex.commit();
    }
    WorkArea area(path, kShared);
    WorkAreaOrders orders(area);
    expectEveryRecordFound(area, orders, "after a record without keys");
}

TEST(IndexRecovery, APageBelowTheRootWithoutAParentIsRepairedNotWrittenPast)
{
    // A root page that lost its root flag (a writer killed during a root split): a split that
    // climbs to it finds no parent.
    xbasetest::TempDir dir;
    const auto path = table(dir, 3);
    const auto index = dir / "OBJ.CDX";
    std::string bytes = xbasetest::readBytes(index);
    const auto directoryRoot = std::size_t(static_cast<unsigned char>(bytes[0]))
        | std::size_t(static_cast<unsigned char>(bytes[1])) << 8 | std::size_t(static_cast<unsigned char>(bytes[2])) << 16;
    for (std::size_t page = 1024; page + 512 <= bytes.size(); page += 512)
        if (bytes[page] == 0x03 && page != directoryRoot) // a tag's root that is a leaf
            bytes[page] = 0x02;
    xbasetest::writeBytes(index, bytes);
    WorkArea area(path, kShared);
    WorkAreaOrders orders(area);
    for (int n = 4; n <= 400; ++n)
        append(area, n);
    expectEveryRecordFound(area, orders, "after the split");
}

namespace {

// A reader and a writer share the table when a writer is killed in the middle of a change;
// the reader finds its mark while it only reads (and rebuilds the tags in memory), then the
// writer changes a record's key.
struct ReaderAfterADeadWriter
{
    xbasetest::TempDir dir;
    std::filesystem::path path = table(dir, 50);
    WorkArea reader{path, kShared};
    WorkAreaOrders readerOrders{reader};
    WorkArea writer{path, kShared};
    WorkAreaOrders writerOrders{writer};

    ReaderAfterADeadWriter()
    {
        appendAndDie(path, 1000, 1, false);
        readerOrders.goTo(3);
        writerOrders.goTo(2);
        writer.put("CODE", std::string("CHANGED"));
    }

    void expectEveryRecordFoundByAnotherProgram(const std::string &context) const
    {
        WorkArea area(path, kShared);
        WorkAreaOrders orders(area);
        expectEveryRecordFound(area, orders, context);
    }
};

} // namespace

TEST(IndexRecovery, AReadersRepairIsNotWrittenOverAnotherProgramsChange)
{
    // The writer repairs the index on disk with its change. A later change of the reader
    // that moves no key must not write the reader's older repair over that.
    ReaderAfterADeadWriter s;
    s.writer.commit();
    s.reader.deleteRecord();
    s.reader.recall();
    s.expectEveryRecordFoundByAnotherProgram("after the reader's change");
}

TEST(IndexRecovery, AFailedAppendLeavesTheTableBeforeItsIndexLockEnds)
{
    // A program that repairs the index reads the table under the index lock: were the
    // record of a failed append still there when that lock ends, the repair would keep its
    // keys. Another program's memo lock holds the take-back up after the table is cut back.
    xbasetest::TempDir dir;
    const auto path = dir / "NOTES.DBF";
    WorkArea::create(path, {{"CODE", 'C', 10, 0}, {"LANG", 'C', 200, 0}, {"NOTE", 'M', 10, 0}});
    {
        WorkArea area(path, kExclusive);
        WorkAreaOrders orders(area);
        orders.createTag({"CODE", "CODE", "", false, false});
        orders.createTag({"LANG", "LANG", "", false, false});
        for (int n = 1; n <= 3; ++n)
            append(area, n);
    }
    const auto sizeBefore = std::filesystem::file_size(path);
    WorkArea area(path, kShared);
    WorkAreaOrders orders(area);
    const int memo = ::open((dir / "NOTES.FPT").c_str(), O_RDWR | O_CLOEXEC);
    const int index = ::open((dir / "NOTES.CDX").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(memo >= 0 && index >= 0);
    std::atomic<bool> failed = false;
    setPageWriteObserver([&](std::size_t, std::size_t) {
        detail::setRangeLock(memo, F_WRLCK, format::kLockMemo, 1, false);
        failed = true;
        throw std::runtime_error("the index write failed");
    });
    std::thread appender([&] {
        area.appendBlank();
        area.put("CODE", code(4));
        area.put("LANG", longText(4));
        area.put("NOTE", std::string("Notiz"));
        EXPECT_THROW(area.commit(), std::runtime_error);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!failed || std::filesystem::file_size(path) != sizeBefore) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(std::filesystem::file_size(path), sizeBefore) << "the failed append was not taken back";
    EXPECT_TRUE(detail::rangeLockedElsewhere(index, format::kLockIndex, 1))
        << "the index lock ended before the failed append left the table";
    detail::setRangeLock(memo, F_UNLCK, format::kLockMemo, 1, false);
    appender.join();
    setPageWriteObserver({});
    ::close(memo);
    ::close(index);
    area.refresh();
    expectEveryRecordFound(area, orders, "after the failed append");
}

TEST(IndexRecovery, ARepairMadeWhileReadingIsMadeAgainBeforeAChange)
{
    // The writer's record reaches the table, but its index write fails (a full disk), which
    // keeps the mark. The reader's next change must rebuild from the table as it is then,
    // not write its older repair.
    ReaderAfterADeadWriter s;
    {
        FileSizeLimit full(std::filesystem::file_size(s.dir / "OBJ.CDX") + 100);
        EXPECT_THROW(s.writer.commit(), OperationalError);
    }
    s.writer.refresh();
    s.readerOrders.goTo(5);
    s.reader.put("CODE", code(5000));
    s.reader.commit();
    s.expectEveryRecordFoundByAnotherProgram("after the reader's change");
}
