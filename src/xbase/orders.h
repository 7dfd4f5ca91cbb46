#pragma once

// The index orders of a work area: the index driver laid over the table driver. It opens the
// table's production index with the table, keeps every open tag in step with appends, field
// changes, deletes and recalls (as the work area's IndexMaintainer), lets the work area walk
// a tag (as its RecordOrder), seeks, limits the order with scopes and moves related child
// work areas whenever this one moves.

#include "xbase/cdx.h"
#include "xbase/workarea.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

class WorkAreaOrders final : public IndexMaintainer
{
public:
    // Attaches to `area` and opens its production index (companionPath(table, ".CDX")) when
    // there is one; tags found damaged are rebuilt from the table. An index marked as changed
    // by a session that ended without its clean close (a program that died, a power loss:
    // index and table may be from different moments) has every tag checked against the table
    // and each one that differs rebuilt, with a log line, unless another program is in the
    // middle of a change (then a later open checks). Without a controlling order the area
    // keeps the order of record numbers.
    explicit WorkAreaOrders(WorkArea &area);
    WorkAreaOrders(const WorkAreaOrders &) = delete;
    WorkAreaOrders &operator=(const WorkAreaOrders &) = delete;
    // Detaches from the area and writes the index files; call flush() to see a failure. When
    // that succeeds and this session changed the table, the table, its memos and the index
    // files are synced and the session taken out of their count (the last one out clears the
    // mark). When the area closes first, all this happens in its close(), which reports a
    // failure, and this object only lets go.
    ~WorkAreaOrders() override;

    // Opens a further index file; a name without folder lies beside the table, ".CDX" (in the
    // case of the table's extension) is added when the name has no extension.
    void openIndex(const std::filesystem::path &file);
    // Creates a tag in `file` (by default the production index, created when missing) and
    // builds it from the table; a tag of the same name there is replaced. The expressions
    // are given in UTF-8. On a table opened read-only an OperationalError (ReadOnly); its
    // index files are never written.
    void createTag(const TagDefinition &definition, const std::filesystem::path &file = {});
    std::vector<std::string> tagNames() const; // every open tag, file by file, in creation order
    // The key expression of an open tag (any case), as stored; empty when there is none.
    std::string tagKeyExpression(std::string_view tagName) const;
    // Rebuilds every tag from the table. A tag that cannot be read, and a production index
    // whose tag directory is damaged, are not rebuilt: a CorruptFile after the others are.
    void reindex();
    // Writes every index file with changes. Changes are kept in memory until then (or until
    // this object ends); the table server calls it when it commits.
    void flush();
    // While on, changes made when the area holds the file lock are not written to the index
    // files until flush(): no other program can change the table meanwhile. The file lock
    // must not end before that flush().
    void setDeferredWrites(bool on) { m_deferWrites = on; }
    // Takes the write lock of every open index file (waited for; all or none) and keeps it
    // until releaseWriteLocks(): the changes and moves between them are made and read with no
    // other program's keys coming in between, and none of them waits for an index lock.
    // Nothing on a table nobody else can change.
    void holdWriteLocks();
    void releaseWriteLocks();

    // The controlling order, by tag name (any case) or by number (1-based, as tagNames());
    // "" or 0 give the order of record numbers. An unknown name or number answers false and
    // changes nothing. Changing the order drops its scopes.
    bool setOrder(std::string_view tagName);
    bool setOrder(std::size_t number);
    std::string order() const;

    // Scopes of the controlling order (UTF-8 keys); each answers the previous value. An
    // OperationalError (InvalidArgument) without a controlling order.
    std::optional<std::string> setTopScope(std::optional<std::string> key);
    std::optional<std::string> setBottomScope(std::optional<std::string> key);

    // Moves of the work area that also move related children.
    void goTop();
    void goBottom();
    void skip(long count = 1);
    void goTo(std::uint32_t recno);
    // Seeks a UTF-8 key in the controlling order, passing over hidden deleted records, and
    // stands on the record found; without a match at eof, or with softSeek on the next
    // record in the order. OperationalError (InvalidArgument) without a controlling order.
    bool seek(std::string_view key, SeekMatch match = SeekMatch::Prefix, bool softSeek = false);
    bool found() const noexcept { return m_found; }

    // After every move of this area, `child` seeks the value of `parentExpression` (an
    // expression over this table's fields) in its controlling order. The child must have
    // one and must outlive the relation (or clearRelations()); relations may not form a
    // circle.
    void setRelation(WorkAreaOrders &child, std::string_view parentExpression);
    void clearRelations();
    // For moves made on the work area directly.
    void followRelations();

    // IndexMaintainer
    void recordAppended(std::uint32_t recno, std::string_view record) override;
    void recordChanged(std::uint32_t recno, std::string_view before, std::string_view after) override;
    void changeTakenBack(std::uint32_t recno) override;
    void recordsRenumbered() override;
    bool isKeyField(const Field &field) const override;
    void checkChange(std::optional<std::string_view> before, std::string_view after) const override;
    void tableChanges() override;
    void sharedChangeBegins(std::optional<std::string_view> before, std::string_view after) override;
    void sharedChangeEnds(const std::function<void()> &takeBack) override;
    void areaCloses() override;

private:
    class TableRecords;
    class TagOrder;
    struct Relation;

    std::filesystem::path indexPath(const std::filesystem::path &file) const;
    CdxFile open(const std::filesystem::path &path) const;
    bool reaches(const WorkAreaOrders &other) const;
    std::string toTable(std::string_view utf8) const;
    CdxTag *findTag(std::string_view name);
    void control(CdxTag *tag);
    TagOrder &controlling(const char *operation);
    // Reads index files another program changed again; the answer holds their read locks
    // for the move that follows (nothing on a table nobody else can change meanwhile).
    std::shared_ptr<void> refreshShared();
    // A move of the area (under those locks), then of the related children.
    void move(const std::function<void()> &step);
    void releaseChanging();
    bool seekBytes(std::string key, SeekMatch match, bool softSeek);
    void createTagIn(const std::filesystem::path &path, const TagDefinition &definition);
    void verifyAfterUncleanEnd(CdxFile &file);
    void closeCleanly();
    void writeFiles();
    void writeFile(CdxFile &file);

    WorkArea &m_area;
    std::unique_ptr<TableRecords> m_records;
    std::vector<std::unique_ptr<CdxFile>> m_files;
    std::unique_ptr<TagOrder> m_order;
    std::vector<Relation> m_relations;
    bool m_found = false;
    bool m_deferWrites = false;
    bool m_areaClosed = false; // the area closed first and let this object go
    // The file lock (counted by the area) under which the indexes were last looked at: a lock
    // taken again after another program changed the table needs a new look.
    std::uint64_t m_refreshedUnderFileLock = 0;
    std::vector<CdxFile *> m_changing;     // index files write-locked for the change in flight
    std::vector<CdxFile *> m_held;         // index files write-locked by holdWriteLocks()
    std::vector<std::size_t> m_holdStarts; // where each hold's files begin in m_held
};

} // namespace xbase
