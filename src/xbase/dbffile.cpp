// DBF table storage.
//
// Design notes
// 1. Nothing is trusted before it is checked: the header length, the field descriptors,
//    the record length (at least the sum of the field lengths) and the record count (the
//    records must lie inside the file) are validated on open; every later read stays
//    inside what was validated.
// 2. The header's record count only ever counts records that are fully written: an
//    append writes the record and the end-of-file marker first, then the new count.
// 3. The date of the last change is written with the first change of a session. The
//    record count is written only by appends, pack and zap, and an open shared table reads
//    it again before it appends and whenever a move reaches the end, so a count that
//    another program raised is never written back lower.
// 4. Records are read ahead only while they are read in sequence; the window is updated
//    by every write through this object and dropped by truncate(), reloadRecordCount()
//    and dropReadAhead(). On a shared table only reads in sequence are served from it, so
//    going to a record or to either end reads the file as it is (the locking layer will
//    drop the window whenever it takes a lock).
// 5. While no other program can change the records (exclusive open, or this handle holds
//    the file lock), records are kept in pages of about 64 KB, so any order of reads costs
//    one read per page. Writes through this object update the pages; releasing the file
//    lock forgets them.
// 6. The open lock (format.h) is taken before the header is read, so a table is never read
//    while another program holds it exclusively, and kept as it is until close(): a shared
//    open never takes it exclusively, not even for a moment, since other programs' shared
//    opens try once and fail when refused.
#include "xbase/dbffile.h"

#include "xbase/errors.h"
#include "xbase/format.h"
#include "xbase/log.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>

namespace xbase {
namespace {

constexpr int kHeaderReadAttempts = 100;

using namespace format;

constexpr std::size_t kReadAheadBytes = 64 * 1024;
constexpr std::size_t kPageBytes = 64 * 1024;
constexpr std::size_t kMaxCachedBytes = 64 * 1024 * 1024;

bool isMemoType(char type) { return type == 'M' || type == 'G' || type == 'P' || type == 'W'; }

Date today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

std::filesystem::path memoPathFor(const std::filesystem::path &table, MemoKind kind)
{
    return companionPath(table, kind == MemoKind::Fpt ? ".FPT" : ".DBT");
}

MemoKind memoKindOf(Driver driver) { return driver == Driver::Dbfcdx ? MemoKind::Fpt : MemoKind::Dbt; }

std::string driverName(Driver driver) { return driver == Driver::Dbfcdx ? "DBFCDX" : "DBFNTX"; }

void checkFixedLength(const std::string &file, std::uint64_t offset, const Field &field)
{
    int expected = 0;
    switch (field.type) {
    case 'D': case 'B': case 'T': case 'Y': expected = 8; break;
    case 'L': expected = 1; break;
    case 'I': expected = 4; break;
    case 'M': case 'G': case 'P': case 'W':
        if (field.length == kMemoPointerTextLength || field.length == kMemoPointerBinaryLength)
            return;
        expected = kMemoPointerTextLength;
        break;
    default:
        return;
    }
    if (field.length != expected)
        throw CorruptFile(file, offset + kOffFieldLength,
                          "field " + field.name + " of type " + field.type + " has length " +
                              std::to_string(field.length));
}

bool isVisualFoxPro(std::uint8_t version)
{
    return version == kVisualFoxPro || version == kVisualFoxProAutoinc || version == kVisualFoxProVarchar;
}

// The memo file a table's version byte names: a dBASE III table keeps its memos in a DBT file,
// a FoxPro table in an FPT file; a version that names neither leaves it to the driver.
MemoKind memoKindOfTable(std::uint8_t version, Driver driver)
{
    if (version == kDbase3Memo)
        return MemoKind::Dbt;
    if (version == kFoxPro2Memo || isVisualFoxPro(version))
        return MemoKind::Fpt;
    return memoKindOf(driver);
}

// Hands out the bits of a Visual FoxPro table's null flags (format.h) to its fields in field
// order; `flags` holds each field's descriptor flags. A table without the null flags field
// has no such bits, whatever its descriptors say.
void assignNullFlagBits(const std::string &file, std::vector<Field> &fields, const std::vector<std::uint8_t> &flags)
{
    const auto nullFlags = std::find_if(fields.begin(), fields.end(), [](const Field &f) {
        return f.type == kNullFlagsType && upper(f.name) == kNullFlagsName;
    });
    if (nullFlags == fields.end())
        return;
    const std::size_t room = std::size_t(nullFlags->length) * 8;
    std::size_t next = 0;
    const auto take = [&](const Field &field) {
        if (next == room)
            throw CorruptFile(file,
                              kHeaderSize + std::size_t(nullFlags - fields.begin()) * kDescriptorSize + kOffFieldLength,
                              "the null flags " + nullFlags->name + " (" + std::to_string(nullFlags->length) +
                                  " bytes) have no room for the bit of field " + field.name);
        const FlagBit bit{nullFlags->offset + std::uint32_t(next / 8), std::uint8_t(1u << (next % 8))};
        ++next;
        return bit;
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Field &field = fields[i];
        if (field.type == kNullFlagsType)
            continue;
        if (field.type == 'V' || field.type == 'Q')
            field.varLengthBit = take(field);
        if (flags[i] & kFieldNullable)
            field.nullBit = take(field);
    }
}

void validateForCreate(std::vector<Field> &fields, Driver driver)
{
    const auto invalid = [](const std::string &what) {
        return OperationalError(OperationalError::Kind::InvalidArgument, what);
    };
    if (fields.empty() || fields.size() > kMaxFields)
        throw invalid("a table needs 1 to 255 fields");
    std::set<std::string> names;
    std::uint32_t offset = 1;
    for (Field &f : fields) {
        f.name = upper(f.name);
        const bool nameOk = !f.name.empty() && f.name.size() <= kMaxFieldNameLength && f.name[0] >= 'A' &&
                            f.name[0] <= 'Z' &&
                            std::all_of(f.name.begin(), f.name.end(), [](char c) {
                                return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                            });
        if (!nameOk)
            throw invalid("\"" + f.name + "\" is not a field name (a letter, then letters, digits, _; 10 at most)");
        if (!names.insert(f.name).second)
            throw invalid("the field name " + f.name + " occurs twice");
        f.type = char(std::toupper(static_cast<unsigned char>(f.type)));
        switch (f.type) {
        case 'C':
            if (f.length < 1 || f.length > 254)
                throw invalid("character field " + f.name + " needs a length of 1 to 254");
            f.decimals = 0;
            break;
        case 'N': case 'F':
            if (f.length < 1 || f.length > kMaxNumericLength)
                throw invalid("numeric field " + f.name + " needs a length of 1 to 20");
            if (f.decimals > 0 && (f.decimals > 15 || f.decimals + 2 > f.length))
                throw invalid("numeric field " + f.name + " has room for neither its decimals nor a point");
            break;
        case 'D': f.length = 8; f.decimals = 0; break;
        case 'L': f.length = 1; f.decimals = 0; break;
        case 'M':
            if (driver == Driver::Dbfntx)
                throw OperationalError(OperationalError::Kind::Unsupported,
                                       "tables with dBASE III memo files are read only; create memo tables with DBFCDX");
            f.length = kMemoPointerTextLength;
            f.decimals = 0;
            break;
        default:
            throw invalid(std::string("field ") + f.name + " has the type " + f.type +
                          ", but tables are created with the types C N F D L M only");
        }
        f.offset = offset;
        offset += f.length;
    }
    if (offset > 0xFFFF)
        throw invalid("the record is longer than 65535 bytes");
}

} // namespace

Driver driverFromName(std::string_view name)
{
    const std::string u = upper(name);
    if (u == "DBFCDX")
        return Driver::Dbfcdx;
    if (u == "DBFNTX")
        return Driver::Dbfntx;
    throw OperationalError(OperationalError::Kind::InvalidArgument, "unknown table driver \"" + std::string(name) + "\"");
}

bool isBinaryField(const Field &field)
{
    switch (field.type) {
    case 'I': case 'B': case 'Y': case 'T': case kNullFlagsType: return true;
    default: return isMemoType(field.type) && field.length == kMemoPointerBinaryLength;
    }
}

DbfFile::DbfFile(const std::filesystem::path &path, Access access, Sharing sharing, Driver driver, Handle handle)
    : m_file(File::open(path, access, sharing))
{
    if (handle == Handle::Owner)
        claimOpen();
    readHeader(driver);
    // The record count is read and written at every append; other programs see the stores
    // into the mapping as they see writes.
    m_file.mapFirstPage(m_header.headerLength);
    if (sharing == Sharing::Exclusive)
        m_file.mapAppends();
    if (handle == Handle::Owner && access == Access::ReadWrite)
        openUndo();
}

void DbfFile::openUndo()
{
    try {
        m_undo.emplace(m_file.path(), m_header.recordLength);
    } catch (const OperationalError &e) { // only a write that needs it fails for it
        m_undoFailure = e;
        return;
    }
    if (m_file.sharing() == Sharing::Exclusive)
        putBackCutRecord();
    else
        judgeDeadWritersMark();
}

// Seen without the header lock, a mark may be a live writer's; under it, only a dead one's is
// left (lockHeader judges it). Taken only when a mark is there, which costs no system call.
void DbfFile::judgeDeadWritersMark()
{
    if (!m_undo || !m_undo->pending()) [[likely]]
        return;
    lockHeader();
    unlockHeader();
}

// Every record of a shared table is written under the header lock and its mark cleared
// before the lock ends: a mark found here was left by a writer that died in its write. Other
// engines know nothing of the image and may have changed, deleted, packed or zapped the table
// since, and the planner may have put older files back: the old image goes back only over a
// record that is still what the cut write left, else the record stays as it is. Either way
// the log says so and the mark is dropped. A record that holds the new image whole is left
// as it is: the write completed (the dead writer got to its end, or another program wrote
// the same since), and the old image over it would take a finished change back. One that
// holds the old image whole needs nothing either; only a mix of both is put back.
void DbfFile::putBackCutRecord()
{
    if (!m_undo || !m_undo->pending()) [[likely]]
        return;
    const std::uint32_t recno = m_undo->markedRecord();
    const std::string cut = "Tabelle " + path().string() + ": das Schreiben von Datensatz " + std::to_string(recno)
                            + " wurde unterbrochen; ";
    const bool olderVersion = m_undo->markedByOlderVersion();
    const std::optional<RecordUndo::Image> image = olderVersion ? std::nullopt : m_undo->kept();
    std::string onDisk;
    if (olderVersion) {
        logLine(cut + "sein vorheriger Inhalt wurde von einer älteren Programmversion gesichert, die nicht festhielt, "
                      "was das Schreiben hinterlassen konnte; er wurde nicht verwendet, der Datensatz bleibt, wie er ist");
    } else if (!image) {
        logLine(cut + "sein vorheriger Inhalt war nicht vollständig gesichert, der Datensatz bleibt, wie er ist");
    } else if (const std::string why = whyNotLeftBy(*image, onDisk); !why.empty()) {
        logLine(cut + why + "; sein gesicherter vorheriger Inhalt wurde nicht verwendet, die Tabelle bleibt, wie sie ist");
    } else if (onDisk == image->after) {
        logLine(cut + "er war schon vollständig geschrieben und bleibt, wie er ist");
    } else if (onDisk == image->before) {
        logLine(cut + "er war noch unverändert und bleibt, wie er ist");
    } else {
        store(recno, image->before);
        logLine(cut + "er wurde wiederhergestellt, wie er vorher war");
    }
    m_undo->release();
}

// Why the table no longer holds the record the write of `image` left (empty: it does, and
// `onDisk` is the record as the table holds it).
std::string DbfFile::whyNotLeftBy(const RecordUndo::Image &image, std::string &onDisk) const
{
    unsigned char fixed[kHeaderSize];
    if (m_file.readAt(0, fixed, sizeof fixed) != sizeof fixed)
        return "die Tabelle hat keinen Kopf mehr";
    const std::uint32_t recno = image.place.recno;
    if (readLe16(fixed + kOffHeaderLength) != image.place.headerLength
        || readLe16(fixed + kOffRecordLength) != image.before.size()
        || m_header.headerLength != image.place.headerLength || m_header.recordLength != image.before.size())
        return "die Tabelle wurde seitdem mit einem anderen Aufbau neu angelegt";
    const std::uint32_t count = std::min(readLe32(fixed + kOffRecordCount), recordsHeld(m_file.size()));
    if (recno == 0 || recno > count)
        return "die Tabelle enthält ihn nicht mehr (" + std::to_string(count) + " Datensätze)";
    if (count < image.place.recordCount)
        return "die Tabelle hat seitdem weniger Datensätze (" + std::to_string(count) + " statt "
               + std::to_string(image.place.recordCount) + "), sie wurde gepackt, geleert oder ersetzt";
    onDisk.assign(image.before.size(), '\0');
    if (m_file.readAt(recordOffset(recno), onDisk.data(), onDisk.size()) != onDisk.size())
        return "die Tabelle enthält ihn nicht mehr";
    if (!image.leftByTheWrite(onDisk))
        return "er wurde seitdem anders geschrieben (von einem anderen Programm geändert oder gelöscht, oder die "
               "Tabelle wurde ersetzt)";
    return {};
}

// The record count the file's header holds now (other programs may have appended).
std::uint32_t DbfFile::countOnDisk() const
{
    unsigned char count[4];
    if (m_file.readAt(kOffRecordCount, count, sizeof count) != sizeof count)
        throw CorruptFile(path().string(), kOffRecordCount, "the header is gone");
    return readLe32(count);
}

void DbfFile::claimOpen()
{
    if (m_file.sharing() == Sharing::Shared || m_file.access() == Access::ReadOnly) {
        if (!m_file.tryOpenLock(LockType::Read))
            throw OperationalError(OperationalError::Kind::Locked, path().string() + " is open exclusively elsewhere");
        return;
    }
    if (!m_file.tryOpenLock(LockType::Write))
        throw OperationalError(OperationalError::Kind::Locked,
                               path().string() + " is open elsewhere; it cannot be opened exclusively");
}

void DbfFile::setStructuralIndex(bool present)
{
    const std::uint8_t flags = present ? std::uint8_t(m_header.tableFlags | kFlagStructuralIndex)
                                       : std::uint8_t(m_header.tableFlags & ~kFlagStructuralIndex);
    if (flags == m_header.tableFlags || m_file.access() == Access::ReadOnly)
        return;
    m_file.writeAt(kOffTableFlags, &flags, 1);
    m_header.tableFlags = flags;
}

bool DbfFile::lockRecord(std::uint32_t recno)
{
    if (m_file.sharing() == Sharing::Exclusive)
        return true;
    if (!m_file.tryLock(recordLockOffset(recno), 1, LockType::Write))
        return false;
    try {
        judgeDeadWritersMark(); // what is read under the lock for a change is never a cut record
    } catch (...) {
        m_file.unlock(recordLockOffset(recno), 1);
        throw;
    }
    dropReadAhead();
    return true;
}

bool DbfFile::recordLockedElsewhere(std::uint32_t recno) const
{
    return m_file.sharing() == Sharing::Shared && m_file.lockedElsewhere(recordLockOffset(recno), 1);
}

bool DbfFile::recordLockedElsewhere() const
{
    return m_file.sharing() == Sharing::Shared && m_file.lockedElsewhere(kLockFileStart, kLockFileLength);
}

void DbfFile::unlockRecord(std::uint32_t recno)
{
    if (m_file.sharing() == Sharing::Shared)
        m_file.unlock(recordLockOffset(recno), 1);
}

bool DbfFile::lockFile()
{
    if (m_file.sharing() == Sharing::Exclusive)
        return true;
    if (!m_file.tryLock(kLockFileStart, kLockFileLength, LockType::Write))
        return false;
    try {
        judgeDeadWritersMark();
    } catch (...) {
        m_file.unlock(kLockFileStart, kLockFileLength);
        throw;
    }
    dropReadAhead();
    m_fileLocked = true;
    return true;
}

void DbfFile::unlockFile()
{
    if (m_file.sharing() == Sharing::Exclusive)
        return;
    m_file.unlock(kLockFileStart, kLockFileLength);
    m_fileLocked = false;
    dropCache();
}

void DbfFile::lockHeader()
{
    if (m_file.sharing() == Sharing::Exclusive)
        return;
    m_turns.take(m_file);
    if (!m_fileLocked)
        dropReadAhead();
    try {
        putBackCutRecord();
    } catch (...) {
        unlockHeader();
        throw;
    }
}

void DbfFile::unlockHeader()
{
    if (m_file.sharing() == Sharing::Exclusive)
        return;
    m_turns.beforeReleasing();
    m_file.unlock(kLockAppend, 1);
}

void DbfFile::readHeader(Driver driver)
{
    const std::string name = m_file.path().string();
    // An append writes the record before the count, so the count read first never needs more
    // than the size read after it; a shared table is read again a few times for a writer
    // that is not there yet (a count written, the file size not yet seen).
    unsigned char fixed[kHeaderSize];
    std::uint64_t size = 0;
    for (int attempt = 0;; ++attempt) {
        if (m_file.readAt(0, fixed, kHeaderSize) != kHeaderSize)
            throw CorruptFile(name, 0, "file is shorter than a DBF header");
        size = m_file.size();
        const std::uint64_t needed = readLe16(fixed + kOffHeaderLength)
            + std::uint64_t(readLe32(fixed + kOffRecordCount)) * readLe16(fixed + kOffRecordLength);
        if (needed <= size || m_file.sharing() == Sharing::Exclusive || attempt == kHeaderReadAttempts)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_sizeSeen = size;
    m_header.version = fixed[kOffVersion];
    switch (m_header.version) {
    case kDbase3: case kDbase3Memo: case kFoxPro2Memo: case kVisualFoxPro: case kVisualFoxProAutoinc:
    case kVisualFoxProVarchar:
        break;
    default:
        throw CorruptFile(name, kOffVersion, "not a dBASE III or FoxPro table (version byte " +
                                                 std::to_string(m_header.version) + ")");
    }
    const int year = fixed[kOffLastChange];
    m_header.lastChange = Date{year < 80 ? 2000 + year : 1900 + year, fixed[kOffLastChange + 1],
                               fixed[kOffLastChange + 2]};
    m_header.recordCount = readLe32(fixed + kOffRecordCount);
    m_header.headerLength = readLe16(fixed + kOffHeaderLength);
    m_header.recordLength = readLe16(fixed + kOffRecordLength);
    m_header.tableFlags = fixed[kOffTableFlags];
    m_header.languageDriver = fixed[kOffLanguageDriver];

    if (m_header.headerLength < kHeaderSize + kDescriptorSize + 1 || m_header.headerLength > size)
        throw CorruptFile(name, kOffHeaderLength,
                          "header length " + std::to_string(m_header.headerLength) + " does not fit the file");
    std::string header(m_header.headerLength, '\0');
    m_file.readAt(0, header.data(), header.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(header.data());

    std::size_t pos = kHeaderSize;
    std::uint32_t offset = 1;
    std::vector<std::uint8_t> fieldFlags;
    while (pos < header.size() && bytes[pos] != kHeaderTerminator) {
        if (pos + kDescriptorSize > header.size())
            throw CorruptFile(name, pos, "field descriptor runs past the header");
        if (m_fields.size() == kMaxFields)
            throw CorruptFile(name, pos, "more than 255 field descriptors");
        Field field;
        const char *rawName = header.data() + pos;
        field.name.assign(rawName, strnlen(rawName, kFieldNameSize));
        while (!field.name.empty() && field.name.back() == ' ')
            field.name.pop_back();
        field.type = char(bytes[pos + kOffFieldType]);
        field.length = bytes[pos + kOffFieldLength];
        field.decimals = bytes[pos + kOffFieldDecimals];
        if (field.name.empty())
            throw CorruptFile(name, pos, "field descriptor without a name");
        if (field.length == 0)
            throw CorruptFile(name, pos + kOffFieldLength, "field " + field.name + " has length 0");
        checkFixedLength(name, pos, field);
        field.offset = offset;
        offset += field.length;
        m_fields.push_back(std::move(field));
        fieldFlags.push_back(bytes[pos + kOffFieldFlags]);
        pos += kDescriptorSize;
    }
    if (pos >= header.size())
        throw CorruptFile(name, pos, "field descriptors are not ended by 0x0D inside the header");
    if (m_fields.empty())
        throw CorruptFile(name, kHeaderSize, "table without fields");
    if (offset > m_header.recordLength)
        throw CorruptFile(name, kOffRecordLength,
                          "record length " + std::to_string(m_header.recordLength) +
                              " is shorter than its fields (" + std::to_string(offset) + ")");
    if (isVisualFoxPro(m_header.version))
        assignNullFlagBits(name, m_fields, fieldFlags);
    // A count of records the file does not hold (a program ended between raising the count
    // and writing its record, a file cut short): the file's length is the truth, as other
    // xBase programs take it, and the next append writes the count right.
    m_header.recordCount = std::min(m_header.recordCount, recordsHeld(size));

    m_codePage = &CodePage::forLanguageDriver(m_header.languageDriver);

    if (std::any_of(m_fields.begin(), m_fields.end(), [](const Field &f) { return isMemoType(f.type); })) {
        const MemoKind kind = memoKindOfTable(m_header.version, driver);
        const std::filesystem::path memoPath = memoPathFor(m_file.path(), kind);
        if (!std::filesystem::exists(memoPath))
            throw OperationalError(OperationalError::Kind::NotFound,
                                   "the memo file " + memoPath.string() + " of " + name + " is missing");
        if (kind != memoKindOf(driver)) {
            const Driver other = driver == Driver::Dbfcdx ? Driver::Dbfntx : Driver::Dbfcdx;
            throw OperationalError(OperationalError::Kind::Unsupported,
                                   "the memo file " + memoPath.string() + " of " + name + " is a "
                                       + (kind == MemoKind::Dbt ? "dBASE III" : "FoxPro") + " memo file, which the "
                                       + driverName(driver) + " driver does not read; open the table with "
                                       + driverName(other));
        }
        m_memo = MemoFile::open(kind, memoPath, m_file.access(), m_file.sharing());
    }
}

void DbfFile::create(const std::filesystem::path &path, std::vector<Field> fields, Driver driver,
                     const std::function<void()> &beforeReplacing)
{
    validateForCreate(fields, driver);
    const bool hasMemo = std::any_of(fields.begin(), fields.end(), [](const Field &f) { return f.type == 'M'; });
    const std::size_t headerLength = kHeaderSize + fields.size() * kDescriptorSize + 1;
    const std::uint32_t recordLength = fields.back().offset + fields.back().length;

    std::string bytes(headerLength + 1, '\0');
    auto *h = reinterpret_cast<unsigned char *>(bytes.data());
    const Date date = today();
    h[kOffVersion] = hasMemo ? kFoxPro2Memo : kDbase3;
    h[kOffLastChange] = std::uint8_t(date.year - 1900);
    h[kOffLastChange + 1] = std::uint8_t(date.month);
    h[kOffLastChange + 2] = std::uint8_t(date.day);
    writeLe16(h + kOffHeaderLength, std::uint16_t(headerLength));
    writeLe16(h + kOffRecordLength, std::uint16_t(recordLength));
    h[kOffLanguageDriver] = kLanguageDriverWindows1252;
    std::size_t pos = kHeaderSize;
    for (const Field &f : fields) {
        std::memcpy(bytes.data() + pos, f.name.data(), f.name.size());
        h[pos + kOffFieldType] = std::uint8_t(f.type);
        writeLe32(h + pos + kOffFieldOffset, f.offset);
        h[pos + kOffFieldLength] = f.length;
        h[pos + kOffFieldDecimals] = f.decimals;
        pos += kDescriptorSize;
    }
    h[pos] = kHeaderTerminator;
    h[pos + 1] = kEndOfFile;

    // The old table stays held until the new one has its name, so nobody opens it meanwhile
    // (and an open that got it before finds it replaced: File::tryOpenLock).
    File old;
    if (std::filesystem::exists(path)) {
        old = File::openToReplace(path);
        if (!old.tryOpenLock(LockType::Write))
            throw OperationalError(OperationalError::Kind::Locked, path.string() + " is in use");
    }
    const std::filesystem::path memoPath = memoPathFor(path, MemoKind::Fpt);
    // The old memo file too, which the new one replaces: no program can have it open while
    // the old table is held, and it is emptied with that table.
    File oldMemo;
    std::error_code memoError;
    if (old.isOpen() && hasMemo && std::filesystem::is_regular_file(memoPath, memoError)) {
        try {
            oldMemo = File::openToReplace(memoPath);
        } catch (const OperationalError &) {
            // gone meanwhile, or unreadable: nothing of it to empty
        }
    }
    removeLeftoversBeside(path);
    removeLeftoversBeside(memoPath);
    File table = File::createBeside(path);
    File memo;
    try {
        table.writeAt(0, bytes.data(), bytes.size());
        if (hasMemo) {
            memo = File::createBeside(memoPath);
            MemoFile::createFpt(memo);
        }
        if (beforeReplacing)
            beforeReplacing();
        // The new table has no records, so it reads nothing of an old memo file, while the
        // old table's records would read the new, empty one: where an old memo file stands,
        // the table takes its name first. A table with memo fields and no memo file cannot
        // be opened: where none stands, the memo file goes first.
        std::error_code ec;
        if (hasMemo && !std::filesystem::is_regular_file(memoPath, ec))
            memo.replace(memoPath);
        table.replace(path);
        if (hasMemo && memo.path() != memoPath)
            memo.replace(memoPath);
    } catch (...) {
        std::error_code ignored;
        for (const File *made : {&table, &memo})
            if (made->isOpen() && made->path() != path && made->path() != memoPath)
                std::filesystem::remove(made->path(), ignored);
        throw;
    }
    // A program of the family that opened the old table by its name before the rename takes
    // its open lock only once this one lets go: it must find no table there to write into.
    old.emptyIfReplaced();
    oldMemo.emptyIfReplaced();
    // A record image a dead writer left belongs to the table just replaced.
    std::error_code error;
    std::filesystem::remove(RecordUndo::pathOf(path), error);
    if (error)
        throw OperationalError(OperationalError::Kind::Io,
                               "cannot remove " + RecordUndo::pathOf(path).string() + ": " + error.message());
}

std::uint32_t DbfFile::removeDeleted()
{
    removeLeftoversBeside(path());
    File packed = File::createBeside(path());
    std::uint32_t kept = 0;
    try {
        std::string header(m_header.headerLength, '\0');
        if (m_file.readAt(0, header.data(), header.size()) != header.size())
            throw CorruptFile(path().string(), 0, "file is shorter than its header");
        // Records go over in runs of about a page cache page's worth, not one write each.
        std::string run;
        std::uint64_t at = m_header.headerLength;
        for (std::uint32_t recno = 1; recno <= m_header.recordCount; ++recno) {
            const std::string_view record = recordBytes(recno);
            if (record[0] == '*')
                continue;
            run.append(record);
            ++kept;
            if (run.size() >= kPageBytes) {
                packed.writeAt(at, run.data(), run.size());
                at += run.size();
                run.clear();
            }
        }
        run.push_back(char(kEndOfFile));
        packed.writeAt(at, run.data(), run.size());
        const Date date = today();
        auto *h = reinterpret_cast<unsigned char *>(header.data());
        h[kOffLastChange] = std::uint8_t(date.year - 1900);
        h[kOffLastChange + 1] = std::uint8_t(date.month);
        h[kOffLastChange + 2] = std::uint8_t(date.day);
        writeLe32(h + kOffRecordCount, kept);
        packed.writeAt(0, header.data(), header.size());
        // On disk before it takes the name: a power loss must not leave the name to a file
        // whose records never got there, in place of the whole table.
        packed.syncData();
        packed.replace(m_file.path());
    } catch (...) {
        if (packed.path() != m_file.path()) {
            std::error_code ignored;
            std::filesystem::remove(packed.path(), ignored);
        }
        throw;
    }
    // Held exclusively up to here: a program of the family that opened the old file by its
    // name before the rename, and takes its open lock once this handle lets go, finds no
    // table there to write into.
    m_file.emptyIfReplaced();
    m_file = std::move(packed);
    m_header.recordCount = kept;
    m_header.lastChange = today();
    m_headerTouched = true;
    m_sizeSeen = recordOffset(kept + 1) + 1;
    dropReadAhead();
    dropCache();
    m_file.mapFirstPage(m_header.headerLength);
    m_file.mapAppends();
    return kept;
}

std::uint64_t DbfFile::recordOffset(std::uint32_t recno) const
{
    return m_header.headerLength + std::uint64_t(recno - 1) * m_header.recordLength;
}

std::uint32_t DbfFile::recordsHeld(std::uint64_t size) const
{
    if (size <= m_header.headerLength)
        return 0;
    return std::uint32_t(std::min<std::uint64_t>((size - m_header.headerLength) / m_header.recordLength, 0xFFFFFFFFu));
}

void DbfFile::readRecord(std::uint32_t recno, char *out) const
{
    const std::string_view record = recordBytes(recno);
    std::memcpy(out, record.data(), record.size());
}

std::string_view DbfFile::recordBytes(std::uint32_t recno) const
{
    return {cacheable() ? readCached(recno) : readAhead(recno), m_header.recordLength};
}

const char *DbfFile::readCached(std::uint32_t recno) const
{
    const std::size_t length = m_header.recordLength;
    const std::uint32_t perPage = std::uint32_t(std::max<std::size_t>(1, kPageBytes / length));
    const std::uint32_t number = (recno - 1) / perPage;
    const std::uint32_t first = number * perPage + 1;
    Page &page = m_pages[number];
    if (recno - first >= page.records) {
        const std::uint32_t count = std::min(perPage, m_header.recordCount - first + 1);
        if (m_cachedBytes + std::size_t(count) * length > kMaxCachedBytes) {
            dropCache();
            return readCached(recno);
        }
        m_cachedBytes -= page.bytes.size();
        page.bytes.resize(std::size_t(count) * length);
        page.records = 0;
        const std::size_t got = m_file.readAt(recordOffset(first), page.bytes.data(), page.bytes.size());
        if (got != page.bytes.size()) {
            page.bytes.clear();
            throw CorruptFile(m_file.path().string(), recordOffset(first) + got,
                              "record " + std::to_string(recno) + " ends past the end of the file");
        }
        page.records = count;
        m_cachedBytes += page.bytes.size();
    }
    return page.bytes.data() + std::size_t(recno - first) * length;
}

const char *DbfFile::readAhead(std::uint32_t recno) const
{
    const std::size_t length = m_header.recordLength;
    const bool forward = m_lastRead != 0 && recno == m_lastRead + 1;
    const bool backward = m_lastRead != 0 && recno + 1 == m_lastRead;
    const bool inWindow = recno >= m_windowFirst && recno < m_windowFirst + m_windowCount;
    if (!inWindow || (m_file.sharing() == Sharing::Shared && !forward && !backward)) {
        std::uint32_t first = recno;
        std::uint32_t count = 1;
        if (forward || backward) {
            count = std::uint32_t(std::max<std::size_t>(1, kReadAheadBytes / length));
            if (forward) {
                count = std::min(count, m_header.recordCount - recno + 1);
            } else {
                count = std::min(count, recno);
                first = recno - count + 1;
            }
        }
        m_window.resize(std::size_t(count) * length);
        const std::size_t got = m_file.readAt(recordOffset(first), m_window.data(), m_window.size());
        if (got != m_window.size()) {
            m_windowCount = 0;
            const std::uint32_t whole = std::uint32_t(got / length);
            if (recno - first >= whole)
                recordMissing(recno, recordOffset(first) + got);
            count = whole; // the records behind it went meanwhile (see recordMissing)
        }
        m_windowFirst = first;
        m_windowCount = count;
    }
    m_lastRead = recno;
    return m_window.data() + std::size_t(recno - m_windowFirst) * length;
}

// A record the count takes in but the file does not hold whole. On a shared table whose file
// now ends before it, that is no damage: the count was read while another program appended
// the record and that append was taken back since (it lowers the count, then cuts the file),
// or that program ended between raising the count and writing its record. A count ahead of
// the file goes by the file, so the record is not there: reloadRecordCount() says so.
void DbfFile::recordMissing(std::uint32_t recno, std::uint64_t offset) const
{
    if (m_file.sharing() == Sharing::Shared && recordOffset(recno) + m_header.recordLength > m_file.size())
        throw OperationalError(OperationalError::Kind::NotFound,
                               "record " + std::to_string(recno) + " is no longer in " + path().string());
    throw CorruptFile(m_file.path().string(), offset,
                      "record " + std::to_string(recno) + " ends past the end of the file");
}

void DbfFile::writeRecord(std::uint32_t recno, std::string_view record)
{
    touchHeader();
    const std::uint64_t offset = recordOffset(recno);
    if (File::withinOnePage(offset, record.size())) {
        store(recno, record);
        return;
    }
    if (!m_undo)
        throw OperationalError(m_undoFailure.kind(),
                               "Tabelle " + path().string() + ": Datensatz " + std::to_string(recno)
                                   + " liegt über zwei Seiten der Datei, und sein vorheriger Inhalt lässt sich nicht "
                                     "daneben sichern: "
                                   + m_undoFailure.what());
    putBackCutRecord(); // a write of this handle that failed in the middle
    std::string before(record.size(), '\0');
    if (m_file.readAt(offset, before.data(), before.size()) != before.size())
        throw CorruptFile(path().string(), offset,
                          "record " + std::to_string(recno) + " ends past the end of the file");
    m_undo->keep({recno, m_header.headerLength, countOnDisk()}, before, record);
    store(recno, record); // when it fails, the mark stays: whoever writes next puts the record back
    m_undo->release();
}

// Writes a record and keeps what this handle holds of it in step.
void DbfFile::store(std::uint32_t recno, std::string_view record)
{
    m_file.writeAt(recordOffset(recno), record.data(), record.size());
    if (recno >= m_windowFirst && recno < m_windowFirst + m_windowCount)
        std::memcpy(m_window.data() + std::size_t(recno - m_windowFirst) * record.size(), record.data(),
                    record.size());
    if (!m_pages.empty()) {
        const std::uint32_t perPage = std::uint32_t(std::max<std::size_t>(1, kPageBytes / record.size()));
        const auto page = m_pages.find((recno - 1) / perPage);
        const std::uint32_t index = (recno - 1) % perPage;
        if (page != m_pages.end() && index < page->second.records)
            std::memcpy(page->second.bytes.data() + std::size_t(index) * record.size(), record.data(),
                        record.size());
    }
}

std::uint32_t DbfFile::appendRecord(std::string_view record)
{
    if (m_header.recordCount == 0xFFFFFFFFu)
        throw OperationalError(OperationalError::Kind::ValueDoesNotFit, path().string() + ": table full");
    const std::uint32_t recno = m_header.recordCount + 1;
    std::string bytes; // the record and the end-of-file mark behind it, in one write
    bytes.reserve(record.size() + 1);
    bytes.append(record);
    bytes.push_back(char(kEndOfFile));
    m_file.writeAt(recordOffset(recno), bytes.data(), bytes.size());
    m_sizeSeen = std::max(m_sizeSeen, recordOffset(recno) + record.size() + 1);
    m_header.recordCount = recno;
    writeRecordCount();
    return recno;
}

void DbfFile::truncate(std::uint32_t count)
{
    dropReadAhead();
    dropCache();
    // The count goes down before the file is cut, so that a program reading the header
    // meanwhile finds no count of records the file no longer holds.
    m_header.recordCount = count;
    writeRecordCount();
    m_file.truncate(recordOffset(count + 1) + 1);
    const char eof = char(kEndOfFile);
    m_file.writeAt(recordOffset(count + 1), &eof, 1);
    m_sizeSeen = recordOffset(count + 1) + 1;
}

void DbfFile::dropReadAhead() const
{
    m_windowCount = 0;
    m_lastRead = 0;
}

void DbfFile::dropCache() const
{
    m_pages.clear();
    m_cachedBytes = 0;
}

void DbfFile::touchHeader()
{
    if (m_headerTouched)
        return;
    m_header.lastChange = today();
    const unsigned char date[3] = {std::uint8_t(m_header.lastChange.year - 1900),
                                   std::uint8_t(m_header.lastChange.month), std::uint8_t(m_header.lastChange.day)};
    m_file.writeAt(kOffLastChange, date, sizeof date);
    m_headerTouched = true;
}

void DbfFile::writeRecordCount()
{
    unsigned char count[4];
    writeLe32(count, m_header.recordCount);
    m_file.writeAt(kOffRecordCount, count, sizeof count);
    touchHeader();
}

void DbfFile::reloadRecordCount()
{
    if (m_file.sharing() == Sharing::Exclusive)
        return;
    std::uint32_t stored = countOnDisk();
    // Records are written before the count that takes them in, and an append taken back
    // lowers the count before it cuts off its own record: a count the size seen last holds
    // needs no new look.
    if (recordOffset(stored + 1) > m_sizeSeen) {
        m_sizeSeen = m_file.size();
        stored = std::min(stored, recordsHeld(m_sizeSeen));
    }
    dropReadAhead();
    m_header.recordCount = stored;
}

const std::string &DbfFile::blankRecord() const
{
    if (m_blankRecord.empty()) {
        m_blankRecord.assign(m_header.recordLength, ' ');
        for (const Field &f : m_fields)
            if (isBinaryField(f))
                std::fill_n(m_blankRecord.begin() + f.offset, f.length, '\0');
    }
    return m_blankRecord;
}

void DbfFile::syncData()
{
    m_file.syncData();
    if (m_memo)
        m_memo->syncData();
}

void DbfFile::close()
{
    // A table held exclusively may have been replaced at its name meanwhile (a rebuilt table
    // renamed over it): a program of the family that opened it by that name before the rename
    // takes its open lock only once this handle lets go, and must find nothing to write into.
    if (m_file.sharing() == Sharing::Exclusive) {
        m_file.emptyIfReplaced();
        if (m_memo)
            m_memo->emptyIfReplaced();
    }
    if (m_memo)
        m_memo->close();
    if (m_undo)
        m_undo->close();
    m_file.close();
}

} // namespace xbase
