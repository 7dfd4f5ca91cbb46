// Compound index files: tags, cursors, reading and writing.
//
// Design notes
//  1. A tag holds all its entries in memory, ordered by (collation sort key, record number),
//     as sorted fixed-size records (cdx_entries.h); a descending tag is the same order walked
//     backwards. Sort keys are the collation weights of the key bytes, so entries compare
//     with plain byte comparison. A build sorts all keys once. On a shared file another
//     program changed, the entries are out of date and the tags are walked and changed on
//     their pages instead (onPages(), the *OnPages moves), in the same ascending order.
//  2. Keys have exactly the tag's key length: values are padded with blanks or cut.
//  3. Changes of keys are made on the entries and, while the file's pages are in this order, on
//     the pages of the tag's tree too (cdx_tree.cpp: pages read on demand, split, merged,
//     freed); flush() writes only the touched pages, then raises the change counter and
//     clears the "changing" mark in one write (cdx_changes.cpp, with the locks and the rest
//     of the protocol other programs follow). New and rebuilt tags, and a file in another key
//     order, are written whole, in place: directory, then each tag (header, leaves, interior
//     pages) in creation order.
//  4. Reading (cdx_load.cpp) checks everything (see cdx_page.cpp) and, in addition, that a unique tag holds
//     each key once, that the key length agrees with the key expression and that a tag
//     without condition holds a key per record. A tag that fails is rebuilt when the caller
//     gives the records (with a log line); keys in another order are sorted in memory and
//     the file is written whole at the next write.
//  5. A scope is a contiguous run of the order, so scoped moves compare only the neighbour
//     they step to. Cursors register with their tag; removing the entry a cursor stands on
//     unpositions that cursor, and a cursor whose tag is gone refuses to move.

#include "xbase/cdx.h"

#include "xbase/cdx_format.h"
#include "xbase/collation.h"
#include "xbase/errors.h"
#include "xbase/format.h"
#include "xbase/log.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace xbase {

namespace {

std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

int prefixCompare(std::string_view sortKey, std::string_view probe)
{
    return sortKey.substr(0, probe.size()).compare(probe);
}

[[noreturn]] void misuse(const std::string &what)
{
    throw OperationalError(OperationalError::Kind::InvalidArgument, what);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CdxTag

CdxTag::CdxTag(TagDefinition definition, Expression key, std::optional<Expression> condition)
    : m_definition(std::move(definition)), m_key(std::move(key)), m_condition(std::move(condition)),
      m_keyLength(m_key.width()), m_entries(m_keyLength)
{
}

CdxTag::~CdxTag()
{
    for (TagCursor *cursor : m_cursors) {
        cursor->m_tag = nullptr;
        cursor->m_positioned = false;
    }
}

std::optional<std::string> CdxTag::keyOf(std::string_view record) const
{
    if (m_condition && !m_condition->evaluateCondition(record))
        return std::nullopt;
    return m_key.evaluateKey(record);
}

std::string CdxTag::normalizedSortKey(std::string_view key) const
{
    std::string padded(key.substr(0, m_keyLength));
    padded.resize(m_keyLength, ' ');
    return collation::sortKey(padded);
}

bool CdxTag::insertSortKey(std::string sortKey, std::uint32_t recno)
{
    if (onPages()) {
        if (m_definition.unique) {
            const std::optional<Entry> at = firstNotBelow([&](std::string_view k, std::uint32_t) { return k < sortKey; });
            if (at && at->sortKey == sortKey)
                return false;
        }
        m_changes->note();
        changePages([&] { m_changes->insertKey(m_tree, collation::fromSortKey(sortKey), recno); });
        return true;
    }
    if (m_definition.unique) {
        const Position at = m_entries.lowerBound(sortKey);
        if (at != m_entries.end() && m_entries.key(at) == sortKey)
            return false;
    }
    m_changes->note();
    changePages([&] { m_changes->insertKey(m_tree, collation::fromSortKey(sortKey), recno); });
    m_entries.insert(sortKey, recno, cursorPositions());
    return true;
}

void CdxTag::changePages(const std::function<void()> &change)
{
    if (m_changes->rewrite)
        return;
    try {
        change();
    } catch (const CorruptFile &e) {
        logLine("Index " + m_changes->path.string() + ", Tag " + name() + ": beschädigt (" + e.what()
                + "); wird neu geschrieben");
        // Pages that contradict the tree are not changed further: the file is written whole
        // from the entries, which were checked when they were read; entries older than the
        // file are no help, so the index is rebuilt from the table before the next change.
        if (onPages())
            m_changes->damaged = true;
        else
            m_changes->rewrite = true;
    }
}

void CdxTag::eraseSortKey(const std::string &sortKey, std::uint32_t recno)
{
    if (onPages()) {
        m_changes->note();
        changePages([&] { m_changes->eraseKey(m_tree, collation::fromSortKey(sortKey), recno); });
        const Entry erased{sortKey, recno};
        for (TagCursor *cursor : m_cursors)
            if (cursor->m_positioned && cursor->notePlace() == erased)
                cursor->m_positioned = false;
        return;
    }
    const Position at = m_entries.find(sortKey, recno);
    if (at == m_entries.end())
        return;
    m_changes->note();
    changePages([&] { m_changes->eraseKey(m_tree, collation::fromSortKey(sortKey), recno); });
    unpositionCursors(&at);
    m_entries.erase(at, cursorPositions());
}

std::optional<CdxTag::Entry> CdxTag::firstNotBelow(const Below &below) const { return onPage(below, true); }

std::optional<CdxTag::Entry> CdxTag::lastBelow(const Below &below) const { return onPage(below, false); }

std::optional<CdxTag::Entry> CdxTag::onPage(const Below &below, bool first) const
{
    std::string weights;
    const auto inTree = [&](std::string_view key, std::uint32_t recno) {
        weights.resize(key.size());
        collation::sortKey(key, weights.data());
        return below(weights, recno);
    };
    const auto notInTree = [&](std::string_view key, std::uint32_t recno) { return !inTree(key, recno); };
    // A descending tree holds the ascending order backwards.
    const bool descending = m_definition.descending;
    std::optional<detail::IndexChanges::Found> found = first == !descending
        ? m_changes->firstNotBefore(m_tree, descending ? detail::IndexChanges::Before(notInTree) : inTree)
        : m_changes->lastBefore(m_tree, descending ? detail::IndexChanges::Before(notInTree) : inTree);
    if (!found)
        return std::nullopt;
    return Entry{collation::sortKey(found->key), found->recno};
}

namespace {

// Entries in ascending order: (sort key, recno) before `entry`, or up to and with it.
CdxTag::Below below(const CdxTag::Entry &entry)
{
    return [&entry](std::string_view k, std::uint32_t r) {
        const int c = k.compare(entry.sortKey);
        return c < 0 || (c == 0 && r < entry.recno);
    };
}

CdxTag::Below upTo(const CdxTag::Entry &entry)
{
    return [&entry](std::string_view k, std::uint32_t r) {
        const int c = k.compare(entry.sortKey);
        return c < 0 || (c == 0 && r <= entry.recno);
    };
}

} // namespace

bool CdxTag::holdsOnPages(const Entry &entry) const
{
    const std::optional<Entry> at = firstNotBelow(below(entry));
    return at && *at == entry;
}

CdxTag::Step CdxTag::stepOnPages(const Entry &from, bool forward) const
{
    // One descent to `from`'s place in the tree; the step goes on from there.
    const bool descending = m_definition.descending;
    std::string weights;
    const detail::IndexChanges::Before treeBefore = [&](std::string_view key, std::uint32_t recno) {
        weights.resize(key.size());
        collation::sortKey(key, weights.data());
        int order = std::string_view(weights).compare(from.sortKey);
        if (order == 0)
            order = recno < from.recno ? -1 : (recno > from.recno ? 1 : 0);
        return descending ? order > 0 : order < 0;
    };
    const std::optional<detail::IndexChanges::Spot> at =
        m_changes->entryAt(m_tree, m_changes->locate(m_tree, treeBefore));
    if (!at || at->entry.recno != from.recno || collation::sortKey(at->entry.key) != from.sortKey)
        return {false, std::nullopt};
    const std::optional<detail::IndexChanges::Spot> to = forward != descending
        ? m_changes->entryAt(m_tree, {at->place.page, at->place.index + 1})
        : m_changes->entryBefore(m_tree, at->place);
    if (!to)
        return {true, std::nullopt};
    return {true, Entry{collation::sortKey(to->entry.key), to->entry.recno}};
}

void CdxTag::unpositionCursors(const Position *only)
{
    for (TagCursor *cursor : m_cursors)
        if (!only || (cursor->m_positioned && cursor->m_at == *only))
            cursor->m_positioned = false;
}

std::vector<CdxTag::Position *> CdxTag::cursorPositions() const
{
    std::vector<Position *> positions;
    for (TagCursor *cursor : m_cursors)
        if (cursor->m_positioned)
            positions.push_back(&cursor->m_at);
    return positions;
}

void CdxTag::insertRecord(std::string_view record, std::uint32_t recno)
{
    if (std::optional<std::string> key = keyOf(record))
        insertSortKey(collation::sortKey(*key), recno);
}

void CdxTag::updateRecord(std::string_view before, std::string_view after, std::uint32_t recno)
{
    const std::optional<std::string> old = keyOf(before);
    const std::optional<std::string> now = keyOf(after);
    if (old == now)
        return;
    if (old)
        eraseSortKey(collation::sortKey(*old), recno);
    if (now)
        insertSortKey(collation::sortKey(*now), recno);
}

void CdxTag::rebuild(RecordSource &source) { replaceEntries(entriesFrom(source)); }

std::string CdxTag::entriesFrom(RecordSource &source) const
{
    // Every key goes straight into one buffer of entry records, which is sorted once and
    // then cut into the tag's blocks.
    const std::size_t size = m_entries.recordSize();
    const std::uint32_t count = source.recordCount();
    std::string records(std::size_t(count) * size, '\0');
    std::size_t used = 0;
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        const std::string_view record = source.record(recno);
        if (m_condition && !m_condition->evaluateCondition(record))
            continue;
        char *entry = records.data() + used;
        m_key.evaluateSortKey(record, entry);
        m_entries.makeRecord(std::string_view(entry, m_keyLength), recno, entry);
        used += size;
    }
    records.resize(used);
    m_entries.sortRecords(records);
    if (m_definition.unique) { // the first record of each key stays
        std::size_t kept = 0;
        for (std::size_t at = 0; at < records.size(); at += size) {
            if (kept > 0 && records.compare(kept - size, m_keyLength, records, at, m_keyLength) == 0)
                continue;
            std::memmove(records.data() + kept, records.data() + at, size);
            kept += size;
        }
        records.resize(kept);
    }
    return records;
}

void CdxTag::replaceEntries(std::string_view records)
{
    m_changes->note();
    m_changes->rewrite = true;
    unpositionCursors(nullptr);
    m_entries.assign(records);
}

cdx::KeyList CdxTag::entries() const
{
    cdx::KeyList result(m_keyLength);
    if (onPages()) {
        const detail::IndexChanges::PageReading reading(*m_changes);
        const Below none = [](std::string_view, std::uint32_t) { return false; };
        const Below all = [](std::string_view, std::uint32_t) { return true; };
        for (std::optional<Entry> at = m_definition.descending ? lastBelow(all) : firstNotBelow(none); at;) {
            collation::fromSortKey(at->sortKey, result.add(at->recno));
            const Entry from = std::move(*at);
            at = m_definition.descending ? lastBelow(below(from)) : firstNotBelow(upTo(from));
        }
        return result;
    }
    result.reserve(m_entries.size());
    std::string_view previous; // tags often hold runs of equal keys: each run is converted once
    const auto add = [&](Position at) {
        const std::string_view sortKey = m_entries.key(at);
        char *key = result.add(m_entries.recno(at));
        if (sortKey == previous)
            std::memcpy(key, key - m_keyLength, m_keyLength);
        else
            collation::fromSortKey(sortKey, key);
        previous = sortKey;
    };
    if (m_definition.descending) {
        for (Position at = m_entries.end(); at != m_entries.begin();)
            add(at = m_entries.prev(at));
    } else {
        for (Position at = m_entries.begin(); at != m_entries.end(); at = m_entries.next(at))
            add(at);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// TagCursor

TagCursor::TagCursor(const CdxTag &tag) { attach(&tag); }

TagCursor::TagCursor(const TagCursor &other)
    : m_at(other.m_at), m_positioned(other.m_positioned), m_found(other.m_found), m_bof(other.m_bof),
      m_onPage(other.m_onPage),
      m_top(other.m_top), m_bottom(other.m_bottom), m_topSort(other.m_topSort), m_bottomSort(other.m_bottomSort)
{
    attach(other.m_tag);
}

TagCursor &TagCursor::operator=(const TagCursor &other)
{
    if (this != &other) {
        detach();
        attach(other.m_tag);
        m_at = other.m_at;
        m_onPage = other.m_onPage;
        m_positioned = other.m_positioned;
        m_found = other.m_found;
        m_bof = other.m_bof;
        m_top = other.m_top;
        m_bottom = other.m_bottom;
        m_topSort = other.m_topSort;
        m_bottomSort = other.m_bottomSort;
    }
    return *this;
}

TagCursor::~TagCursor() { detach(); }

void TagCursor::attach(const CdxTag *tag)
{
    m_tag = tag;
    if (m_tag)
        m_tag->m_cursors.push_back(this);
}

void TagCursor::detach()
{
    if (m_tag)
        std::erase(m_tag->m_cursors, this);
    m_tag = nullptr;
}

const CdxTag &TagCursor::tag() const
{
    if (!m_tag)
        misuse("the cursor's tag was closed");
    return *m_tag;
}

std::optional<std::string> TagCursor::setTopScope(std::optional<std::string> key)
{
    std::optional<std::string> previous = std::move(m_top);
    m_top = std::move(key);
    m_topSort = m_top ? std::optional<std::string>(collation::sortKey(*m_top)) : std::nullopt;
    return previous;
}

std::optional<std::string> TagCursor::setBottomScope(std::optional<std::string> key)
{
    std::optional<std::string> previous = std::move(m_bottom);
    m_bottom = std::move(key);
    m_bottomSort = m_bottom ? std::optional<std::string>(collation::sortKey(*m_bottom)) : std::nullopt;
    return previous;
}

bool TagCursor::inScope(Position at) const { return inScope(tag().m_entries.key(at)); }

bool TagCursor::inScope(std::string_view sortKey) const
{
    const int sign = tag().m_definition.descending ? -1 : 1;
    if (m_topSort && sign * prefixCompare(sortKey, *m_topSort) < 0)
        return false;
    if (m_bottomSort && sign * prefixCompare(sortKey, *m_bottomSort) > 0)
        return false;
    return true;
}

bool TagCursor::positionAt(std::optional<Position> at)
{
    m_found = false;
    m_bof = false;
    m_onPage.reset();
    m_positioned = at && inScope(*at);
    if (m_positioned)
        m_at = *at;
    return m_positioned;
}

bool TagCursor::positionAt(std::optional<CdxTag::Entry> at)
{
    m_found = false;
    m_bof = false;
    m_positioned = at && inScope(at->sortKey);
    if (m_positioned)
        m_onPage = std::move(at);
    return m_positioned;
}

const CdxTag::Entry &TagCursor::notePlace()
{
    if (!m_onPage) {
        const detail::TagEntries &entries = tag().m_entries;
        m_onPage = CdxTag::Entry{std::string(entries.key(m_at)), entries.recno(m_at)};
    }
    return *m_onPage;
}

std::optional<TagCursor::Position> TagCursor::ascendingLast(std::string_view probe) const
{
    const detail::TagEntries &entries = tag().m_entries;
    const Position at = entries.upperBound(probe);
    if (at == entries.begin())
        return std::nullopt;
    return entries.prev(at);
}

namespace {

// Entries whose key, compared over the probe's length, lies below it (or up to it).
CdxTag::Below prefixBelow(const std::string &probe)
{
    return [&probe](std::string_view k, std::uint32_t) { return prefixCompare(k, probe) < 0; };
}

CdxTag::Below prefixUpTo(const std::string &probe)
{
    return [&probe](std::string_view k, std::uint32_t) { return prefixCompare(k, probe) <= 0; };
}

const CdxTag::Below kNone = [](std::string_view, std::uint32_t) { return false; };
const CdxTag::Below kAll = [](std::string_view, std::uint32_t) { return true; };

// Each move of a cursor on a tag whose pages are the truth reads them under the index lock.
using PageReading = detail::IndexChanges::PageReading;

} // namespace

bool TagCursor::goTop()
{
    if (tag().onPages()) {
        const PageReading reading(*tag().m_changes);
        return goTopOnPages();
    }
    const detail::TagEntries &entries = tag().m_entries;
    if (entries.empty())
        return positionAt(std::optional<Position>());
    if (!tag().m_definition.descending) {
        const Position at = m_topSort ? entries.lowerBound(*m_topSort) : entries.begin();
        return positionAt(at == entries.end() ? std::nullopt : std::optional<Position>(at));
    }
    return positionAt(m_topSort ? ascendingLast(*m_topSort) : std::optional<Position>(entries.prev(entries.end())));
}

bool TagCursor::goTopOnPages()
{
    const CdxTag &t = tag();
    if (!t.m_definition.descending)
        return positionAt(t.firstNotBelow(m_topSort ? prefixBelow(*m_topSort) : kNone));
    return positionAt(t.lastBelow(m_topSort ? prefixUpTo(*m_topSort) : kAll));
}

bool TagCursor::goBottom()
{
    if (tag().onPages()) {
        const PageReading reading(*tag().m_changes);
        return goBottomOnPages();
    }
    const detail::TagEntries &entries = tag().m_entries;
    if (entries.empty())
        return positionAt(std::optional<Position>());
    if (tag().m_definition.descending) {
        const Position at = m_bottomSort ? entries.lowerBound(*m_bottomSort) : entries.begin();
        return positionAt(at == entries.end() ? std::nullopt : std::optional<Position>(at));
    }
    return positionAt(m_bottomSort ? ascendingLast(*m_bottomSort)
                                   : std::optional<Position>(entries.prev(entries.end())));
}

bool TagCursor::goBottomOnPages()
{
    const CdxTag &t = tag();
    if (t.m_definition.descending)
        return positionAt(t.firstNotBelow(m_bottomSort ? prefixBelow(*m_bottomSort) : kNone));
    return positionAt(t.lastBelow(m_bottomSort ? prefixUpTo(*m_bottomSort) : kAll));
}

bool TagCursor::next()
{
    if (m_positioned && tag().onPages()) {
        const PageReading reading(*tag().m_changes);
        return nextOnPages();
    }
    const detail::TagEntries &entries = tag().m_entries;
    m_found = false;
    m_bof = false;
    if (!m_positioned)
        return false;
    std::optional<Position> step;
    if (!tag().m_definition.descending) {
        if (const Position n = entries.next(m_at); n != entries.end())
            step = n;
    } else if (m_at != entries.begin()) {
        step = entries.prev(m_at);
    }
    return positionAt(step);
}

bool TagCursor::nextOnPages()
{
    m_found = false;
    m_bof = false;
    CdxTag::Step step = tag().stepOnPages(notePlace(), !tag().m_definition.descending);
    if (!step.present) // its entry left the tag
        return m_positioned = false;
    return positionAt(std::move(step.to));
}

bool TagCursor::prev()
{
    if (m_positioned && tag().onPages()) {
        const PageReading reading(*tag().m_changes);
        return prevOnPages();
    }
    const detail::TagEntries &entries = tag().m_entries;
    if (!m_positioned)
        return goBottom();
    m_found = false;
    std::optional<Position> step;
    if (tag().m_definition.descending) {
        if (const Position n = entries.next(m_at); n != entries.end())
            step = n;
    } else if (m_at != entries.begin()) {
        step = entries.prev(m_at);
    }
    if (!step || !inScope(*step)) {
        m_bof = true;
        return false;
    }
    m_bof = false;
    m_at = *step;
    m_onPage.reset();
    return true;
}

bool TagCursor::prevOnPages()
{
    m_found = false;
    CdxTag::Step step = tag().stepOnPages(notePlace(), tag().m_definition.descending);
    if (!step.present) { // its entry left the tag: as from no entry
        m_positioned = false;
        return goBottomOnPages();
    }
    if (!step.to || !inScope(step.to->sortKey)) {
        m_bof = true;
        return false;
    }
    m_bof = false;
    m_onPage = std::move(step.to);
    return true;
}

bool TagCursor::seek(std::string_view key, SeekMatch match, bool softSeek)
{
    const CdxTag &t = tag();
    std::string probe = collation::sortKey(key.substr(0, t.m_keyLength));
    if (match == SeekMatch::Exact)
        probe.resize(t.m_keyLength, static_cast<char>(collation::weight(' ')));
    if (t.onPages()) {
        const PageReading reading(*t.m_changes);
        return seekOnPages(probe, softSeek);
    }
    const detail::TagEntries &entries = t.m_entries;
    std::optional<Position> candidate;
    if (!t.m_definition.descending) {
        Position at = entries.lowerBound(probe);
        if (m_topSort) // not before the scope's first key
            at = std::max(at, entries.lowerBound(*m_topSort));
        if (at != entries.end())
            candidate = at;
    } else {
        candidate = ascendingLast(probe);
        if (m_topSort && candidate && prefixCompare(entries.key(*candidate), *m_topSort) > 0)
            candidate = ascendingLast(*m_topSort);
    }

    const bool matches = candidate && prefixCompare(entries.key(*candidate), probe) == 0;
    positionAt(matches || softSeek ? candidate : std::nullopt);
    m_found = matches && m_positioned;
    return m_found;
}

bool TagCursor::seekOnPages(const std::string &probe, bool softSeek)
{
    const CdxTag &t = tag();
    std::optional<CdxTag::Entry> candidate;
    if (!t.m_definition.descending) {
        candidate = t.firstNotBelow([&](std::string_view k, std::uint32_t) {
            return prefixCompare(k, probe) < 0 || (m_topSort && prefixCompare(k, *m_topSort) < 0);
        });
    } else {
        candidate = t.lastBelow(prefixUpTo(probe));
        if (m_topSort && candidate && prefixCompare(candidate->sortKey, *m_topSort) > 0)
            candidate = t.lastBelow(prefixUpTo(*m_topSort));
    }
    const bool matches = candidate && prefixCompare(candidate->sortKey, probe) == 0;
    positionAt(matches || softSeek ? std::move(candidate) : std::nullopt);
    m_found = matches && m_positioned;
    return m_found;
}

bool TagCursor::goTo(std::string_view key, std::uint32_t recno)
{
    const CdxTag &t = tag();
    if (t.onPages()) {
        const PageReading reading(*t.m_changes);
        CdxTag::Entry entry{t.normalizedSortKey(key), recno};
        return positionAt(t.holdsOnPages(entry) ? std::optional(std::move(entry)) : std::nullopt);
    }
    const Position at = t.m_entries.find(t.normalizedSortKey(key), recno);
    return positionAt(at == t.m_entries.end() ? std::nullopt : std::optional<Position>(at));
}

std::uint32_t TagCursor::recno() const
{
    const CdxTag &t = tag();
    if (!m_positioned)
        misuse("the cursor stands on no key");
    return m_onPage ? m_onPage->recno : t.m_entries.recno(m_at);
}

std::string TagCursor::key() const
{
    const CdxTag &t = tag();
    if (!m_positioned)
        misuse("the cursor stands on no key");
    return collation::fromSortKey(m_onPage ? std::string_view(m_onPage->sortKey) : t.m_entries.key(m_at));
}

// ---------------------------------------------------------------------------------------------
// CdxFile

namespace {


void checkTagName(const std::string &name)
{
    const bool ok = !name.empty() && name.size() <= cdx::kTagNameLength
        && std::isalpha(static_cast<unsigned char>(name[0]))
        && std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (!ok)
        misuse("tag name \"" + name + "\": 1 to 10 letters, digits or \"_\", starting with a letter");
}

} // namespace

CdxFile::CdxFile(std::filesystem::path path, std::vector<Field> fields)
    : m_path(std::move(path)), m_fields(std::move(fields)), m_changes(std::make_unique<detail::IndexChanges>())
{
    m_changes->path = m_path;
}

CdxFile::CdxFile(CdxFile &&) noexcept = default;

CdxFile &CdxFile::operator=(CdxFile &&other) noexcept
{
    if (this != &other) {
        if (m_changes && modified() && !m_changes->shared && !m_changes->damaged) {
            try {
                flush();
            } catch (...) { // as in the destructor
            }
        }
        m_path = std::move(other.m_path);
        m_fields = std::move(other.m_fields);
        m_tags = std::move(other.m_tags);
        m_changes = std::move(other.m_changes);
    }
    return *this;
}

CdxFile::~CdxFile()
{
    // A shared index is written only under its lock, on top of what others wrote: its owner
    // flushes it that way before it lets go.
    if (m_changes && modified() && !m_changes->shared && !m_changes->damaged) {
        try {
            flush();
        } catch (...) { // a destructor must not throw; callers that care call flush() first
        }
    }
}

CdxFile CdxFile::create(std::filesystem::path path, std::vector<Field> fields, Sharing sharing)
{
    CdxFile file(std::move(path), std::move(fields));
    detail::IndexChanges &changes = *file.m_changes;
    changes.shared = sharing == Sharing::Shared;
    changes.modified = true;
    changes.rewrite = true;
    const bool replacing = std::filesystem::exists(file.m_path); // a new file nobody else has yet
    if (replacing)
        changes.lock(true);
    try {
        file.flush();
    } catch (...) {
        changes.unlock();
        throw;
    }
    changes.unlock();
    return file;
}

CdxFile CdxFile::open(std::filesystem::path path, std::vector<Field> fields, RecordSource *repairFrom, Access access,
                      Sharing sharing)
{
    CdxFile file(std::move(path), std::move(fields));
    detail::IndexChanges &changes = *file.m_changes;
    changes.readOnly = access == Access::ReadOnly;
    changes.shared = sharing == Sharing::Shared;
    if (!changes.shared) {
        file.load(repairFrom);
        return file;
    }
    if (!std::filesystem::exists(file.m_path))
        throw OperationalError(OperationalError::Kind::NotFound, "cannot open index file " + file.m_path.string());
    changes.lock(repairFrom != nullptr);
    try {
        file.load(repairFrom);
        if (changes.modified)
            file.flush();
    } catch (...) {
        changes.unlock();
        throw;
    }
    changes.unlock();
    return file;
}

std::unique_ptr<CdxTag> CdxFile::makeTag(TagDefinition definition) const
{
    definition.name = upperAscii(definition.name);
    checkTagName(definition.name);
    Expression key = Expression::compile(definition.keyExpression, m_fields);
    if (key.type() != ValueType::Character)
        misuse("tag " + definition.name + ": the key expression must give a character value");
    if (key.width() == 0 || key.width() > cdx::kMaxKeyLength)
        misuse("tag " + definition.name + ": a key of " + std::to_string(key.width()) + " bytes; keys have 1 to "
               + std::to_string(cdx::kMaxKeyLength));
    std::optional<Expression> condition;
    if (!definition.forCondition.empty()) {
        condition = Expression::compile(definition.forCondition, m_fields);
        if (condition->type() != ValueType::Logical)
            misuse("tag " + definition.name + ": the FOR condition must give a logical value");
    }
    std::unique_ptr<CdxTag> tag(new CdxTag(std::move(definition), std::move(key), std::move(condition)));
    tag->m_changes = m_changes.get();
    tag->m_tree.keyLength = tag->m_keyLength;
    tag->m_tree.descending = tag->m_definition.descending;
    return tag;
}

std::vector<std::string> CdxFile::tagNames() const
{
    std::vector<std::string> names;
    for (const auto &t : m_tags)
        names.push_back(t->name());
    return names;
}

CdxTag *CdxFile::tag(std::string_view name)
{
    const std::string wanted = upperAscii(name);
    for (const auto &t : m_tags)
        if (t->name() == wanted)
            return t.get();
    return nullptr;
}

CdxTag &CdxFile::createTag(TagDefinition definition, RecordSource &source)
{
    if (m_changes->pagesOnly) // the file is written whole, from every tag's entries
        readAgain(&source);
    std::unique_ptr<CdxTag> fresh = makeTag(std::move(definition));
    fresh->rebuild(source);
    const auto unreadable = std::find_if(m_unreadable.begin(), m_unreadable.end(),
                                         [&](const UnreadableTag &u) { return u.name == fresh->name(); });
    if (unreadable != m_unreadable.end()) { // replaced in its place
        fresh->m_tree.header = unreadable->header;
        m_unreadable.erase(unreadable);
    }
    for (auto &t : m_tags) {
        if (t->name() == fresh->name()) {
            fresh->m_tree.header = t->m_tree.header; // its place in the directory stays
            t = std::move(fresh);
            return *t;
        }
    }
    m_tags.push_back(std::move(fresh));
    return *m_tags.back();
}

void CdxFile::insertRecord(std::string_view record, std::uint32_t recno)
{
    for (auto &t : m_tags)
        t->insertRecord(record, recno);
}

void CdxFile::updateRecord(std::string_view before, std::string_view after, std::uint32_t recno)
{
    for (auto &t : m_tags)
        t->updateRecord(before, after, recno);
}

std::vector<std::string> CdxFile::verify(RecordSource &records)
{
    if (m_changes->pagesOnly) // the entries are out of date: the pages are read whole first
        readAgain(&records);
    std::vector<std::string> rebuilt;
    for (auto &t : m_tags) {
        const std::string entries = t->entriesFrom(records);
        if (t->m_entries.holdsExactly(entries))
            continue;
        t->replaceEntries(entries);
        rebuilt.push_back(t->name());
    }
    return rebuilt;
}

void CdxFile::reindex(RecordSource &source)
{
    m_changes->damaged = false; // what a failed write left goes: the file is written whole
    for (auto &t : m_tags)
        t->rebuild(source);
    m_changes->pagesOnly = false;
}

std::vector<detail::IndexChanges::Tree *> CdxFile::trees()
{
    std::vector<detail::IndexChanges::Tree *> result;
    for (const auto &t : m_tags)
        result.push_back(&t->m_tree);
    return result;
}

void CdxFile::flush()
{
    if (m_changes->readOnly)
        return;
    if (m_changes->damaged) // what this handle holds was made on pages it could not write
        throw OperationalError(OperationalError::Kind::Io, "index file " + m_path.string()
                                                               + " could not be written; it is rebuilt before the next change");
    if (m_changes->modified && m_changes->rewrite)
        writeWhole(); // a new file carries no mark
    else if (m_changes->modified)
        m_changes->writePages(trees());
    else
        m_changes->clearMark();
}

namespace {

cdx::TreeHeader headerOf(const CdxTag &t, std::uint32_t root, std::uint32_t counter)
{
    cdx::TreeHeader h;
    h.root = root;
    h.changeCounter = counter;
    h.keyLength = static_cast<std::uint16_t>(t.keyLength());
    h.options = cdx::header::kCompact | cdx::header::kCompound;
    if (t.definition().unique)
        h.options |= cdx::header::kUnique;
    if (!t.definition().forCondition.empty())
        h.options |= cdx::header::kHasFor;
    h.descending = t.definition().descending;
    h.keyExpression = t.definition().keyExpression;
    h.forCondition = t.definition().forCondition;
    return h;
}

void checkFileSize(std::uint64_t size)
{
    if (size > 0xFFFF0000u)
        throw OperationalError(OperationalError::Kind::ValueDoesNotFit, "index file would exceed 4 GB");
}

// The directory's entries: tag names in byte order, each with its header's offset.
cdx::KeyList directoryKeys(std::vector<std::pair<std::string, std::uint32_t>> entries)
{
    std::sort(entries.begin(), entries.end());
    cdx::KeyList names(cdx::kTagNameLength);
    for (auto &[name, offset] : entries) {
        name.resize(cdx::kTagNameLength, ' ');
        names.add(name, offset);
    }
    return names;
}

} // namespace

CdxFile::Image CdxFile::image(std::uint64_t base, std::uint32_t counter) const
{
    // Directory header, then each tag (header and pages) from `base` on, then the directory's
    // pages, whose entries need the tag offsets. The pieces are written one after the other,
    // never copied into one image.
    Image result;
    result.pieces.resize(1);
    std::uint64_t size = base;
    for (const auto &t : m_tags) {
        const auto offset = static_cast<std::uint32_t>(size);
        cdx::TreeImage tree = cdx::encodeTree(t->entries(), offset + cdx::kHeaderSize);
        result.pieces.push_back(cdx::encodeHeader(headerOf(*t, tree.root, counter)));
        size += result.pieces.back().size() + tree.pages.size();
        checkFileSize(size);
        result.pieces.push_back(std::move(tree.pages));
        result.directory.emplace_back(t->name(), offset);
        result.placed.push_back({offset, tree.root, tree.root, t->keyLength(), t->definition().descending});
    }
    cdx::TreeImage directoryTree = cdx::encodeTree(directoryKeys(result.directory), static_cast<std::uint32_t>(size));
    result.pieces.push_back(std::move(directoryTree.pages));
    result.end = size + result.pieces.back().size();

    cdx::TreeHeader dirHeader;
    dirHeader.root = directoryTree.root;
    dirHeader.changeCounter = counter;
    dirHeader.keyLength = cdx::kTagNameLength;
    dirHeader.options = cdx::header::kCompact | cdx::header::kCompound | cdx::header::kDirectory;
    result.pieces.front() = cdx::encodeHeader(dirHeader);
    return result;
}

void CdxFile::writeWhole()
{
    if (keepsLayout()) {
        writeKeepingLayout();
        return;
    }
    const std::uint32_t counter = m_changes->counter + 1;
    Image front = image(cdx::kHeaderSize, counter);
    // Over an existing index the new one is first written behind everything the old one and
    // the new one's final place use, and the header turned to it, so that a program killed at
    // any write leaves one whole index or the old one with its mark.
    std::error_code ec;
    const std::uint64_t oldSize = std::filesystem::file_size(m_path, ec);
    std::optional<Image> back;
    std::uint64_t backBase = 0;
    if (!ec && oldSize >= cdx::kHeaderSize + cdx::kPageSize) {
        backBase = std::max((oldSize + cdx::kPageSize - 1) / cdx::kPageSize * cdx::kPageSize, front.end);
        back = image(backBase, counter);
        // The mark and the count of sessions stay as they are on disk.
        m_changes->keepChangedSinceClose(front.pieces.front());
        m_changes->keepChangedSinceClose(back->pieces.front());
    }
    // An index without tags holds nothing to lose: cut by a power loss, it is a damaged
    // directory, which opens as no index, and the next tag created replaces it.
    m_changes->writeWhole(front.pieces, back ? &back->pieces : nullptr, backBase, !m_tags.empty());
    m_directory = std::move(front.directory);
    written(front.placed, counter, front.pieces.front().substr(0, cdx::kPageSize));
}

bool CdxFile::keepsLayout() const
{
    // Only a program alone with the file (an exclusive open) may move its tags: another
    // program keeps the tag header offsets it read when it opened the file. Tags this one
    // cannot read stay as they are, where they are.
    return (m_changes->shared || !m_unreadable.empty()) && m_changes->directoryHeader.size() >= cdx::kPageSize;
}

void CdxFile::writeKeepingLayout()
{
    // Every tag header and the directory stay where they are; the new trees, and headers of
    // new tags, go to pages from the free list or new pages at the end of the file, and the
    // old trees' pages go to the free list (replacedPages: not those of a tree that cannot be
    // walked, nor the old directory tree's; the next rewrite of a program alone with the file
    // drops those).
    detail::IndexChanges &changes = *m_changes;
    changes.reset(changes.counter); // the free list and the pages as on disk: the file is written whole
    const std::string_view before = changes.mapped();
    const PagesInUse inUse = pagesInUse(before);
    // A write that never finished (a program killed, a power loss, a failed write) leaves its
    // new trees whose headers it had not written yet, or the old trees whose headers it had,
    // to nothing: the new trees take those pages first, and the rest go to the free list with
    // the old trees. Each such write would leave the file a whole index larger otherwise.
    if (markLeftBehind(before))
        changes.takeFirst(unreachedPages(before, inUse));
    // Past the counter on disk, which a failed write of this handle may have raised already.
    const std::uint32_t counter = changes.counterOnDisk() + 1;
    std::vector<std::pair<std::uint64_t, std::string>> pieces;
    std::vector<std::uint32_t> newPages;
    const auto place = [&](const cdx::TreeImage &tree) {
        for (std::size_t i = 0; i < tree.offsets.size(); ++i) {
            const std::string_view page = std::string_view(tree.pages).substr(i * cdx::kPageSize, cdx::kPageSize);
            if (!pieces.empty() && pieces.back().first + pieces.back().second.size() == tree.offsets[i])
                pieces.back().second += page;
            else
                pieces.emplace_back(tree.offsets[i], page);
        }
        newPages.insert(newPages.end(), tree.offsets.begin(), tree.offsets.end());
    };
    const auto nextPage = [&changes] { return changes.allocate(); };
    std::vector<detail::IndexChanges::Tree> placed;
    std::vector<std::pair<std::string, std::uint32_t>> directory = m_directory;
    // Each header names its new root only once the new tree is on disk: a program killed in
    // between leaves every header naming a whole tree, old or new, which another engine reads
    // without looking at our mark.
    std::vector<std::pair<std::uint64_t, std::string>> headers;
    for (const auto &t : m_tags) {
        std::uint32_t header = t->m_tree.header;
        if (header == 0) { // a new tag
            header = changes.allocateAtEnd(cdx::kHeaderSize / cdx::kPageSize);
            directory.emplace_back(t->name(), header);
        }
        const cdx::TreeImage tree = cdx::encodeTree(t->entries(), nextPage);
        headers.emplace_back(header, cdx::encodeHeader(headerOf(*t, tree.root, counter)));
        place(tree);
        placed.push_back({header, tree.root, tree.root, t->keyLength(), t->definition().descending});
    }
    pieces.insert(pieces.end(), std::make_move_iterator(headers.begin()), std::make_move_iterator(headers.end()));
    // A new directory tree names the new tags' headers: it follows them.
    std::string directoryPage = changes.directoryHeader;
    if (directory.size() != m_directory.size()) {
        const cdx::TreeImage directoryTree = cdx::encodeTree(directoryKeys(directory), nextPage);
        cdx::putLE(directoryPage, cdx::header::kRoot, directoryTree.root, 4);
        place(directoryTree);
    }
    std::vector<std::uint32_t> replaced = replacedPages(inUse, newPages);
    const std::vector<std::uint32_t> untaken = changes.untaken();
    replaced.insert(replaced.end(), untaken.begin(), untaken.end());
    const auto freed = changes.freeAgain(before, std::move(replaced));
    cdx::putLE(directoryPage, cdx::header::kFreeList, changes.freeList(), 4);
    cdx::putBE32(directoryPage, cdx::header::kChangeCounter, counter);
    std::fill_n(directoryPage.begin() + cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark, '\0');
    changes.keepChangedSinceClose(directoryPage); // other sessions may have counted themselves since
    changes.writeKeepingLayout(pieces, freed, directoryPage, !m_tags.empty());
    m_directory = std::move(directory);
    written(placed, counter, directoryPage);
}

CdxFile::PagesInUse CdxFile::pagesInUse(std::string_view file) const
{
    PagesInUse inUse;
    if (file.empty()) // the file ends in a partial page
        return inUse;
    const std::string name = m_path.string();
    const auto reach = [&](const std::vector<std::uint32_t> &pages) {
        for (const std::uint32_t page : pages)
            ++inUse.reached[page];
    };
    bool oldTreesWalked = true;
    try {
        reach({0, cdx::kPageSize});
        const cdx::TreeHeader dir = cdx::decodeHeader(file, 0, name);
        reach(cdx::treePages(file, dir.root, cdx::header::kRoot, dir.keyLength, name));
        const cdx::KeyList names = cdx::decodeTree(file, dir.root, cdx::header::kRoot, dir.keyLength, name);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::uint32_t header = names.recno(i);
            reach({header, header + std::uint32_t(cdx::kPageSize)});
            const bool rewritten =
                std::any_of(m_tags.begin(), m_tags.end(), [&](const auto &t) { return t->m_tree.header == header; });
            if (!rewritten) { // a tag this program cannot read keeps its tree: it must be walked whole
                const cdx::TreeHeader h = cdx::decodeHeader(file, header, name);
                reach(cdx::treePages(file, h.root, header + cdx::header::kRoot, h.keyLength, name));
                continue;
            }
            std::optional<cdx::TreeHeader> h;
            try {
                h = cdx::decodeHeader(file, header, name);
            } catch (const CorruptFile &) { // a damaged header: where its tree is is not known
                oldTreesWalked = false;
                continue;
            }
            try {
                inUse.oldTrees.push_back(cdx::treePages(file, h->root, header + cdx::header::kRoot, h->keyLength, name));
                reach(inUse.oldTrees.back());
            } catch (const CorruptFile &) {
                // A write cut off in the middle of a page (a full disk) leaves a tree that cannot
                // be walked. What it still names stays as it is until the header names the new
                // tree; the rest of the file is known, and so are the pages it leaves to nothing.
                inUse.damagedTrees.push_back(cdx::pagesNamed(file, h->root, h->keyLength, name));
                reach(inUse.damagedTrees.back());
            }
        }
    } catch (const CorruptFile &) { // what stays cannot be told apart from the old trees
        return {};
    }
    for (const std::uint32_t page : cdx::freeChain(file, cdx::getLE(file, cdx::header::kFreeList, 4)))
        inUse.freeList.insert(page);
    inUse.allWalked = oldTreesWalked;
    return inUse;
}

std::vector<std::uint32_t> CdxFile::replacedPages(const PagesInUse &inUse, const std::vector<std::uint32_t> &newPages)
{
    // A page of an old tree goes to the free list only when its tree alone reaches it, among
    // what the file holds before the write and the new trees.
    const std::unordered_set<std::uint32_t> taken(newPages.begin(), newPages.end());
    const auto alone = [&](std::uint32_t page) { return inUse.reached.at(page) == 1 && !taken.contains(page); };
    std::vector<std::uint32_t> pages;
    for (const std::vector<std::uint32_t> &tree : inUse.oldTrees)
        if (std::all_of(tree.begin(), tree.end(), alone))
            pages.insert(pages.end(), tree.begin(), tree.end());
    // A damaged tree may name any page: only those that nothing else holds go, one by one.
    for (const std::vector<std::uint32_t> &tree : inUse.damagedTrees)
        for (const std::uint32_t page : tree)
            if (alone(page) && !inUse.freeList.contains(page))
                pages.push_back(page);
    return pages;
}

std::vector<std::uint32_t> CdxFile::unreachedPages(std::string_view file, const PagesInUse &inUse)
{
    // A tree that cannot be walked may reach any page: nothing is known to be unreached.
    if (!inUse.allWalked)
        return {};
    std::vector<std::uint32_t> pages;
    for (std::uint64_t page = cdx::kHeaderSize; page + cdx::kPageSize <= file.size(); page += cdx::kPageSize)
        if (!inUse.reached.contains(std::uint32_t(page)) && !inUse.freeList.contains(std::uint32_t(page)))
            pages.push_back(std::uint32_t(page));
    return pages;
}

bool CdxFile::markLeftBehind(std::string_view file) const
{
    return file.size() >= cdx::kPageSize
        && file.substr(cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark)
        == std::string_view(cdx::header::kUnwrittenMark, sizeof cdx::header::kUnwrittenMark)
        && !m_changes->markHeldElsewhere();
}

void CdxFile::written(const std::vector<detail::IndexChanges::Tree> &placed, std::uint32_t counter,
                      std::string directoryPage)
{
    for (std::size_t i = 0; i < m_tags.size(); ++i) {
        m_tags[i]->m_tree = placed[i];
        m_tags[i]->m_tree.rootCounter = counter;
    }
    m_changes->reset(counter);
    m_layout.clear();
    m_changes->directoryHeader = std::move(directoryPage);
    m_changes->modified = m_changes->rewrite = m_changes->repaired = m_changes->damaged = false;
}

} // namespace xbase
