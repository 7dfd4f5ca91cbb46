// Reading an index file whole: every tag checked, a tag that fails rebuilt from the table
// when the caller gives its records, a dead program's "changing" mark repaired; and reading
// it again when another program changed it.

#include "xbase/cdx.h"

#include "xbase/cdx_format.h"
#include "xbase/collation.h"
#include "xbase/errors.h"
#include "xbase/log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>

namespace xbase {

namespace {

std::string readFile(const std::filesystem::path &path)
{
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A program without a free descriptor must not be told that the index is missing.
        const int error = errno;
        throw OperationalError(error == EMFILE || error == ENFILE ? OperationalError::Kind::TooManyFiles
                                                                  : OperationalError::Kind::NotFound,
                               "cannot open index file " + path.string());
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw OperationalError(OperationalError::Kind::Io, "cannot read index file " + path.string());
    return data;
}

// Whether every record of 1..count without a key in `keys` is one another program is adding
// right now (it holds the record's lock, and inserts its keys before it lets go).
bool missingKeysInFlight(const cdx::KeyList &keys, std::uint32_t count, RecordSource &records)
{
    std::vector<bool> keyed(std::size_t(count) + 1, false);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys.recno(i) <= count)
            keyed[keys.recno(i)] = true;
    for (std::uint32_t recno = 1; recno <= count; ++recno)
        if (!keyed[recno] && !records.beingAdded(recno))
            return false;
    return true;
}

} // namespace

void CdxFile::rebuildAfterFailedWrite(RecordSource &records)
{
    if (m_changes->damaged)
        repairOwnFailedWrite(records);
}

void CdxFile::repairOwnFailedWrite(RecordSource &records)
{
    logLine("Index " + m_path.string() + ": nach einem fehlgeschlagenen Schreiben aus der Tabelle neu aufgebaut");
    reindex(records);
    m_changes->repaired = true;
}

bool CdxFile::refresh(RecordSource *records)
{
    if (!m_changes->changedOnDisk()) {
        if (!m_changes->damaged || !records)
            return false;
        rebuildAfterFailedWrite(*records);
        return true;
    }
    // Under the write lock a mark that no live change holds is always rebuilt from the
    // table; when nobody wrote since this handle's write failed, it is that failure's mark.
    if (records && m_changes->markOfOwnFailedWrite()) {
        repairOwnFailedWrite(*records);
        return true;
    }
    if (!(m_changes->modified || m_changes->damaged) && followPages())
        return true;
    readAgain(records);
    return true;
}

// The directory header and its root page, and each tag's header, without what changes as
// keys change (free list, change counter, mark; the roots go to `roots`); nothing when a
// part lies outside the file's whole pages.
std::optional<std::string> CdxFile::layout(const std::string &directory, std::vector<std::uint32_t> &roots)
{
    std::string result = directory.substr(0, 4)
        + directory.substr(cdx::header::kKeyLength, cdx::header::kUnwritten - cdx::header::kKeyLength)
        + directory.substr(cdx::header::kUnwritten + sizeof cdx::header::kUnwrittenMark);
    const std::optional<std::string> root = m_changes->bytes(cdx::getLE(directory, cdx::header::kRoot, 4), cdx::kPageSize);
    if (!root)
        return std::nullopt;
    result += *root;
    roots.clear();
    for (const auto &t : m_tags) {
        const std::optional<std::string> header = m_changes->bytes(t->m_tree.header, cdx::kHeaderSize);
        if (!header)
            return std::nullopt;
        result += header->substr(cdx::header::kKeyLength);
        roots.push_back(cdx::getLE(*header, cdx::header::kRoot, 4));
    }
    return result;
}

bool CdxFile::unchangedAtAGlance()
{
    return !m_changes->pagesOnly && !m_changes->damaged && !m_changes->modified && m_changes->unchangedAtAGlance();
}

bool CdxFile::followPages()
{
    // What the next moves and changes read are the pages as they are now; a file whose tags
    // moved, or that a dead program left marked or cut, is read whole and checked instead.
    detail::IndexChanges &changes = *m_changes;
    changes.reset(changes.counter);
    const std::optional<std::string> directory = changes.bytes(0, cdx::kHeaderSize);
    if (!directory)
        return false;
    const bool marked = std::string_view(*directory).substr(cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark)
        == std::string_view(cdx::header::kUnwrittenMark, sizeof cdx::header::kUnwrittenMark);
    if (marked && !changes.markHeldElsewhere())
        return false;
    // Mostly only keys moved: the directory and the tag headers, roots aside, are as before.
    std::vector<std::uint32_t> roots;
    std::optional<std::string> now = layout(*directory, roots);
    if (!now)
        return false;
    if (*now != m_layout && !sameTags())
        return false;
    m_layout = std::move(*now);
    const std::uint32_t counter = cdx::getBE32(*directory, cdx::header::kChangeCounter);
    for (std::size_t i = 0; i < m_tags.size(); ++i) {
        m_tags[i]->m_tree.root = m_tags[i]->m_tree.rootOnDisk = roots[i];
        m_tags[i]->m_tree.rootCounter = counter;
    }
    changes.counter = counter;
    changes.directoryHeader = directory->substr(0, cdx::kPageSize);
    changes.marked = false;
    changes.pagesOnly = true;
    return true;
}

bool CdxFile::sameTags()
{
    const std::string_view file = m_changes->mapped();
    if (file.size() < cdx::kHeaderSize + cdx::kPageSize)
        return false;
    const std::string name = m_path.string();
    try {
        const cdx::TreeHeader dir = cdx::decodeHeader(file, 0, name);
        const cdx::KeyList names = cdx::decodeTree(file, dir.root, cdx::header::kRoot, dir.keyLength, name);
        if (names.size() != m_tags.size() + m_unreadable.size())
            return false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string tagName(names.key(i));
            tagName.erase(tagName.find_last_not_of(std::string(" \0", 2)) + 1);
            if (std::any_of(m_unreadable.begin(), m_unreadable.end(),
                            [&](const UnreadableTag &u) { return u.name == tagName && u.header == names.recno(i); }))
                continue;
            const CdxTag *mine = tag(tagName);
            if (!mine || mine->m_tree.header != names.recno(i))
                return false;
            const cdx::TreeHeader h = cdx::decodeHeader(file, names.recno(i), name);
            const TagDefinition &d = mine->definition();
            if (h.keyExpression != d.keyExpression || h.forCondition != d.forCondition
                || bool(h.options & cdx::header::kUnique) != d.unique || h.descending != d.descending
                || h.keyLength != mine->keyLength())
                return false;
        }
        return true;
    } catch (const CorruptFile &) {
        return false;
    }
}

void CdxFile::readAgain(RecordSource *records)
{
    const bool hadChanges = m_changes->modified || m_changes->damaged;
    if (hadChanges && !records)
        throw OperationalError(OperationalError::Kind::InvalidArgument, "index " + m_path.string()
                               + " was written by another program while this one held unwritten changes");

    // Read again under the lock this handle holds, by a handle of its own that takes none.
    CdxFile fresh(m_path, m_fields);
    fresh.m_changes->readOnly = m_changes->readOnly;
    fresh.m_changes->shared = m_changes->shared;
    fresh.load(records);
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
            std::swap((*mine)->m_entries, t->m_entries);
            (*mine)->m_tree = t->m_tree;
            tags.push_back(std::move(*mine));
        } else {
            t->m_changes = m_changes.get();
            tags.push_back(std::move(t));
        }
    }
    m_tags = std::move(tags); // tags gone from the file leave, detaching their cursors
    m_directory = std::move(fresh.m_directory);
    m_unreadable = std::move(fresh.m_unreadable);
    detail::IndexChanges &from = *fresh.m_changes;
    m_changes->reset(from.counter);
    m_changes->directoryHeader = from.directoryHeader;
    m_changes->modified = from.modified;
    m_changes->rewrite = from.rewrite;
    m_changes->repaired = from.repaired;
    m_changes->marked = from.marked;
    from.modified = from.marked = false; // its tags moved here; it must not write on destruction
    m_changes->damaged = false;
    m_changes->pagesOnly = false;
    m_layout.clear();
    if (hadChanges)
        reindex(*records);
}

void CdxFile::load(RecordSource *repairFrom)
{
    const std::string name = m_path.string();
    m_changes->reset(0);
    std::string data = readFile(m_path);
    if (data.size() < cdx::kHeaderSize + cdx::kPageSize)
        throw CorruptFile(name, 0, "file size " + std::to_string(data.size()) + " is less than a directory");
    // A partial page at the end (a full disk while the file grew) is no page of any tag: a tag
    // that points into it is damaged, the directory is not.
    const bool partialPage = data.size() % cdx::kPageSize != 0;
    data.resize(data.size() / cdx::kPageSize * cdx::kPageSize);

    const cdx::TreeHeader dir = cdx::decodeHeader(data, 0, name);
    if (!(dir.options & cdx::header::kCompound) || dir.keyLength != cdx::kTagNameLength)
        throw CorruptFile(name, cdx::header::kOptions, "no tag directory");
    m_changes->counter = dir.changeCounter;
    m_changes->directoryHeader = data.substr(0, cdx::kPageSize);
    // A program ended in the middle of a change: the tags may lack it.
    // A mark whose program still holds the "changing" lock is that program's change in flight
    // (held for a later flush); any other mark was left by a program that died.
    const bool marked = std::string_view(data).substr(cdx::header::kUnwritten, sizeof cdx::header::kUnwrittenMark)
            == std::string_view(cdx::header::kUnwrittenMark, sizeof cdx::header::kUnwrittenMark)
        && !m_changes->markHeldElsewhere();
    const bool stale = repairFrom && marked;
    const std::string leftBy = stale && m_changes->failedWriteElsewhere()
        ? "nach einem fehlgeschlagenen Schreiben eines anderen Programms unvollständig"
        : "von einem beendeten Programm mitten in einer Änderung verlassen";
    m_changes->marked = marked; // a dead program's mark is this one's to clear once it has repaired
    if (partialPage && repairFrom)
        m_changes->rewrite = true; // written whole, without the partial page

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
    m_directory.clear();
    for (const auto &[offset, tagName] : directory)
        m_directory.emplace_back(tagName, offset);

    const auto repair = [&](CdxTag &tag, const std::string &why) {
        logLine("Index " + name + ", Tag " + tag.name() + ": " + why + "; aus der Tabelle neu aufgebaut");
        tag.rebuild(*repairFrom);
        m_changes->repaired = true;
    };
    std::optional<std::uint32_t> recordCount;
    for (const auto &[tagOffset, tagName] : directory) {
        if (tagOffset < cdx::kHeaderSize)
            throw CorruptFile(name, tagOffset, "tag " + tagName + " points into the directory header");
        if (tag(tagName) || std::any_of(m_unreadable.begin(), m_unreadable.end(),
                                        [&name = tagName](const UnreadableTag &u) { return u.name == name; }))
            throw CorruptFile(name, tagOffset, "tag " + tagName + " appears twice");
        // A damaged header costs only its tag: rebuilt from its expressions when they can be
        // read, else left out.
        std::optional<cdx::TreeHeader> definition;
        std::optional<CorruptFile> headerDamage;
        std::unique_ptr<CdxTag> fresh;
        try {
            try {
                definition = cdx::decodeHeader(data, tagOffset, name);
            } catch (const CorruptFile &e) {
                headerDamage = e;
                definition = cdx::decodeDefinition(data, tagOffset, name);
            }
            TagDefinition def;
            def.name = tagName;
            def.keyExpression = definition->keyExpression;
            def.forCondition = definition->forCondition;
            def.unique = definition->options & cdx::header::kUnique;
            def.descending = definition->descending;
            fresh = makeTag(std::move(def));
        } catch (const CorruptFile &e) {
            leaveOut(tagName, tagOffset, definition, e.what());
            continue;
        } catch (const OperationalError &e) {
            leaveOut(tagName, tagOffset, definition, e.what());
            continue;
        }
        const cdx::TreeHeader &h = *definition;
        fresh->m_tree.header = tagOffset;
        fresh->m_tree.root = fresh->m_tree.rootOnDisk = h.root;
        fresh->m_tree.rootCounter = dir.changeCounter;

        if (stale) {
            repair(*fresh, leftBy);
            m_tags.push_back(std::move(fresh));
            continue;
        }
        try {
            if (headerDamage)
                throw *headerDamage;
            if (h.keyLength != fresh->keyLength())
                throw CorruptFile(name, tagOffset + cdx::header::kKeyLength,
                                  "tag " + tagName + " has keys of " + std::to_string(h.keyLength)
                                      + " bytes, its expression gives " + std::to_string(fresh->keyLength()));
            const cdx::KeyList keys = cdx::decodeTree(data, h.root, tagOffset + cdx::header::kRoot, h.keyLength, name);
            if (repairFrom && !recordCount)
                recordCount = repairFrom->recordCount();
            // Every record has a key in a tag without condition that keeps duplicates; only
            // records another program is adding at this moment may still lack theirs.
            const bool keyPerRecord = !fresh->definition().unique && fresh->definition().forCondition.empty();
            if (recordCount && keyPerRecord
                && (keys.size() > *recordCount
                    || (keys.size() < *recordCount && !missingKeysInFlight(keys, *recordCount, *repairFrom))))
                throw CorruptFile(name, tagOffset, "tag " + tagName + " holds " + std::to_string(keys.size())
                                                     + " keys for " + std::to_string(*recordCount) + " records");
            detail::TagEntries &entries = fresh->m_entries;
            const std::size_t size = entries.recordSize(), count = keys.size();
            std::string records(count * size, '\0'), weights(fresh->keyLength(), '\0');
            for (std::size_t i = 0; i < count; ++i) {
                if (recordCount && keys.recno(i) > *recordCount)
                    throw CorruptFile(name, tagOffset, "tag " + tagName + " names record " + std::to_string(keys.recno(i))
                                                         + " of " + std::to_string(*recordCount));
                collation::sortKey(keys.key(i), weights.data());
                const std::size_t at = fresh->definition().descending ? count - 1 - i : i;
                entries.makeRecord(weights, keys.recno(i), records.data() + at * size);
            }
            const auto record = [&](std::size_t i) { return std::string_view(records).substr(i * size, size); };
            const auto inOrder = [&] {
                for (std::size_t i = 1; i < count; ++i)
                    if (record(i - 1) > record(i))
                        return false;
                return true;
            };
            if (!inOrder()) {
                // Written in another key order (another program's, or an older one of this
                // program's): used in this order, and written whole at the next change.
                entries.sortRecords(records);
                logLine("Index " + name + ", Tag " + tagName
                        + ": Schlüssel in anderer Sortierfolge; in dieser Sortierfolge verwendet, die Datei wird bei "
                          "der nächsten Änderung neu geschrieben");
                m_changes->rewrite = true;
            }
            for (std::size_t i = 1; i < count; ++i) {
                if (record(i - 1) == record(i))
                    throw CorruptFile(name, tagOffset, "tag " + tagName + " holds an entry twice");
                if (fresh->definition().unique
                    && record(i - 1).substr(0, fresh->keyLength()) == record(i).substr(0, fresh->keyLength()))
                    throw CorruptFile(name, tagOffset, "unique tag " + tagName + " holds a key twice");
            }
            entries.assign(records);
        } catch (const CorruptFile &e) {
            if (!repairFrom)
                throw;
            repair(*fresh, std::string("beschädigt (") + e.what() + ")");
        }
        m_tags.push_back(std::move(fresh));
    }
    m_changes->modified = m_changes->modified || m_changes->rewrite;
}

namespace {

// Whether `word` is `name` or an abbreviation of it of at least four letters, as xBase
// allows for its functions.
bool abbreviates(std::string_view word, std::string_view name)
{
    return word.size() >= std::min<std::size_t>(4, name.size()) && name.starts_with(word);
}

} // namespace

void CdxFile::leaveOut(const std::string &tagName, std::uint32_t header, const std::optional<cdx::TreeHeader> &definition,
                       const std::string &why)
{
    logLine("Index " + m_path.string() + ", Tag " + tagName + ": beschädigt (" + why
            + "); die Tabelle wird ohne ihn geöffnet");
    UnreadableTag tag{tagName, header, true, false, {}};
    if (definition) {
        // What the expressions may read, from their words: a field is read only by its name.
        const std::string text = definition->keyExpression + " " + definition->forCondition;
        tag.readsEverything = text.find('&') != std::string::npos; // a macro names fields at run time
        for (std::size_t at = 0; at < text.size();) {
            if (!std::isalpha(static_cast<unsigned char>(text[at])) && text[at] != '_') {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            std::string word = text.substr(at, end - at);
            for (char &c : word)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            at = end;
            if (abbreviates(word, "EVALUATE") || abbreviates(word, "FIELD"))
                tag.readsEverything = true;
            tag.readsDeletion = tag.readsDeletion || abbreviates(word, "DELETED");
            for (const Field &f : m_fields)
                if (f.name == word)
                    tag.fieldsRead.push_back(f);
        }
    }
    m_unreadable.push_back(std::move(tag));
}

std::vector<std::string> CdxFile::unreadableTagNames() const
{
    std::vector<std::string> names;
    for (const UnreadableTag &t : m_unreadable)
        names.push_back(t.name);
    return names;
}

void CdxFile::checkChange(std::optional<std::string_view> before, std::string_view after) const
{
    for (const UnreadableTag &t : m_unreadable) {
        const auto differs = [&](std::size_t at, std::size_t n) { return before->substr(at, n) != after.substr(at, n); };
        bool needed = !before || (t.readsEverything && *before != after) || (t.readsDeletion && differs(0, 1));
        for (const Field &f : t.fieldsRead)
            needed = needed || differs(f.offset, f.length);
        if (needed)
            throw CorruptFile(m_path.string(), t.header,
                              "tag " + t.name + " cannot be read, so a change that may move its keys is refused");
    }
}

} // namespace xbase
