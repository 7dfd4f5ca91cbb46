// A write of a record that lies across pages of the table file, cut by a kill or a power loss:
// the next program that may write alone puts the record back from the image kept beside the
// table. Cuts are emulated as the kernel leaves them: the writer is killed right after its
// record write, with the bytes on one side of a page boundary put back as they were first.
#include "interop.h"
#include "loglines.h"
#include "tempdir.h"
#include "xbase/cdx.h"
#include "xbase/file.h"
#include "xbase/format.h"
#include "xbase/log.h"
#include "xbase/orders.h"
#include "xbase/recordundo.h"
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace xbase;

namespace {

constexpr OpenOptions kShared{Sharing::Shared, Access::ReadWrite};
constexpr OpenOptions kExclusive{Sharing::Exclusive, Access::ReadWrite};
constexpr std::uint32_t kRecords = 5;
constexpr int kTexts = 40; // of 250 bytes: a record of about 10 KB, across two or three pages
constexpr std::size_t kPage = 4096;

std::string textField(int i) { return "T" + std::to_string(i); }

// The number leads the record and the memo pointer ends it, so that a cut parts them.
std::vector<Field> tableFields()
{
    std::vector<Field> fields{{"NUM", 'N', 6, 0}};
    for (int i = 1; i <= kTexts; ++i)
        fields.push_back({textField(i), 'C', 250, 0});
    fields.push_back({"NOTE", 'M', 10, 0});
    return fields;
}

std::filesystem::path makeTable(const xbasetest::TempDir &dir)
{
    const auto path = dir / "BIG.DBF";
    WorkArea::create(path, tableFields());
    WorkArea area(path, kExclusive);
    WorkAreaOrders orders(area);
    orders.createTag({"NUM", "STR(NUM,6)", "", false, false});
    for (std::uint32_t n = 1; n <= kRecords; ++n) {
        area.appendBlank();
        area.put("NUM", double(n));
        for (int i = 1; i <= kTexts; ++i)
            area.put(textField(i), std::string(250, char('a' + n)));
        area.put("NOTE", "alt " + std::to_string(n));
    }
    return path;
}

struct Seen
{
    double num = 0;
    std::string texts; // every text field, one letter each when whole
    std::string note;
    bool operator==(const Seen &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Seen &seen)
{
    return out << "NUM " << seen.num << ", texts \"" << seen.texts << "\", NOTE \"" << seen.note << "\"";
}

Seen seen(WorkArea &area)
{
    Seen s{std::get<double>(area.get("NUM")), "", std::get<std::string>(area.get("NOTE"))};
    for (int i = 1; i <= kTexts; ++i) {
        const std::string text = std::get<std::string>(area.get(textField(i)));
        s.texts += text.find_first_not_of(text.front()) == std::string::npos ? text.front() : '?';
    }
    return s;
}

Seen committed(std::uint32_t n) { return {double(n), std::string(kTexts, char('a' + n)), "alt " + std::to_string(n)}; }
const Seen kChanged{42, std::string(kTexts, 'Z'), "neu"};

void change(WorkArea &area, std::uint32_t recno)
{
    if (recno > kRecords)
        area.appendBlank();
    else
        area.goTo(recno);
    area.put("NUM", kChanged.num);
    for (int i = 1; i <= kTexts; ++i)
        area.put(textField(i), std::string(250, 'Z'));
    area.put("NOTE", kChanged.note);
    area.commit();
}

std::uint64_t recordOffset(const std::filesystem::path &path, std::uint32_t recno, std::size_t *length)
{
    const std::string header = xbasetest::readBytes(path).substr(0, 12);
    const auto *h = reinterpret_cast<const unsigned char *>(header.data());
    *length = format::readLe16(h + format::kOffRecordLength);
    return format::readLe16(h + format::kOffHeaderLength) + std::uint64_t(recno - 1) * *length;
}

std::string readAt(int fd, std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    bytes.resize(std::size_t(std::max<ssize_t>(0, ::pread(fd, bytes.data(), size, off_t(offset)))));
    return bytes;
}

// How the writer ends: killed right after its write number `afterWrite` (table, memo, undo
// file and index pages counted), or at its record write cut at `cutAt` bytes into the
// record, the bytes before the cut new and the rest as they were (a kill, or a power loss
// that kept the first page), or the reverse (a power loss that kept the later page).
struct Death
{
    std::size_t afterWrite = 0;
    std::size_t cutAt = 0;
    bool newPartFirst = true;
};

// What a writer makes of record `recno` of a table it has open.
using Work = std::function<void(WorkArea &, std::uint32_t)>;

// Another program opens the table, changes record `recno` (past the last: appends it; or makes
// `work` of it) and dies as `death` says.
void changeAndDie(const std::filesystem::path &path, std::uint32_t recno, OpenOptions options, const Death &death,
                  const Work &work = change)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            WorkArea area(path, options);
            WorkAreaOrders orders(area);
            std::size_t length = 0;
            const std::uint64_t offset = recordOffset(path, recno, &length);
            const int fd = ::open(path.c_str(), O_RDWR);
            const std::uint64_t oldSize = std::filesystem::file_size(path);
            const std::string old = readAt(fd, offset, length);
            std::size_t writes = 0;
            const auto count = [&] {
                if (++writes == death.afterWrite)
                    std::raise(SIGKILL);
            };
            setPageWriteObserver([&](std::size_t, std::size_t) { count(); });
            setFileWriteObserver([&](const std::filesystem::path &file) {
                if (death.cutAt != 0 && file == path && readAt(fd, offset, length) != old) {
                    if (death.newPartFirst) {
                        const std::string rest = old.size() > death.cutAt ? old.substr(death.cutAt) : "";
                        if (::pwrite(fd, rest.data(), rest.size(), off_t(offset + death.cutAt)) != ssize_t(rest.size())
                            || ::ftruncate(fd, off_t(std::max(oldSize, offset + death.cutAt))) != 0)
                            ::_exit(4);
                    } else if (::pwrite(fd, old.data(), death.cutAt, off_t(offset)) != ssize_t(death.cutAt)) {
                        ::_exit(4);
                    }
                    std::raise(SIGKILL);
                }
                count();
            });
            work(area, recno);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer did not get to its end";
}

// The page boundaries inside record `recno`, as offsets into it.
std::vector<std::size_t> boundaries(const std::filesystem::path &path, std::uint32_t recno)
{
    std::size_t length = 0;
    const std::uint64_t offset = recordOffset(path, recno, &length);
    std::vector<std::size_t> cuts;
    for (std::uint64_t page = (offset / kPage + 1) * kPage; page < offset + length; page += kPage)
        cuts.push_back(std::size_t(page - offset));
    return cuts;
}

} // namespace

// A change of a record across pages (and an append of one), shared and exclusive, killed
// after each of its writes and cut at each page boundary of the record (either part kept):
// the next open, of the same kind, finds every record as committed or as changed, a cut one
// as committed, the index in step; and the table takes further changes.
TEST(RecordUndo, ARecordWriteCutAnywhereLeavesEveryRecordAsCommittedOrAsChanged)
{
    for (const OpenOptions options : {kShared, kExclusive}) {
        for (const std::uint32_t recno : {std::uint32_t(3), kRecords + 1}) {
            const bool append = recno > kRecords;
            const std::string name = std::string(append ? "append" : "change")
                + (options.sharing == Sharing::Shared ? ", shared" : ", exclusive");
            std::size_t writes = 0;
            std::vector<std::size_t> cuts;
            {
                xbasetest::TempDir dir;
                const auto path = makeTable(dir);
                cuts = boundaries(path, recno);
                WorkArea area(path, options);
                WorkAreaOrders orders(area);
                setFileWriteObserver([&](const std::filesystem::path &) { ++writes; });
                setPageWriteObserver([&](std::size_t, std::size_t) { ++writes; });
                change(area, recno);
                setFileWriteObserver({});
                setPageWriteObserver({});
            }
            ASSERT_FALSE(cuts.empty()) << name;
            std::vector<std::pair<std::string, Death>> deaths;
            for (std::size_t n = 1; n <= writes; ++n)
                deaths.push_back({"killed after write " + std::to_string(n), Death{n, 0, true}});
            for (const std::size_t cut : cuts) {
                deaths.push_back({"cut at byte " + std::to_string(cut) + ", the first part new", Death{0, cut, true}});
                if (!append) // an append's count is written after it
                    deaths.push_back(
                        {"cut at byte " + std::to_string(cut) + ", the last part new", Death{0, cut, false}});
            }
            for (const auto &[how, death] : deaths) {
                const std::string context = name + ", " + how;
                xbasetest::TempDir dir;
                const auto path = makeTable(dir);
                changeAndDie(path, recno, options, death);
                const xbasetest::LogLines log;
                WorkArea area(path, options);
                WorkAreaOrders orders(area);
                std::optional<Seen> found;
                for (std::uint32_t n = 1; n <= area.recordCount(); ++n) {
                    area.goTo(n);
                    if (n != recno)
                        EXPECT_EQ(seen(area), committed(n)) << context << ", record " << n;
                    else
                        found = seen(area);
                }
                const bool cut = death.cutAt != 0;
                if (append && cut) {
                    EXPECT_FALSE(found) << context << ": " << *found;
                } else if (cut) {
                    EXPECT_EQ(found, committed(recno)) << context;
                    ASSERT_FALSE(log.lines.empty()) << context;
                    EXPECT_NE(log.lines.front().find("Datensatz 3 wurde unterbrochen; er wurde wiederhergestellt"),
                              std::string::npos)
                        << context << ": " << log.lines.front();
                } else if (found && !(found == committed(recno) || found == kChanged)) {
                    ADD_FAILURE() << context << ": " << *found;
                }
                EXPECT_TRUE(found || append) << context << ": the record is gone";
                change(area, 2);
                area.goTo(2);
                EXPECT_EQ(seen(area), kChanged) << context;
                orders.setOrder("NUM");
                EXPECT_TRUE(orders.seek("     4", SeekMatch::Exact)) << context;
                EXPECT_EQ(area.recNo(), 4u) << context;
                EXPECT_TRUE(orders.seek("    42", SeekMatch::Exact)) << context;
            }
        }
    }
}

// After a shared change cut at the record's first page boundary: (a) a program that had the
// table open all along puts the record back at its next change of another record; (b) an
// image a power loss left torn is not written over the record (which stays as the cut left
// it), and said so; (c) a table created anew under the name never gets the old table's image.
// In each case the mark is gone afterwards: the next open says nothing.
TEST(RecordUndo, TheImageOfACutWriteIsPutBackOnlyWhereItBelongs)
{
    struct Case
    {
        const char *name;
        std::function<void(const std::filesystem::path &)> before; // the cut, with the table open
        std::function<void(const std::filesystem::path &)> after;   // before the next open
        std::optional<Seen> expected;                               // of record 3; nothing: as the cut left it
        const char *logged;                                         // nullptr: nothing
    };
    const auto cutAtFirstBoundary = [&](const std::filesystem::path &path) {
        changeAndDie(path, 3, kShared, Death{0, boundaries(path, 3).front(), true});
    };
    const auto tearImage = [](const std::filesystem::path &path) {
        const auto undo = RecordUndo::pathOf(path);
        std::string bytes = xbasetest::readBytes(undo);
        ASSERT_GT(bytes.size(), format::kUndoImage + 100);
        bytes[format::kUndoImage + 100] ^= 0x55;
        xbasetest::writeBytes(undo, bytes);
    };
    const Seen created{300, std::string(kTexts, 'q'), ""};
    const auto createAnew = [&](const std::filesystem::path &path) {
        std::filesystem::remove(companionPath(path, ".CDX"));
        WorkArea::create(path, tableFields());
        WorkArea area(path, kExclusive);
        for (std::uint32_t n = 1; n <= kRecords; ++n) {
            area.appendBlank();
            area.put("NUM", double(n * 100));
            for (int i = 1; i <= kTexts; ++i)
                area.put(textField(i), std::string(250, 'q'));
        }
    };
    const std::vector<Case> cases = {
        {"a program that had the table open", {}, {}, committed(3),
         "Datensatz 3 wurde unterbrochen; er wurde wiederhergestellt"},
        {"the image torn", cutAtFirstBoundary, tearImage, std::nullopt,
         "Datensatz 3 wurde unterbrochen; sein vorheriger Inhalt war nicht vollständig gesichert"},
        {"the table created anew", cutAtFirstBoundary, createAnew, created, nullptr},
    };
    for (const Case &c : cases) {
        xbasetest::TempDir dir;
        const auto path = makeTable(dir);
        const xbasetest::LogLines log;
        if (!c.before) { // the open program's next change puts the record back
            WorkArea area(path, kShared);
            cutAtFirstBoundary(path);
            area.goTo(1);
            area.put("NUM", 11.0);
            area.commit();
            area.goTo(3);
            EXPECT_EQ(seen(area), *c.expected) << c.name;
        } else {
            c.before(path);
            c.after(path);
            WorkArea area(path, kShared);
            area.goTo(3);
            if (c.expected) {
                EXPECT_EQ(seen(area), *c.expected) << c.name;
            } else { // the first page new: the number changed, the memo pointer at the end not
                const Seen found = seen(area);
                EXPECT_EQ(found.num, kChanged.num) << c.name << ": " << found;
                EXPECT_EQ(found.note, committed(3).note) << c.name << ": " << found;
            }
        }
        if (c.logged) {
            ASSERT_EQ(log.lines.size(), 1u) << c.name;
            EXPECT_NE(log.lines.front().find(c.logged), std::string::npos) << c.name << ": " << log.lines.front();
        } else {
            EXPECT_EQ(log.lines, std::vector<std::string>{}) << c.name;
        }
        const xbasetest::LogLines again;
        WorkArea area(path, kShared);
        EXPECT_EQ(again.lines, std::vector<std::string>{}) << c.name;
    }
}

namespace {

// The records of a table as its file holds them, byte for byte.
std::vector<std::string> recordsOnDisk(const std::filesystem::path &path)
{
    const std::string bytes = xbasetest::readBytes(path);
    const auto *h = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t headerLength = format::readLe16(h + format::kOffHeaderLength);
    const std::size_t length = format::readLe16(h + format::kOffRecordLength);
    std::vector<std::string> records;
    for (std::uint32_t n = 0; n < format::readLe32(h + format::kOffRecordCount); ++n)
        records.push_back(bytes.substr(headerLength + n * length, length));
    return records;
}

} // namespace

namespace {

// The twin of a table: copies of its files under another name, so that a write made there
// shows the bytes the same write makes in the table.
std::filesystem::path twinOf(const std::filesystem::path &path) { return companionPath(path, "TWIN.DBF"); }

void makeTwin(const std::filesystem::path &path)
{
    for (const char *extension : {".DBF", ".FPT", ".CDX"})
        std::filesystem::copy_file(companionPath(path, extension), companionPath(path, std::string("TWIN") + extension));
}

// Changes two texts, one in the record's first page and one in its last: no memo is written,
// so another program can make the very same change.
void changeTwoTexts(WorkArea &area, std::uint32_t recno)
{
    area.goTo(recno);
    area.put("T1", std::string("Neu"));
    area.put("T40", std::string("Neu"));
    area.commit();
}

void deleteRecord(WorkArea &area, std::uint32_t recno)
{
    area.goTo(recno);
    area.deleteRecord();
    area.commit();
}

// A program that writes bytes into the table file itself: record `recno` as the twin holds it.
void writeTwinsRecord(const std::filesystem::path &path, std::uint32_t recno)
{
    const std::string record = recordsOnDisk(twinOf(path))[recno - 1];
    std::size_t length = 0;
    const std::uint64_t offset = recordOffset(path, recno, &length);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, record.data(), record.size(), off_t(offset)), ssize_t(record.size()));
    ::close(fd);
}

} // namespace

// A writer of ours killed with record 3 cut at its first page boundary; then, before a program
// of ours may write alone (its read-write open, or the append lock of one that had the table
// open all along), another program that knows nothing of the image writes the table
// (python3-dbf, or a program writing the file's bytes), or the planner puts older files back.
// The image goes back only where the record is still a mix of what the cut left; everything
// else the other program wrote stays as it wrote it, and the log says why the image was not
// used. Where the other program wrote exactly what ours was writing (the same change, the same
// delete), the record holds the new image whole: that write completed and stays.
TEST(RecordUndo, AnImageIsNotPutBackOverWhatAnotherProgramWroteSince)
{
    enum class Left { AsWritten, PutBack, NewImage }; // record 3, after our program judged it
    struct Case
    {
        const char *name;
        std::function<void(const std::filesystem::path &)> between;
        const char *logged; // after "Datensatz 3 wurde unterbrochen; "
        Left left;
        Work work = change; // what our writer was writing when it was killed
    };
    const auto engine = [](const std::string &command) {
        return [command](const std::filesystem::path &path) {
            const std::size_t blank = command.find(' ');
            xbasetest::interop(command.substr(0, blank) + " " + path.string() + command.substr(blank));
        };
    };
    const auto olderFiles = [](const std::filesystem::path &path) { // saved before record 3's change
        for (const char *extension : {".DBF", ".FPT", ".CDX"})
            std::filesystem::copy_file(companionPath(path, std::string("SAVED") + extension), companionPath(path, extension),
                                       std::filesystem::copy_options::overwrite_existing);
    };
    const auto olderVersionsMark = [](const std::filesystem::path &path) {
        std::string bytes = xbasetest::readBytes(RecordUndo::pathOf(path));
        bytes[format::kUndoOffMark] = char(format::kUndoMarkedByOlderVersion);
        xbasetest::writeBytes(RecordUndo::pathOf(path), bytes);
    };
    const auto rawWriter = [](const std::filesystem::path &path) { writeTwinsRecord(path, 3); };
    const char *const changed = "er wurde seitdem anders geschrieben";
    const char *const whole = "er war schon vollständig geschrieben und bleibt, wie er ist";
    const std::vector<Case> cases = {
        {"nobody wrote", {}, "er wurde wiederhergestellt, wie er vorher war", Left::PutBack},
        {"another program appended", engine("append 2"), "er wurde wiederhergestellt, wie er vorher war", Left::PutBack},
        {"another program changed it", engine("change 3 T40 Fremd"), changed, Left::AsWritten},
        {"another program deleted it", engine("delete 3"), changed, Left::AsWritten},
        {"another program packed the table", engine("pack 2"),
         "die Tabelle hat seitdem weniger Datensätze (4 statt 5), sie wurde gepackt", Left::AsWritten},
        {"another program zapped the table", engine("zap 0"), "die Tabelle enthält ihn nicht mehr", Left::AsWritten},
        {"another program zapped the table and appended", engine("zap 5"), changed, Left::AsWritten},
        {"older files put back", olderFiles, changed, Left::AsWritten},
        {"an older version kept the image", olderVersionsMark,
         "sein vorheriger Inhalt wurde von einer älteren Programmversion gesichert", Left::AsWritten},
        {"another program made the same change", engine("change 3 T1 Neu T40 Neu"), whole, Left::NewImage,
         changeTwoTexts},
        {"a raw writer wrote the same change", rawWriter, whole, Left::NewImage, changeTwoTexts},
        {"another program deleted it too", engine("delete 3"), whole, Left::NewImage, deleteRecord},
        {"a raw writer deleted it too", rawWriter, whole, Left::NewImage, deleteRecord},
    };
    for (const Case &c : cases) {
        for (const bool openAllAlong : {false, true}) {
            const std::string context = std::string(c.name) + (openAllAlong ? ", ours open all along" : ", our next open");
            xbasetest::TempDir dir;
            const auto path = makeTable(dir);
            for (const char *extension : {".DBF", ".FPT", ".CDX"})
                std::filesystem::copy_file(companionPath(path, extension),
                                           companionPath(path, std::string("SAVED") + extension));
            {
                WorkArea area(path, kExclusive);
                WorkAreaOrders orders(area);
                area.goTo(3);
                area.put("T1", std::string(250, 'M')); // what the older files do not hold
                area.commit();
            }
            const std::string beforeCut = recordsOnDisk(path)[2];
            makeTwin(path);
            {
                WorkArea twin(twinOf(path), kExclusive);
                WorkAreaOrders orders(twin);
                c.work(twin, 3);
            }
            const std::string newImage = recordsOnDisk(twinOf(path))[2];
            std::optional<WorkArea> ours;
            if (openAllAlong)
                ours.emplace(path, kShared);
            changeAndDie(path, 3, kShared, Death{0, boundaries(path, 3).front(), true}, c.work);
            ASSERT_NE(recordsOnDisk(path)[2], beforeCut) << context << ": the write was not cut";
            if (c.between)
                c.between(path);
            std::vector<std::string> expected = recordsOnDisk(path);
            if (c.left == Left::NewImage) {
                ASSERT_TRUE(expected[2] == newImage) << context << ": the other program wrote something else";
            }
            if (c.left == Left::PutBack)
                expected[2] = beforeCut;
            const xbasetest::LogLines log;
            if (!ours)
                ours.emplace(path, kShared);
            ours->appendBlank(); // the append lock
            ours->put("NUM", 999.0);
            ours->commit();
            std::vector<std::string> found = recordsOnDisk(path);
            ASSERT_EQ(found.size(), expected.size() + 1) << context;
            found.pop_back(); // our own append
            for (std::size_t n = 0; n < expected.size(); ++n)
                EXPECT_TRUE(found[n] == expected[n]) << context << ": record " << n + 1;
            const std::string line = "Datensatz 3 wurde unterbrochen; " + std::string(c.logged);
            EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                    [&](const std::string &l) { return l.find(line) != std::string::npos; }),
                      1)
                << context << ": " << ::testing::PrintToString(log.lines);
            ours.reset();
            const xbasetest::LogLines again; // the mark is gone
            WorkArea area(path, kShared);
            EXPECT_EQ(again.lines, std::vector<std::string>{}) << context;
        }
    }
}

// A writer of ours killed in a write of record 3, while a program of ours has the table open
// and stands on that record; the open one then locks the record (or the table) and changes
// another field from what it reads there. What it reads under the lock is the record as
// judged, put back from a mix or left whole where the write completed (a delete), never the
// cut bytes: neither its view nor what it writes carries them.
TEST(RecordUndo, ALockTakenWhileADeadWritersMarkStandsReadsTheJudgedRecord)
{
    struct Case
    {
        const char *name;
        Work work;         // the dead writer's
        bool deleted;      // record 3 as judged: committed, or committed and deleted
        const char *logged; // after "Datensatz 3 wurde unterbrochen; "
    };
    const std::vector<Case> cases = {
        {"a change cut", change, false, "er wurde wiederhergestellt, wie er vorher war"},
        {"a delete written whole", deleteRecord, true, "er war schon vollständig geschrieben und bleibt, wie er ist"},
    };
    for (const Case &c : cases) {
        for (const bool wholeFile : {false, true}) {
            const std::string context = std::string(c.name) + (wholeFile ? ", the file lock" : ", the record lock");
            xbasetest::TempDir dir;
            const auto path = makeTable(dir);
            WorkArea ours(path, kShared);
            WorkAreaOrders orders(ours);
            ours.goTo(3);
            changeAndDie(path, 3, kShared, Death{0, boundaries(path, 3).front(), true}, c.work);
            const xbasetest::LogLines log;
            ASSERT_TRUE(wholeFile ? ours.lockFile() : ours.lockRecord(3)) << context;
            EXPECT_EQ(seen(ours), committed(3)) << context;
            EXPECT_EQ(ours.deleted(), c.deleted) << context;
            const double num = std::get<double>(ours.get("NUM"));
            ours.put("T2", "NUM " + std::to_string(int(num)));
            ours.commit();
            ours.unlockAll();
            ASSERT_EQ(log.lines.size(), 1u) << context << ": " << ::testing::PrintToString(log.lines);
            EXPECT_NE(log.lines.front().find("Datensatz 3 wurde unterbrochen; " + std::string(c.logged)),
                      std::string::npos)
                << context << ": " << log.lines.front();

            WorkArea after(path, kShared);
            after.goTo(3);
            EXPECT_EQ(std::get<std::string>(after.get("T2")), "NUM 3" + std::string(245, ' ')) << context;
            Seen expected = committed(3);
            expected.texts[1] = '?'; // T2, no longer one letter
            EXPECT_EQ(seen(after), expected) << context;
            EXPECT_EQ(after.deleted(), c.deleted) << context;
        }
    }
}
