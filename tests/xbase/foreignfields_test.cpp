// Field conventions of tables other xBase programs made: Visual FoxPro's null flags and the
// number forms other programs write. Each table is built here from its bytes, changed through
// a work area, and then read by python3-dbf or python3-dbfread, foreign readers whose view of
// what this layer did not change must stay as it was.
#include "interop.h"
#include "tempdir.h"

#include "xbase/errors.h"
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>

namespace {

using namespace xbase;
using xbasetest::TempDir;
using xbasetest::writeBytes;

constexpr std::uint8_t kNullable = 0x02;
constexpr std::uint8_t kSystemBinary = 0x05; // how the null flags field is marked

struct FieldSpec
{
    const char *name;
    char type;
    int length;
    int decimals = 0;
    std::uint8_t flags = 0;
};

std::string littleEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A Visual FoxPro table (version 0x30, Windows-1252, no database backlink); each record is
// given whole, deletion flag first.
std::string vfpTable(const std::vector<FieldSpec> &fields, const std::vector<std::string> &records)
{
    const int recordLength =
        std::accumulate(fields.begin(), fields.end(), 1, [](int sum, const FieldSpec &f) { return sum + f.length; });
    const std::uint32_t headerLength = std::uint32_t(32 + 32 * fields.size() + 1 + 263);
    std::string bytes = "\x30\x7A\x01\x01" + littleEndian(std::uint32_t(records.size()), 4) +
                        littleEndian(headerLength, 2) + littleEndian(std::uint32_t(recordLength), 2) +
                        std::string(16, '\0') + std::string("\x00\x03\x00\x00", 4);
    std::uint32_t offset = 1;
    for (const FieldSpec &f : fields) {
        std::string name(f.name);
        name.resize(11, '\0');
        bytes += name + f.type + littleEndian(offset, 4) + char(f.length) + char(f.decimals) + char(f.flags) +
                 std::string(13, '\0');
        offset += std::uint32_t(f.length);
    }
    bytes += '\x0D' + std::string(263, '\0');
    for (const std::string &record : records) {
        EXPECT_EQ(record.size(), std::size_t(recordLength)) << record;
        bytes += record;
    }
    return bytes + '\x1A';
}

// The foreign reader's view (interop.py: "read" through python3-dbf, "raw" through dbfread).
std::string foreignView(const char *how, const std::filesystem::path &table)
{
    return xbasetest::interop(std::string(how) + " " + table.string());
}

std::string padded(const std::string &text, std::size_t length)
{
    std::string out = text;
    out.resize(length, ' ');
    return out;
}

std::string flags(std::initializer_list<int> bytes)
{
    std::string out;
    for (const int b : bytes)
        out += char(b);
    return out;
}

// Nine nullable fields, so the null flags take two bytes; the sixth is a text field.
const std::vector<FieldSpec> kNullableFields = {
    {"NAME", 'C', 8, 0, kNullable},  {"AREA", 'N', 8, 2, kNullable}, {"SINCE", 'D', 8, 0, kNullable},
    {"OPEN", 'L', 1, 0, kNullable},  {"CODE", 'C', 4, 0, kNullable}, {"PLACE", 'C', 10, 0, kNullable},
    {"COUNT", 'N', 4, 0, kNullable}, {"NOTE", 'C', 6, 0, kNullable}, {"KIND", 'C', 2, 0, kNullable},
    {"_NullFlags", '0', 2, 0, kSystemBinary}};

// Written elsewhere: AREA, SINCE, PLACE and NOTE are NULL (bits 1, 2, 5 and 7).
std::string recordWithNulls()
{
    return " " + padded("Alt", 8) + padded("", 8) + padded("", 8) + "T" + padded("A1", 4) + padded("", 10) + "  17" +
           padded("", 6) + "WR" + flags({0xA6, 0x00});
}

TEST(ForeignFields, NullFlagsFollowWhatIsWritten)
{
    TempDir dir;
    const auto path = dir / "vfpnull.dbf";
    writeBytes(path, vfpTable(kNullableFields, {recordWithNulls()}));
    ASSERT_EQ(foreignView("read", path), "[false, \"Alt\", null, null, true, \"A1\", null, \"17.0000\", null, \"WR\"]\n");
    {
        WorkArea area(path);
        EXPECT_EQ(std::get<std::string>(area.get("PLACE")), std::string(10, ' ')); // NULL reads blank
        area.put("PLACE", std::string("Nord"));
        area.put("AREA", 2.5);
        area.appendBlank();
        area.put("PLACE", std::string("Süd"));
        area.put("COUNT", 3.0);
        area.appendBlank(); // nothing written: blank, and nothing NULL either
        area.close();
    }
    EXPECT_EQ(foreignView("read", path),
              "[false, \"Alt\", \"2.5000\", null, true, \"A1\", \"Nord\", \"17.0000\", null, \"WR\"]\n"
              "[false, \"\", null, null, null, \"\", \"Süd\", \"3.0000\", \"\", \"\"]\n"
              "[false, \"\", null, null, null, \"\", \"\", null, \"\", \"\"]\n"); // blank, not NULL: ""
    // The bytes of the flags: bits 1 and 5 cleared, a new record's all clear.
    const std::string raw = foreignView("raw", path);
    EXPECT_NE(raw.find("\"8400\"]\n"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("\"2020\"]"), std::string::npos) << raw; // blanks, as appends wrote them before
}

// Two programs each write a field that was NULL: the flags hold both bits cleared, as each
// commit changes only the bits of its own fields.
TEST(ForeignFields, TwoProgramsWritingFieldsThatWereNullKeepEachOthersFlags)
{
    TempDir dir;
    const auto path = dir / "vfpnull.dbf";
    writeBytes(path, vfpTable(kNullableFields, {recordWithNulls()}));
    {
        WorkArea mine(path);
        WorkArea other(path);
        other.put("PLACE", std::string("Nord"));
        other.commit();
        mine.put("AREA", 2.5);
        mine.commit();
    }
    EXPECT_EQ(foreignView("read", path),
              "[false, \"Alt\", \"2.5000\", null, true, \"A1\", \"Nord\", \"17.0000\", null, \"WR\"]\n");
}

TEST(ForeignFields, NullFlagBitsSkipFieldsThatCannotBeNullAndCountVaryingLengthOnes)
{
    TempDir dir;
    const auto path = dir / "vfpmixed.dbf";
    // ID and CODE cannot be NULL; NAME (varchar) has its varying-length bit 0 and its null
    // bit 1, NOTE bit 2, VALUE bit 3. Here NAME is "abc" (length in its last byte), NOTE and
    // VALUE are NULL.
    const std::vector<FieldSpec> fields = {{"ID", 'N', 4},
                                           {"NAME", 'V', 10, 0, kNullable},
                                           {"CODE", 'C', 3},
                                           {"NOTE", 'C', 5, 0, kNullable},
                                           {"VALUE", 'N', 5, 1, kNullable},
                                           {"_NullFlags", '0', 1, 0, kSystemBinary}};
    writeBytes(path, vfpTable(fields, {"    7abc" + std::string(6, '\0') + "\x03" + "X1 " + padded("", 5) +
                                       padded("", 5) + flags({0x0D})}));
    {
        WorkArea area(path);
        area.put("NOTE", std::string("neu"));
        area.appendBlank();
        area.put("VALUE", 2.5);
        area.close();
    }
    const std::string raw = foreignView("raw", path);
    EXPECT_NE(raw.find("\"7.0000\""), std::string::npos) << raw;
    EXPECT_NE(raw.find("\"X1\", \"neu\", null, \"09\"]\n"), std::string::npos) << raw; // NOTE's bit cleared
    EXPECT_NE(raw.find("\"\", \"\", \"2.5000\", \"00\"]\n"), std::string::npos) << raw;
}

TEST(ForeignFields, NullFlagsWithoutRoomForEveryBitAreACorruptHeader)
{
    TempDir dir;
    const auto path = dir / "short.dbf";
    std::vector<FieldSpec> fields(kNullableFields);
    fields.back().length = 1; // nine nullable fields need two bytes
    writeBytes(path, vfpTable(fields, {recordWithNulls().substr(0, 53)}));
    try {
        WorkArea area(path);
        FAIL() << "opened";
    } catch (const CorruptFile &e) {
        EXPECT_EQ(e.offset(), 32u + 9 * 32 + 16) << e.what(); // the length of _NullFlags
        EXPECT_NE(std::string(e.what()).find("KIND"), std::string::npos) << e.what();
    }
}

TEST(ForeignFields, AppendFromCarriesNullsFieldByField)
{
    TempDir dir;
    const auto source = dir / "source.dbf";
    const auto target = dir / "target.dbf";
    writeBytes(source, vfpTable(kNullableFields, {recordWithNulls()}));
    // The same fields in another order, so every bit lies elsewhere.
    std::vector<FieldSpec> reversed(kNullableFields.rbegin() + 1, kNullableFields.rend());
    reversed.push_back(kNullableFields.back());
    writeBytes(target, vfpTable(reversed, {}));
    {
        WorkArea from(source);
        WorkArea to(target);
        to.appendFrom(from, false);
        to.close();
    }
    EXPECT_EQ(foreignView("read", target),
              "[false, \"WR\", null, \"17.0000\", null, \"A1\", true, null, null, \"Alt\"]\n");
}

TEST(ForeignFields, NumbersInOtherProgramsFormsReadAsTheyDo)
{
    TempDir dir;
    const auto path = dir / "numbers.dbf";
    // OVER holds the mark of a number too large for it, BIG a number in exponent form.
    const std::vector<FieldSpec> fields = {{"NAME", 'C', 4}, {"OVER", 'N', 8, 2}, {"BIG", 'N', 8}};
    writeBytes(path, vfpTable(fields, {" Alt ******** 1.5E+03"}));
    const std::string before = foreignView("raw", path);
    ASSERT_EQ(before, "[\"Alt\", null, \"1500.0000\"]\n");
    {
        WorkArea area(path);
        EXPECT_EQ(std::get<double>(area.get("OVER")), 0.0);
        EXPECT_EQ(std::get<double>(area.get("BIG")), 1500.0);
        area.put("NAME", std::string("Neu"));
        area.close();
    }
    EXPECT_EQ(foreignView("raw", path), "[\"Neu\", null, \"1500.0000\"]\n");
}

TEST(ForeignFields, NumberFormsOfOneField)
{
    constexpr std::optional<double> kCorrupt;
    const struct
    {
        const char *bytes; // an N(10,0) field
        std::optional<double> value;
    } cases[] = {
        {"   1.5E+03", 1500},     {"    1.5e03", 1500},     {"  -2.5E-01", -0.25},    {"       1E3", 1000},
        {"**********", 0},        {"        **", 0},        {"    +12.50", 12.5},     {"  1.5E    ", kCorrupt},
        {"       E03", kCorrupt}, {"    1.5E+-", kCorrupt}, {"       inf", kCorrupt}, {"        *1", kCorrupt},
        {"   1.5E999", kCorrupt}, {"  1.2.3E1 ", kCorrupt},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto path = dir / "one.dbf";
        writeBytes(path, vfpTable({{"NUM", 'N', 10}}, {std::string(" ") + c.bytes}));
        WorkArea area(path);
        if (c.value)
            EXPECT_EQ(std::get<double>(area.get("NUM")), *c.value);
        else
            EXPECT_THROW(area.get("NUM"), CorruptFile);
    }
}

} // namespace
