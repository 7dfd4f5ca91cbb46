/*
 * Finds records whose memo fields name a block the memo file does not hold, sets those pointers to
 * 0 (no memo) and writes the records back. checkMemoPointers has its work area do this and logs
 * the affected record numbers.
 */
#include "xbase/memocheck.h"

#include "xbase/dbffile.h"
#include "xbase/errors.h"
#include "xbase/fieldcodec.h"
#include "xbase/log.h"
#include "xbase/workarea.h"

#include <algorithm>
#include <string>

namespace xbase {

std::vector<std::uint32_t> clearMemoPointersPastTheEnd(DbfFile &table)
{
    std::vector<std::uint32_t> cleared;
    MemoFile *memo = table.memo();
    if (!memo)
        return cleared;
    std::vector<const Field *> memoFields;
    // All four types store a memo block number in the record.
    for (const Field &f : table.fields())
        if (f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W')
            memoFields.push_back(&f);
    table.reloadRecordCount();
    std::string record(table.recordLength(), '\0');
    for (std::uint32_t recno = 1; recno <= table.recordCount(); ++recno) {
        table.readRecord(recno, record.data());
        bool changed = false;
        for (const Field *f : memoFields) {
            const codec::Place place{table.path(), table.recordOffset(recno) + f->offset};
            std::uint32_t block = 0;
            try {
                block = codec::memoBlock(*f, std::string_view(record).substr(f->offset, f->length), place);
            } catch (const CorruptFile &) { // no block number at all: reading it reports the damage
                continue;
            }
            // Block 0 already means no memo, so it is never cleared.
            if (block != 0 && !memo->holds(block)) {
                codec::setMemoBlock(*f, record.data() + f->offset, 0);
                changed = true;
            }
        }
        if (changed) {
            table.writeRecord(recno, record);
            cleared.push_back(recno);
        }
    }
    memo->claimUpToTheEnd();
    return cleared;
}

void checkMemoPointers(WorkArea &area)
{
    // A read-only handle cannot write the records back.
    if (area.isReadOnly())
        return;
    const std::vector<std::uint32_t> cleared = area.clearMemoPointersPastTheEnd();
    if (cleared.empty())
        return;
    // Chooses singular or plural wording; for example, cleared records 3 and 7 give "Datensätze 3,
    // 7".
    const bool one = cleared.size() == 1;
    std::string records;
    for (std::size_t i = 0; i < cleared.size(); ++i)
        records += (i ? ", " : "") + std::to_string(cleared[i]);
    logLine("Tabelle " + area.path().string() + " war seit einer Änderung nicht ordnungsgemäß geschlossen; "
            + (one ? "Datensatz " + records + " verwies auf ein Memo hinter dem Ende der Memodatei; der Verweis wurde gelöscht"
                   : "Datensätze " + records + " verwiesen auf Memos hinter dem Ende der Memodatei; die Verweise wurden gelöscht"));
}

} // namespace xbase
