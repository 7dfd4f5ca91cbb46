#pragma once

#include <cstdint>
#include <vector>

namespace xbase {

class DbfFile;
class WorkArea;

// After a power loss the memo file can come back older than its table: a record then points
// at a memo past the memo file's end, where the next memo anybody writes goes, so the record
// would show another record's text, and a change of its memo in place would overwrite that.

// Clears every memo pointer of `table` whose memo does not lie wholly inside the memo file and
// raises the memo file's next free block to its end; answers the records cleared. For a table
// nobody else has open (under the append lock when it is shared).
std::vector<std::uint32_t> clearMemoPointersPastTheEnd(DbfFile &table);

// Runs that for the check of a table that was not closed cleanly and logs one line naming the
// table and the records when it cleared any. Nothing on a table opened read-only.
void checkMemoPointers(WorkArea &area);

} // namespace xbase
