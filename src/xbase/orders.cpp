// The index orders of a work area.
//
// Design notes
//  1. The work area tells every committed change, append and renumbering (IndexMaintainer);
//     every open tag of every open index file follows at once. The files are written by
//     flush() and when this object ends (on a shared table: at the end of each change).
//  2. The controlling order is a RecordOrder over a tag cursor. The work area asks it for
//     the neighbour of a record number; when the cursor does not stand on that record (the
//     area went there by number, or the record's key changed) the cursor finds it again by
//     the record's key, or, for a record outside the order, by where its key would lie.
//  3. Records are read through a second, read-only handle on the table; the record the
//     area stands on is taken from the area itself, so the order sees what was committed.
//  4. Keys, scopes and expressions come in UTF-8 and go to the indexes in the table's code
//     page, which is what the key expressions see in the records.
//  5. Moves made through this object refresh indexes that another program wrote (on shared
//     tables; the index read locks are held to the end of the move) and then move the
//     related children, which move theirs in turn.
//  6. On a shared table the index files are written only under the table's header lock,
//     and only on top of what other programs wrote. Each change of the area happens under it,
//     between sharedChangeBegins (for each index file whose keys the change moves: its write
//     lock, its pages followed when another program wrote it, then the mark on disk) and
//     sharedChangeEnds (write the touched pages and clear the mark). So every program starts
//     its change from the last program's keys, and a program that dies in the middle leaves
//     a mark that makes the next one rebuild the index from the table. Index pages are read
//     under the index read lock, so no half change is read.

#include "xbase/orders.h"

#include "xbase/codepage.h"
#include "xbase/dbffile.h"
#include "xbase/errors.h"
#include "xbase/file.h"
#include "xbase/log.h"
#include "xbase/memocheck.h"

#include <algorithm>

namespace xbase {

class WorkAreaOrders::TableRecords : public RecordSource
{
public:
    explicit TableRecords(WorkArea &area) : m_area(area) { reopen(); }

    // A pack puts a new file in the table's place: the records are read from that one on.
    void reopen()
    {
        m_table.reset();
        m_table.emplace(m_area.path(), Access::ReadOnly, Sharing::Shared, m_area.driver(), Handle::Reader);
    }

    // Whole-table reads (rebuilds) start here: the count and contents as the file now is.
    std::uint32_t recordCount() override
    {
        m_table->reloadRecordCount();
        return m_table->recordCount();
    }

    std::string_view record(std::uint32_t recno) override
    {
        if (recno > m_table->recordCount())
            m_table->reloadRecordCount();
        return m_table->recordBytes(recno);
    }

    bool beingAdded(std::uint32_t recno) override
    {
        return m_area.isShared() && !m_area.isLocked(recno) && m_table->recordLockedElsewhere(recno);
    }

    // One record as committed: the area's own when it stands there, else read anew.
    std::string_view current(std::uint32_t recno)
    {
        if (!m_area.eof() && m_area.recNo() == recno)
            return m_area.recordBytes();
        m_table->dropReadAhead();
        return record(recno);
    }

private:
    WorkArea &m_area;
    std::optional<DbfFile> m_table;
};

class WorkAreaOrders::TagOrder : public RecordOrder
{
public:
    TagOrder(TableRecords &records, CdxTag &tag) : m_records(records), m_tag(tag), m_cursor(tag) {}

    CdxTag &tag() const { return m_tag; }
    TagCursor &cursor() { return m_cursor; }
    bool alive() const { return m_cursor.attached(); }

    std::uint32_t first() override { return m_cursor.goTop() ? m_cursor.recno() : 0; }
    std::uint32_t last() override { return m_cursor.goBottom() ? m_cursor.recno() : 0; }

    std::uint32_t next(std::uint32_t recno) override
    {
        if (!sync(recno)) // the cursor stands where the record's key would be
            return m_cursor.eof() ? 0 : m_cursor.recno();
        return m_cursor.next() ? m_cursor.recno() : 0;
    }

    std::uint32_t previous(std::uint32_t recno) override
    {
        if (!sync(recno) && m_cursor.eof())
            return m_cursor.goBottom() ? m_cursor.recno() : 0;
        return m_cursor.prev() ? m_cursor.recno() : 0;
    }

private:
    bool sync(std::uint32_t recno)
    {
        if (!m_cursor.eof() && m_cursor.recno() == recno)
            return true;
        const std::string_view record = m_records.current(recno);
        if (const std::optional<std::string> key = m_tag.keyOf(record); key && m_cursor.goTo(*key, recno))
            return true;
        m_cursor.seek(m_tag.keyExpression().evaluateKey(record), SeekMatch::Exact, true);
        return false;
    }

    TableRecords &m_records;
    CdxTag &m_tag;
    TagCursor m_cursor;
};

struct WorkAreaOrders::Relation
{
    Expression parentKey;
    WorkAreaOrders *child;
};

namespace {

const CodePage &codePageOf(const WorkArea &area)
{
    return CodePage::forLanguageDriver(area.header().languageDriver);
}

bool keyMatches(std::string_view stored, std::string_view sought, SeekMatch match)
{
    if (match == SeekMatch::Prefix)
        return stored.substr(0, sought.size()) == sought.substr(0, stored.size());
    std::string padded(sought.substr(0, stored.size()));
    padded.resize(stored.size(), ' ');
    return stored == padded;
}

// The index lock of one file (nothing on an index that is not shared) for a scope.
class IndexLock
{
public:
    IndexLock(CdxFile &file, LockType type) : m_file(file) { m_file.lock(type); }
    ~IndexLock()
    {
        try {
            m_file.unlock();
        } catch (...) { // the lock ends with the file's handle at the latest
        }
    }
    IndexLock(const IndexLock &) = delete;
    IndexLock &operator=(const IndexLock &) = delete;

private:
    CdxFile &m_file;
};

// The index locks of every open file, and of files opened while it lives, for a scope.
class IndexLocks
{
public:
    IndexLocks(const std::vector<std::unique_ptr<CdxFile>> &files, LockType type) : m_files(files)
    {
        for (const auto &f : m_files)
            f->lock(type);
    }
    ~IndexLocks()
    {
        for (const auto &f : m_files) {
            try {
                f->unlock();
            } catch (...) { // as IndexLock
            }
        }
    }
    IndexLocks(const IndexLocks &) = delete;
    IndexLocks &operator=(const IndexLocks &) = delete;

private:
    const std::vector<std::unique_ptr<CdxFile>> &m_files;
};

} // namespace

WorkAreaOrders::WorkAreaOrders(WorkArea &area) : m_area(area), m_records(std::make_unique<TableRecords>(area))
{
    if (area.driver() == Driver::Dbfcdx) {
        const std::filesystem::path production = companionPath(area.path(), ".CDX");
        const bool present = std::filesystem::exists(production);
        if (present) {
            try {
                auto file = std::make_unique<CdxFile>(open(production));
                verifyAfterUncleanEnd(*file);
                m_files.push_back(std::move(file));
            } catch (const CorruptFile &e) {
                // Without its tag directory the index names no tags to rebuild: the table opens
                // without it, and a tag created later replaces the file.
                logLine("Index " + production.string() + " beschädigt (" + e.what()
                        + "); die Tabelle wird ohne ihn geöffnet");
            }
        }
        m_area.setStructuralIndex(present);
    }
    m_area.setIndexMaintainer(this);
}

WorkAreaOrders::~WorkAreaOrders()
{
    if (m_areaClosed)
        return;
    try {
        m_area.setOrder(nullptr); // commits pending changes while the tags still listen
    } catch (...) { // the area reports its own commit failures on close()
    }
    m_area.setIndexMaintainer(nullptr);
    try {
        flush();
        closeCleanly();
    } catch (...) { // a destructor cannot report; flush() is the way to see this failure
    }
}

void WorkAreaOrders::areaCloses()
{
    m_areaClosed = true;
    m_area.setOrder(nullptr);
    flush();
    closeCleanly();
}

// A table changed since it was last known consistent may, after a power loss, hold records
// the index files lack or keys of records it does not hold. Sessions of ours that changed it
// and live on are counted and hold the session lock: the last of them to close ends the
// count. A mark nobody holds was left by a program that died or by a power loss; then every
// tag is compared with the table while nobody is in the middle of a change: under the append
// lock and the index write lock, which every change of ours and every append waits for, and
// only while no record is locked elsewhere (another engine holds a record's lock from its
// change to its keys). Otherwise a later open checks. Other programs that open meanwhile
// wait for the index lock before they read anything. A read-write open then counts itself in
// place of the sessions that ended: its clean close syncs what was checked and ends the mark.
void WorkAreaOrders::verifyAfterUncleanEnd(CdxFile &file)
{
    if (!file.changedSinceClose())
        return;
    const bool writing = !m_area.isReadOnly();
    const auto verify = [&] {
        const IndexLock locked(file, writing ? LockType::Write : LockType::Read);
        // Looked at again under the locks: the last session may have closed cleanly while
        // this open waited for them.
        if (!file.changedSinceClose() || file.sessionsElsewhere() || m_area.recordLockedElsewhere())
            return;
        checkMemoPointers(m_area);
        file.refresh(m_records.get());
        const std::vector<std::string> rebuilt = file.verify(*m_records);
        std::string outcome = "alle stimmen mit ihr überein";
        if (!rebuilt.empty()) {
            const bool one = rebuilt.size() == 1;
            outcome = one ? "Tag " : "Tags ";
            for (std::size_t i = 0; i < rebuilt.size(); ++i)
                outcome += (i ? ", " : "") + rebuilt[i];
            outcome += one ? " stimmte nicht mit ihr überein und wurde neu aufgebaut"
                           : " stimmten nicht mit ihr überein und wurden neu aufgebaut";
        }
        logLine("Tabelle " + m_area.path().string() + " war seit einer Änderung nicht ordnungsgemäß geschlossen; "
                + "die Tags von " + file.path().string() + " wurden gegen sie geprüft: " + outcome);
        if (!writing) // a repair in memory serves this handle's reads only
            return;
        if (!rebuilt.empty())
            writeFile(file);
        file.takeOverSessions();
    };
    if (m_area.isShared() && writing)
        m_area.underHeaderLock(verify);
    else
        verify();
}

// A session that changed the table syncs what it wrote (with whatever others wrote meanwhile)
// before it takes itself out of the count; no program needs the table to itself for it.
void WorkAreaOrders::closeCleanly()
{
    std::vector<CdxFile *> counted;
    for (const auto &f : m_files)
        if (f->sessionCounted())
            counted.push_back(f.get());
    if (counted.empty())
        return;
    m_area.syncData();
    for (CdxFile *f : counted) {
        f->syncData();
        f->endSession();
    }
}

std::filesystem::path WorkAreaOrders::indexPath(const std::filesystem::path &file) const
{
    std::filesystem::path path = file.has_parent_path() ? file : m_area.path().parent_path() / file;
    if (!path.has_extension()) { // ".CDX" in the case of the table's extension
        path += m_area.path().extension();
        return companionPath(path, ".CDX");
    }
    return resolveCaseInsensitive(path);
}

std::string WorkAreaOrders::toTable(std::string_view utf8) const { return codePageOf(m_area).fromUtf8(utf8); }

void WorkAreaOrders::openIndex(const std::filesystem::path &file)
{
    const std::filesystem::path path = indexPath(file);
    for (const auto &f : m_files)
        if (f->path() == path)
            return;
    m_area.commit();
    auto opened = std::make_unique<CdxFile>(open(path));
    verifyAfterUncleanEnd(*opened);
    m_files.push_back(std::move(opened));
}

CdxFile WorkAreaOrders::open(const std::filesystem::path &path) const
{
    return CdxFile::open(path, m_area.fields(), m_records.get(),
                         m_area.isReadOnly() ? Access::ReadOnly : Access::ReadWrite,
                         m_area.isShared() ? Sharing::Shared : Sharing::Exclusive);
}

void WorkAreaOrders::createTag(const TagDefinition &definition, const std::filesystem::path &file)
{
    if (m_area.isReadOnly())
        throw OperationalError(OperationalError::Kind::ReadOnly,
                               "cannot create a tag for " + m_area.path().string() + ", opened read-only");
    const std::filesystem::path path = file.empty() ? companionPath(m_area.path(), ".CDX") : indexPath(file);
    m_area.commit();
    if (!m_area.isShared()) {
        createTagIn(path, definition);
        return;
    }
    m_area.underHeaderLock([&] {
        const IndexLocks locked(m_files, LockType::Write);
        for (const auto &f : m_files)
            f->refresh(m_records.get());
        createTagIn(path, definition);
        writeFiles();
    });
}

void WorkAreaOrders::createTagIn(const std::filesystem::path &path, const TagDefinition &definition)
{
    CdxFile *target = nullptr;
    for (const auto &f : m_files)
        if (f->path() == path)
            target = f.get();
    if (!target) {
        std::unique_ptr<CdxFile> opened;
        if (std::filesystem::exists(path)) {
            try {
                opened = std::make_unique<CdxFile>(open(path));
            } catch (const CorruptFile &e) {
                logLine("Index " + path.string() + " beschädigt (" + e.what() + "); neu angelegt");
            }
        }
        if (!opened)
            opened = std::make_unique<CdxFile>(
                CdxFile::create(path, m_area.fields(), m_area.isShared() ? Sharing::Shared : Sharing::Exclusive));
        // Taken now, as the other files' locks were; the holder lets it go with theirs.
        if (m_area.isShared())
            opened->lock(LockType::Write);
        target = opened.get();
        m_files.push_back(std::move(opened));
        if (path == companionPath(m_area.path(), ".CDX"))
            m_area.setStructuralIndex(true);
    }
    TagDefinition converted = definition;
    converted.keyExpression = toTable(definition.keyExpression);
    converted.forCondition = toTable(definition.forCondition);

    const std::string controllingName = order();
    target->createTag(converted, *m_records);
    if (m_order && !m_order->alive()) // its tag was the one replaced
        control(findTag(controllingName));
}

std::vector<std::string> WorkAreaOrders::tagNames() const
{
    std::vector<std::string> names;
    for (const auto &f : m_files)
        for (const std::string &name : f->tagNames())
            names.push_back(name);
    return names;
}

std::string WorkAreaOrders::tagKeyExpression(std::string_view tagName) const
{
    for (const auto &f : m_files)
        if (const CdxTag *tag = f->tag(tagName))
            return tag->definition().keyExpression;
    return {};
}

void WorkAreaOrders::reindex()
{
    m_area.commit();
    const auto rebuild = [&] {
        for (const auto &f : m_files)
            f->reindex(*m_records);
    };
    if (!m_area.isShared()) {
        rebuild();
    } else {
        m_area.underHeaderLock([&] {
            const IndexLocks locked(m_files, LockType::Write);
            // The whole write goes on top of what others wrote since this program last looked:
            // their tags and their change counter, which it must raise past theirs, or a
            // program that saw the counter it would write again would take the old pages for
            // current.
            for (const auto &f : m_files)
                f->refresh(m_records.get());
            rebuild();
            writeFiles();
        });
    }
    const std::filesystem::path production = companionPath(m_area.path(), ".CDX");
    if (m_area.driver() == Driver::Dbfcdx && std::filesystem::exists(production)
        && std::none_of(m_files.begin(), m_files.end(), [&](const auto &f) { return f->path() == production; }))
        throw CorruptFile(production.string(), 0, "the tag directory is damaged: no tag to rebuild");
    for (const auto &f : m_files)
        if (const std::vector<std::string> names = f->unreadableTagNames(); !names.empty())
            throw CorruptFile(f->path().string(), 0, "tag " + names.front() + " cannot be read and was not rebuilt");
}

void WorkAreaOrders::flush()
{
    if (std::none_of(m_files.begin(), m_files.end(), [](const auto &f) { return f->modified(); }))
        return;
    if (!m_area.isShared() || m_area.isReadOnly()) { // a read-only area's files are never written
        writeFiles();
        return;
    }
    // Another program may have written an index since these changes were made (a repair
    // of an index left marked, say): they are written only on top of what it wrote.
    m_area.underHeaderLock([&] {
        const IndexLocks locked(m_files, LockType::Write);
        for (const auto &f : m_files)
            if (f->modified())
                f->refresh(m_records.get());
        writeFiles();
    });
}

void WorkAreaOrders::writeFiles()
{
    for (const auto &f : m_files)
        writeFile(*f);
}

void WorkAreaOrders::writeFile(CdxFile &file)
{
    file.rebuildAfterFailedWrite(*m_records);
    file.flush();
}

CdxTag *WorkAreaOrders::findTag(std::string_view name)
{
    for (const auto &f : m_files)
        if (CdxTag *tag = f->tag(name))
            return tag;
    return nullptr;
}

void WorkAreaOrders::control(CdxTag *tag)
{
    auto fresh = tag ? std::make_unique<TagOrder>(*m_records, *tag) : nullptr;
    m_area.setOrder(fresh.get());
    m_order = std::move(fresh);
}

bool WorkAreaOrders::setOrder(std::string_view tagName)
{
    if (tagName.empty()) {
        control(nullptr);
        return true;
    }
    CdxTag *tag = findTag(tagName);
    if (!tag)
        return false;
    control(tag);
    return true;
}

bool WorkAreaOrders::setOrder(std::size_t number)
{
    if (number == 0) {
        control(nullptr);
        return true;
    }
    const std::vector<std::string> names = tagNames();
    if (number > names.size())
        return false;
    return setOrder(names[number - 1]);
}

std::string WorkAreaOrders::order() const { return m_order ? m_order->tag().name() : std::string(); }

WorkAreaOrders::TagOrder &WorkAreaOrders::controlling(const char *operation)
{
    if (!m_order)
        throw OperationalError(OperationalError::Kind::InvalidArgument,
                               std::string("cannot ") + operation + " on " + m_area.path().string() + " without an order");
    return *m_order;
}

std::optional<std::string> WorkAreaOrders::setTopScope(std::optional<std::string> key)
{
    TagCursor &cursor = controlling("set a scope").cursor();
    std::optional<std::string> previous = cursor.setTopScope(key ? std::optional(toTable(*key)) : std::nullopt);
    return previous ? std::optional(codePageOf(m_area).toUtf8(*previous)) : std::nullopt;
}

std::optional<std::string> WorkAreaOrders::setBottomScope(std::optional<std::string> key)
{
    TagCursor &cursor = controlling("set a scope").cursor();
    std::optional<std::string> previous = cursor.setBottomScope(key ? std::optional(toTable(*key)) : std::nullopt);
    return previous ? std::optional(codePageOf(m_area).toUtf8(*previous)) : std::nullopt;
}

std::shared_ptr<void> WorkAreaOrders::refreshShared()
{
    // Under the file lock nobody else changes the table or its keys: one look after taking
    // it is enough.
    if (!m_area.isShared() || (m_area.fileLocked() && m_refreshedUnderFileLock == m_area.fileLocksTaken()))
        return nullptr;
    // Tags held whole in memory need no lock while nobody has begun a change since they were
    // read; tags walked on their pages are read under the lock.
    if (std::all_of(m_files.begin(), m_files.end(), [](const auto &f) { return f->unchangedAtAGlance(); }))
        return nullptr;
    // A change held by the area is committed first: its locks are taken before the index
    // locks, as every change takes them.
    m_area.commit();
    auto locked = std::make_shared<IndexLocks>(m_files, LockType::Read);
    const std::string controllingName = order();
    for (const auto &f : m_files)
        f->refresh(m_records.get());
    m_refreshedUnderFileLock = m_area.fileLocked() ? m_area.fileLocksTaken() : 0;
    if (m_order && !m_order->alive()) // another program redefined the tag
        control(findTag(controllingName));
    return locked;
}

void WorkAreaOrders::sharedChangeBegins(std::optional<std::string_view> before, std::string_view after)
{
    checkChange(before, after); // with the record as it is on disk now
    // A change that moves no key leaves the index files alone: what this program holds of
    // them may be older than the files, and the next move reads them again.
    const auto movesKeys = [&](CdxFile &file) {
        if (!before)
            return file.tagCount() > 0;
        for (std::size_t i = 0; i < file.tagCount(); ++i)
            if (file.tagAt(i).keyOf(*before) != file.tagAt(i).keyOf(after))
                return true;
        return false;
    };
    try {
        for (const auto &f : m_files) {
            if (!movesKeys(*f))
                continue;
            f->lock(LockType::Write);
            m_changing.push_back(f.get());
            f->refresh(m_records.get());
            f->beginChange();
        }
    } catch (...) {
        releaseChanging();
        throw;
    }
}

void WorkAreaOrders::sharedChangeEnds(const std::function<void()> &takeBack)
{
    // Each change of a shared table is written whole before the index lock ends, so the
    // mark covers only a change in flight; changes held for a later flush keep it claimed.
    // Only the files this change locked (and brought up to date) are written: another file
    // may hold a repair made while reading, which another program may have overtaken since;
    // the next change that locks that file reads it again first.
    try {
        if (!(m_deferWrites && m_area.fileLocked()))
            for (CdxFile *f : m_changing)
                writeFile(*f);
        else
            for (CdxFile *f : m_changing)
                f->holdMark();
    } catch (...) {
        // A program repairing the index under its lock reads the table: the change must be
        // gone from it before the lock ends, or the repair would keep the change's keys.
        try {
            takeBack();
        } catch (...) { // the write's own failure is the one to report
        }
        releaseChanging();
        throw;
    }
    releaseChanging();
}

void WorkAreaOrders::holdWriteLocks()
{
    if (!m_area.isShared())
        return;
    m_holdStarts.push_back(m_held.size());
    try {
        for (const auto &f : m_files) {
            f->hold();
            m_held.push_back(f.get());
            f->refresh(m_records.get());
        }
    } catch (...) {
        try {
            releaseWriteLocks();
        } catch (...) { // the lock that could not be had is the failure to report
        }
        throw;
    }
}

void WorkAreaOrders::releaseWriteLocks()
{
    if (m_holdStarts.empty())
        return;
    // The files the last hold took, the last ones first.
    const std::size_t start = m_holdStarts.back();
    m_holdStarts.pop_back();
    while (m_held.size() > start) {
        CdxFile *file = m_held.back();
        m_held.pop_back();
        file->release();
    }
}

void WorkAreaOrders::releaseChanging()
{
    for (CdxFile *f : std::exchange(m_changing, {}))
        f->unlock();
}

void WorkAreaOrders::move(const std::function<void()> &step)
{
    {
        // The index read locks end before the children move: they take locks of their own.
        const auto reading = refreshShared();
        m_found = false;
        step();
    }
    followRelations();
}

void WorkAreaOrders::goTop()
{
    move([&] { m_area.goTop(); });
}

void WorkAreaOrders::goBottom()
{
    move([&] { m_area.goBottom(); });
}

void WorkAreaOrders::skip(long count)
{
    move([&] { m_area.skip(count); });
}

void WorkAreaOrders::goTo(std::uint32_t recno)
{
    move([&] { m_area.goTo(recno); });
}

bool WorkAreaOrders::seek(std::string_view key, SeekMatch match, bool softSeek)
{
    controlling("seek");
    std::string bytes;
    try {
        bytes = toTable(key);
    } catch (const OperationalError &e) {
        if (e.kind() != OperationalError::Kind::ValueDoesNotFit)
            throw;
        // A character the table cannot hold: no key can match.
        m_found = false;
        m_area.goTo(0);
        followRelations();
        return false;
    }
    return seekBytes(std::move(bytes), match, softSeek);
}

bool WorkAreaOrders::seekBytes(std::string key, SeekMatch match, bool softSeek)
{
    m_area.commit(); // a committed change may move keys; do it before the cursor lands
    move([&] {
        TagCursor &cursor = controlling("seek").cursor();
        cursor.seek(key, match, softSeek);
        while (!cursor.eof() && deletedHidden() && m_records->current(cursor.recno())[0] == '*')
            cursor.next();
        m_found = !cursor.eof() && keyMatches(cursor.key(), key, match);
        m_area.goTo(!cursor.eof() && (m_found || softSeek) ? cursor.recno() : 0);
    });
    return m_found;
}

bool WorkAreaOrders::reaches(const WorkAreaOrders &other) const
{
    return this == &other
        || std::any_of(m_relations.begin(), m_relations.end(), [&](const Relation &r) { return r.child->reaches(other); });
}

void WorkAreaOrders::setRelation(WorkAreaOrders &child, std::string_view parentExpression)
{
    child.controlling("relate to it");
    if (child.reaches(*this))
        throw OperationalError(OperationalError::Kind::InvalidArgument,
                               "a relation from " + m_area.path().string() + " to " + child.m_area.path().string()
                                   + " would close a circle");
    Expression key = Expression::compile(toTable(parentExpression), m_area.fields());
    if (key.type() != ValueType::Character)
        throw OperationalError(OperationalError::Kind::InvalidArgument,
                               "relation \"" + std::string(parentExpression) + "\" must give a character value");
    m_relations.push_back({std::move(key), &child});
    followRelations();
}

void WorkAreaOrders::clearRelations() { m_relations.clear(); }

void WorkAreaOrders::followRelations()
{
    for (Relation &r : m_relations)
        r.child->seekBytes(r.parentKey.evaluateText(m_area.recordBytes()), SeekMatch::Prefix, false);
}

void WorkAreaOrders::recordAppended(std::uint32_t recno, std::string_view record)
{
    for (const auto &f : m_files) {
        f->rebuildAfterFailedWrite(*m_records);
        f->insertRecord(record, recno);
    }
}

void WorkAreaOrders::recordChanged(std::uint32_t recno, std::string_view before, std::string_view after)
{
    for (const auto &f : m_files) {
        f->rebuildAfterFailedWrite(*m_records);
        f->updateRecord(before, after, recno);
    }
}

// Rare (a write failed), so the keys are built again from the table rather than moved back
// one by one: whatever the failed change left in memory is gone with it.
void WorkAreaOrders::changeTakenBack(std::uint32_t)
{
    for (const auto &f : m_files)
        f->reindex(*m_records);
}

void WorkAreaOrders::checkChange(std::optional<std::string_view> before, std::string_view after) const
{
    for (const auto &f : m_files)
        f->checkChange(before, after);
}

void WorkAreaOrders::tableChanges()
{
    for (const auto &f : m_files)
        f->markChangedSinceClose();
}

bool WorkAreaOrders::isKeyField(const Field &field) const
{
    for (const auto &f : m_files)
        for (std::size_t i = 0; i < f->tagCount(); ++i)
            if (f->tagAt(i).keyExpression().reads(field))
                return true;
    return false;
}

void WorkAreaOrders::recordsRenumbered()
{
    m_records->reopen();
    for (const auto &f : m_files)
        f->reindex(*m_records);
}

} // namespace xbase
