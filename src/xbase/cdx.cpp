// Compound index files: tags, cursors, reading and writing.
//
// Design notes
//  1. A tag holds all its entries in memory, ordered by (collation sort key, record number);
//     a descending tag is the same set walked backwards. Sort keys are the collation weights
//     of the key bytes, so the set compares with plain byte comparison.
//  2. Keys have exactly the tag's key length: values are padded with blanks or cut.
//  3. The file is written whole by flush(): directory, then each tag (header, leaves,
//     interior pages) in creation order, into a temporary file in the same folder that then
//     replaces the index. A crash leaves either the old or the new file, never a mix.
//  4. Reading checks everything (see cdx_page.cpp) and, in addition, that keys come in the
//     tag's order, that a unique tag holds each key once and that the key length agrees with
//     the key expression. A tag that fails is rebuilt when the caller gives the records.
//  5. A scope is a contiguous run of the order, so scoped moves compare only the neighbour
//     they step to. Cursors register with their tag; removing the entry a cursor stands on
//     unpositions that cursor, and a cursor whose tag is gone refuses to move.

#include "xbase/cdx.h"

#include "xbase/cdx_format.h"
#include "xbase/collation.h"
#include "xbase/errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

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

void detail::IndexChanges::note()
{
    if (modified)
        return;
    modified = true;
    if (readOnly)
        return;
    // Best effort: a file that cannot take the mark will not take the flush either, and
    // flush() reports that.
    const bool unchangedSinceRead = stampOnDisk() == stamp;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::pwrite(fd, cdx::header::kUnwrittenMark, sizeof cdx::header::kUnwrittenMark, cdx::header::kUnwritten)
        == ssize_t(sizeof cdx::header::kUnwrittenMark))
        ::fdatasync(fd);
    ::close(fd);
    if (unchangedSinceRead) // the mark is this program's own write; other writes stay noticed
        stamp = stampOnDisk();
}

detail::IndexChanges::Stamp detail::IndexChanges::stampOnDisk() const
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool CdxTag::Less::operator()(const Entry &a, const Entry &b) const
{
    const int c = a.sortKey.compare(b.sortKey);
    return c < 0 || (c == 0 && a.recno < b.recno);
}

bool CdxTag::Less::operator()(const Entry &a, const Probe &p) const { return prefixCompare(a.sortKey, p.sortKey) < 0; }

bool CdxTag::Less::operator()(const Probe &p, const Entry &a) const { return prefixCompare(a.sortKey, p.sortKey) > 0; }

CdxTag::CdxTag(TagDefinition definition, Expression key, std::optional<Expression> condition)
    : m_definition(std::move(definition)), m_key(std::move(key)), m_condition(std::move(condition)),
      m_keyLength(m_key.width())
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
    if (m_definition.unique) {
        auto it = m_entries.lower_bound(Probe{sortKey});
        if (it != m_entries.end() && it->sortKey == sortKey)
            return false;
    }
    m_changes->note();
    m_entries.insert(Entry{std::move(sortKey), recno});
    return true;
}

void CdxTag::eraseSortKey(const std::string &sortKey, std::uint32_t recno)
{
    auto it = m_entries.find(Entry{sortKey, recno});
    if (it == m_entries.end())
        return;
    m_changes->note();
    unpositionCursors(&it);
    m_entries.erase(it);
}

void CdxTag::unpositionCursors(const Set::const_iterator *only)
{
    for (TagCursor *cursor : m_cursors)
        if (!only || (cursor->m_positioned && cursor->m_it == *only))
            cursor->m_positioned = false;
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

void CdxTag::rebuild(RecordSource &source)
{
    // Sort keys are gathered back to back and sorted as positions, which keeps the sort in
    // one block of memory; the first eight bytes, as a number, settle most comparisons.
    struct Item
    {
        std::uint64_t head;
        std::uint32_t index, recno;
    };
    std::string keys;
    std::vector<Item> items;
    const std::uint32_t count = source.recordCount();
    keys.reserve(std::size_t(count) * m_keyLength);
    items.reserve(count);
    for (std::uint32_t recno = 1; recno <= count; ++recno) {
        if (std::optional<std::string> key = keyOf(source.record(recno))) {
            std::uint64_t head = 0;
            for (std::size_t i = 0; i < m_keyLength; ++i) {
                const unsigned char w = collation::weight(static_cast<unsigned char>((*key)[i]));
                keys += static_cast<char>(w);
                if (i < 8)
                    head |= std::uint64_t(w) << (56 - 8 * i);
            }
            items.push_back({head, static_cast<std::uint32_t>(items.size()), recno});
        }
    }
    const auto keyAt = [&](const Item &item) {
        return std::string_view(keys).substr(std::size_t(item.index) * m_keyLength, m_keyLength);
    };
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const int c = m_keyLength > 8 ? keyAt(a).substr(8).compare(keyAt(b).substr(8)) : 0;
        return c < 0 || (c == 0 && a.recno < b.recno);
    });
    if (m_definition.unique)
        items.erase(std::unique(items.begin(), items.end(),
                                [&](const Item &a, const Item &b) { return keyAt(a) == keyAt(b); }),
                    items.end());
    m_changes->note();
    unpositionCursors(nullptr);
    m_entries.clear();
    for (const Item &item : items)
        m_entries.insert(m_entries.end(), Entry{std::string(keyAt(item)), item.recno});
}

cdx::KeyList CdxTag::entries() const
{
    cdx::KeyList result(m_keyLength);
    result.reserve(m_entries.size());
    const auto add = [&](const Entry &e) {
        char *key = result.add(e.recno);
        for (std::size_t i = 0; i < m_keyLength; ++i)
            key[i] = static_cast<char>(collation::byteOfWeight(static_cast<unsigned char>(e.sortKey[i])));
    };
    if (m_definition.descending)
        std::for_each(m_entries.rbegin(), m_entries.rend(), add);
    else
        std::for_each(m_entries.begin(), m_entries.end(), add);
    return result;
}

// ---------------------------------------------------------------------------------------------
// TagCursor

TagCursor::TagCursor(const CdxTag &tag) { attach(&tag); }

TagCursor::TagCursor(const TagCursor &other)
    : m_it(other.m_it), m_positioned(other.m_positioned), m_found(other.m_found), m_bof(other.m_bof),
      m_top(other.m_top), m_bottom(other.m_bottom), m_topSort(other.m_topSort), m_bottomSort(other.m_bottomSort)
{
    attach(other.m_tag);
}

TagCursor &TagCursor::operator=(const TagCursor &other)
{
    if (this != &other) {
        detach();
        attach(other.m_tag);
        m_it = other.m_it;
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

bool TagCursor::inScope(const CdxTag::Entry &e) const
{
    const int sign = tag().m_definition.descending ? -1 : 1;
    if (m_topSort && sign * prefixCompare(e.sortKey, *m_topSort) < 0)
        return false;
    if (m_bottomSort && sign * prefixCompare(e.sortKey, *m_bottomSort) > 0)
        return false;
    return true;
}

bool TagCursor::positionAt(std::optional<Iterator> it)
{
    m_found = false;
    m_bof = false;
    m_positioned = it && inScope(**it);
    if (m_positioned)
        m_it = *it;
    return m_positioned;
}

std::optional<TagCursor::Iterator> TagCursor::ascendingLast(std::string_view probe) const
{
    const CdxTag::Set &set = tag().m_entries;
    auto it = set.upper_bound(CdxTag::Probe{probe});
    if (it == set.begin())
        return std::nullopt;
    return std::prev(it);
}

bool TagCursor::goTop()
{
    const CdxTag::Set &set = tag().m_entries;
    if (set.empty())
        return positionAt(std::nullopt);
    if (!tag().m_definition.descending) {
        auto it = m_topSort ? set.lower_bound(CdxTag::Probe{*m_topSort}) : set.begin();
        return positionAt(it == set.end() ? std::nullopt : std::optional<Iterator>(it));
    }
    return positionAt(m_topSort ? ascendingLast(*m_topSort) : std::optional<Iterator>(std::prev(set.end())));
}

bool TagCursor::goBottom()
{
    const CdxTag::Set &set = tag().m_entries;
    if (set.empty())
        return positionAt(std::nullopt);
    if (tag().m_definition.descending) {
        auto it = m_bottomSort ? set.lower_bound(CdxTag::Probe{*m_bottomSort}) : set.begin();
        return positionAt(it == set.end() ? std::nullopt : std::optional<Iterator>(it));
    }
    return positionAt(m_bottomSort ? ascendingLast(*m_bottomSort) : std::optional<Iterator>(std::prev(set.end())));
}

bool TagCursor::next()
{
    const CdxTag::Set &set = tag().m_entries;
    m_found = false;
    m_bof = false;
    if (!m_positioned)
        return false;
    std::optional<Iterator> step;
    if (!tag().m_definition.descending) {
        if (auto n = std::next(m_it); n != set.end())
            step = n;
    } else if (m_it != set.begin()) {
        step = std::prev(m_it);
    }
    m_positioned = step && inScope(**step);
    if (m_positioned)
        m_it = *step;
    return m_positioned;
}

bool TagCursor::prev()
{
    const CdxTag::Set &set = tag().m_entries;
    if (!m_positioned)
        return goBottom();
    m_found = false;
    std::optional<Iterator> step;
    if (tag().m_definition.descending) {
        if (auto n = std::next(m_it); n != set.end())
            step = n;
    } else if (m_it != set.begin()) {
        step = std::prev(m_it);
    }
    if (!step || !inScope(**step)) {
        m_bof = true;
        return false;
    }
    m_bof = false;
    m_it = *step;
    return true;
}

bool TagCursor::seek(std::string_view key, SeekMatch match, bool softSeek)
{
    const CdxTag &t = tag();
    const CdxTag::Set &set = t.m_entries;
    std::string probe = collation::sortKey(key.substr(0, t.m_keyLength));
    if (match == SeekMatch::Exact)
        probe.resize(t.m_keyLength, static_cast<char>(collation::weight(' ')));

    std::optional<Iterator> candidate;
    if (!t.m_definition.descending) {
        auto it = set.lower_bound(CdxTag::Probe{probe});
        if (m_topSort) { // not before the scope's first key
            auto first = set.lower_bound(CdxTag::Probe{*m_topSort});
            if (first == set.end() || (it != set.end() && CdxTag::Less()(*it, *first)))
                it = first;
        }
        if (it != set.end())
            candidate = it;
    } else {
        candidate = ascendingLast(probe);
        if (m_topSort && candidate && prefixCompare((*candidate)->sortKey, *m_topSort) > 0)
            candidate = ascendingLast(*m_topSort);
    }

    const bool matches = candidate && prefixCompare((*candidate)->sortKey, probe) == 0;
    if (matches || softSeek)
        positionAt(candidate);
    else
        positionAt(std::nullopt);
    m_found = matches && m_positioned;
    return m_found;
}

bool TagCursor::goTo(std::string_view key, std::uint32_t recno)
{
    const CdxTag &t = tag();
    auto it = t.m_entries.find(CdxTag::Entry{t.normalizedSortKey(key), recno});
    return positionAt(it == t.m_entries.end() ? std::nullopt : std::optional<Iterator>(it));
}

std::uint32_t TagCursor::recno() const
{
    tag();
    if (!m_positioned)
        misuse("the cursor stands on no key");
    return m_it->recno;
}

std::string TagCursor::key() const
{
    tag();
    if (!m_positioned)
        misuse("the cursor stands on no key");
    return collation::fromSortKey(m_it->sortKey);
}

// ---------------------------------------------------------------------------------------------
// CdxFile

namespace {

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw OperationalError(OperationalError::Kind::NotFound, "cannot open index file " + path.string());
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw OperationalError(OperationalError::Kind::Io, "cannot read index file " + path.string());
    return data;
}

// Writes `data` to a temporary file beside `path`, then renames it over `path`.
void replaceFile(const std::filesystem::path &path, const std::string &data)
{
    std::string tmp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        throw OperationalError(OperationalError::Kind::Io,
                               "cannot write index file " + path.string() + ": " + std::strerror(errno));
    struct stat existing{};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int err = savedErrno ? savedErrno : errno;
        ::unlink(tmp.c_str());
        throw OperationalError(OperationalError::Kind::Io,
                               "cannot write index file " + path.string() + ": " + std::strerror(err));
    }
}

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
        if (m_changes && m_changes->modified) {
            try {
                flush();
            } catch (...) { // as in the destructor
            }
        }
        m_path = std::move(other.m_path);
        m_fields = std::move(other.m_fields);
        m_tags = std::move(other.m_tags);
        m_changeCounter = other.m_changeCounter;
        m_changes = std::move(other.m_changes);
    }
    return *this;
}

CdxFile::~CdxFile()
{
    if (m_changes && m_changes->modified) {
        try {
            flush();
        } catch (...) { // a destructor must not throw; callers that care call flush() first
        }
    }
}

CdxFile CdxFile::create(std::filesystem::path path, std::vector<Field> fields)
{
    CdxFile file(std::move(path), std::move(fields));
    file.m_changes->modified = true;
    file.flush();
    return file;
}

CdxFile CdxFile::open(std::filesystem::path path, std::vector<Field> fields, RecordSource *repairFrom, Access access)
{
    CdxFile file(std::move(path), std::move(fields));
    file.m_changes->readOnly = access == Access::ReadOnly;
    file.load(repairFrom);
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
    std::unique_ptr<CdxTag> fresh = makeTag(std::move(definition));
    fresh->rebuild(source);
    for (auto &t : m_tags) {
        if (t->name() == fresh->name()) {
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

void CdxFile::reindex(RecordSource &source)
{
    for (auto &t : m_tags)
        t->rebuild(source);
}

void CdxFile::flush()
{
    if (!m_changes->modified || m_changes->readOnly)
        return;
    ++m_changeCounter;

    // Directory header, then each tag (header and pages), then the directory's pages, whose
    // entries need the tag offsets.
    std::string image(cdx::kHeaderSize, '\0');
    cdx::KeyList names(cdx::kTagNameLength);
    std::vector<std::pair<std::string, std::uint32_t>> directory;
    for (const auto &t : m_tags) {
        const auto offset = static_cast<std::uint32_t>(image.size());
        const cdx::TreeImage tree = cdx::encodeTree(t->entries(), offset + cdx::kHeaderSize);
        cdx::TreeHeader h;
        h.root = tree.root;
        h.changeCounter = m_changeCounter;
        h.keyLength = static_cast<std::uint16_t>(t->keyLength());
        h.options = cdx::header::kCompact | cdx::header::kCompound;
        if (t->definition().unique)
            h.options |= cdx::header::kUnique;
        if (!t->definition().forCondition.empty())
            h.options |= cdx::header::kHasFor;
        h.descending = t->definition().descending;
        h.keyExpression = t->definition().keyExpression;
        h.forCondition = t->definition().forCondition;
        image += cdx::encodeHeader(h);
        image += tree.pages;
        if (image.size() > 0xFFFF0000u)
            throw OperationalError(OperationalError::Kind::ValueDoesNotFit, "index file would exceed 4 GB");
        directory.emplace_back(t->name(), offset);
    }
    std::sort(directory.begin(), directory.end());
    for (auto &[name, offset] : directory) {
        name.resize(cdx::kTagNameLength, ' ');
        names.add(name, offset);
    }
    const cdx::TreeImage directoryTree = cdx::encodeTree(names, static_cast<std::uint32_t>(image.size()));
    image += directoryTree.pages;

    cdx::TreeHeader dirHeader;
    dirHeader.root = directoryTree.root;
    dirHeader.changeCounter = m_changeCounter;
    dirHeader.keyLength = cdx::kTagNameLength;
    dirHeader.options = cdx::header::kCompact | cdx::header::kCompound | cdx::header::kDirectory;
    image.replace(0, cdx::kHeaderSize, cdx::encodeHeader(dirHeader));

    replaceFile(m_path, image);
    m_changes->stamp = m_changes->stampOnDisk();
    m_changes->modified = false;
}

bool CdxFile::refresh(RecordSource *records)
{
    if (m_changes->stampOnDisk() == m_changes->stamp)
        return false;
    const bool hadChanges = m_changes->modified;
    if (hadChanges && !records)
        misuse("index " + m_path.string() + " was written by another program while this one held unwritten changes");

    CdxFile fresh = open(m_path, m_fields, records, m_changes->readOnly ? Access::ReadOnly : Access::ReadWrite);
    const bool repaired = fresh.m_changes->modified;
    fresh.m_changes->modified = false; // its tags move here; it must not write on destruction
    std::vector<std::unique_ptr<CdxTag>> tags;
    for (std::unique_ptr<CdxTag> &t : fresh.m_tags) {
        auto mine = std::find_if(m_tags.begin(), m_tags.end(), [&](const auto &m) {
            return m && m->name() == t->name() && m->definition().keyExpression == t->definition().keyExpression
                && m->definition().forCondition == t->definition().forCondition
                && m->definition().unique == t->definition().unique
                && m->definition().descending == t->definition().descending;
        });
        if (mine != m_tags.end()) { // keep the object its cursors point to
            (*mine)->unpositionCursors(nullptr);
            (*mine)->m_entries.swap(t->m_entries);
            tags.push_back(std::move(*mine));
        } else {
            t->m_changes = m_changes.get();
            tags.push_back(std::move(t));
        }
    }
    m_tags = std::move(tags); // tags gone from the file leave, detaching their cursors
    m_changeCounter = fresh.m_changeCounter;
    m_changes->stamp = fresh.m_changes->stamp;
    m_changes->modified = repaired;
    if (hadChanges)
        reindex(*records);
    return true;
}

void CdxFile::load(RecordSource *repairFrom)
{
    const std::string name = m_path.string();
    m_changes->stamp = m_changes->stampOnDisk();
    const std::string data = readFile(m_path);
    if (data.size() < cdx::kHeaderSize + cdx::kPageSize || data.size() % cdx::kPageSize != 0)
        throw CorruptFile(name, 0, "file size " + std::to_string(data.size()) + " is not a whole number of pages");

    const cdx::TreeHeader dir = cdx::decodeHeader(data, 0, name);
    if (!(dir.options & cdx::header::kCompound) || dir.keyLength != cdx::kTagNameLength)
        throw CorruptFile(name, cdx::header::kOptions, "no tag directory");
    m_changeCounter = dir.changeCounter;
    // A program ended while it held changes it had not written: the tags may lack them.
    const bool stale = repairFrom
        && std::string_view(data).substr(cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark)
            == std::string_view(cdx::header::kUnwrittenMark, sizeof cdx::header::kUnwrittenMark);

    // Tags in the order of their headers, which is the order they were created in.
    const cdx::KeyList names = cdx::decodeTree(data, dir.root, cdx::header::kRoot, dir.keyLength, name);
    std::vector<std::pair<std::uint32_t, std::string>> directory;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string tagName(names.key(i));
        tagName.erase(tagName.find_last_not_of(std::string(" \0", 2)) + 1);
        directory.emplace_back(names.recno(i), std::move(tagName));
    }
    std::sort(directory.begin(), directory.end());
    for (std::size_t i = 0; i + 1 < directory.size(); ++i)
        if (directory[i].first == directory[i + 1].first)
            throw CorruptFile(name, directory[i].first, "two tags share one header");

    std::optional<std::uint32_t> recordCount;
    for (const auto &[tagOffset, tagName] : directory) {
        if (tagOffset < cdx::kHeaderSize)
            throw CorruptFile(name, tagOffset, "tag " + tagName + " points into the directory header");
        const cdx::TreeHeader h = cdx::decodeHeader(data, tagOffset, name);

        TagDefinition def;
        def.name = tagName;
        def.keyExpression = h.keyExpression;
        def.forCondition = h.forCondition;
        def.unique = h.options & cdx::header::kUnique;
        def.descending = h.descending;
        if (tag(tagName))
            throw CorruptFile(name, tagOffset, "tag " + tagName + " appears twice");
        std::unique_ptr<CdxTag> fresh;
        try {
            fresh = makeTag(std::move(def));
        } catch (const OperationalError &e) {
            throw OperationalError(e.kind(), "index " + name + ", tag " + tagName + ": " + e.what());
        }

        if (stale) {
            fresh->rebuild(*repairFrom);
            m_tags.push_back(std::move(fresh));
            continue;
        }
        try {
            if (h.keyLength != fresh->keyLength())
                throw CorruptFile(name, tagOffset + cdx::header::kKeyLength,
                                  "tag " + tagName + " has keys of " + std::to_string(h.keyLength)
                                      + " bytes, its expression gives " + std::to_string(fresh->keyLength()));
            const cdx::KeyList keys = cdx::decodeTree(data, h.root, tagOffset + cdx::header::kRoot, h.keyLength, name);
            if (repairFrom && !recordCount)
                recordCount = repairFrom->recordCount();
            const bool descending = fresh->definition().descending;
            const CdxTag::Entry *previous = nullptr;
            CdxTag::Set &set = fresh->m_entries;
            std::vector<CdxTag::Entry> ordered;
            ordered.reserve(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (recordCount && keys.recno(i) > *recordCount)
                    throw CorruptFile(name, tagOffset, "tag " + tagName + " names record " + std::to_string(keys.recno(i))
                                                         + " of " + std::to_string(*recordCount));
                ordered.push_back({collation::sortKey(keys.key(i)), keys.recno(i)});
            }
            if (descending)
                std::reverse(ordered.begin(), ordered.end());
            for (const CdxTag::Entry &e : ordered) {
                if (previous && !CdxTag::Less()(*previous, e))
                    throw CorruptFile(name, tagOffset, "tag " + tagName + " lists its keys out of order");
                if (previous && fresh->definition().unique && previous->sortKey == e.sortKey)
                    throw CorruptFile(name, tagOffset, "unique tag " + tagName + " holds a key twice");
                previous = &e;
            }
            for (CdxTag::Entry &e : ordered)
                set.insert(set.end(), std::move(e));
        } catch (const CorruptFile &) {
            if (!repairFrom)
                throw;
            fresh->rebuild(*repairFrom);
        }
        m_tags.push_back(std::move(fresh));
    }
}

} // namespace xbase
