#pragma once

#include "xbase/codepage.h"
#include "xbase/field.h"
#include "xbase/numbertext.h"
#include "xbase/value.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace xbase::codec {

// Where a field's bytes lie, for error reports.
struct Place
{
    const std::filesystem::path &file;
    std::uint64_t offset; // of the field's first byte
};

// Reads a field that is not a memo. Throws CorruptFile when the bytes are not a value
// of the field's type. A number field holding only the overflow mark ('*') reads as 0,
// like blanks.
Value decode(const Field &field, std::string_view bytes, const CodePage &codePage, const Place &place);

// Whether text longer than its character field may be cut: refused for fields that are
// part of an index key, where a cut text could equal another record's key.
enum class Cut { Allowed, Refused };

// Writes `value` into the field's bytes at `out` (C N F D L fields). Text longer than a
// character field is cut, as in every xBase program (only trailing blanks when refused);
// a number the field cannot hold and a refused cut throw OperationalError(ValueDoesNotFit),
// a value of the wrong kind InvalidArgument; `out` is written only when nothing is thrown.
void encode(const Field &field, const Value &value, char *out, const CodePage &codePage, Cut cut = Cut::Allowed);

// fixedPointText (numbertext.h); throws OperationalError(ValueDoesNotFit) when it needs more room.
std::string formatNumber(double value, int length, int decimals);

// A bit of a Visual FoxPro record's null flags (format.h) in `record`, the whole record;
// a field's bit without a mask is never set, and setting it changes nothing.
bool flagSet(FlagBit bit, std::string_view record);
void setFlag(FlagBit bit, char *record, bool set);

// The first memo block a memo field points to (0 = no memo).
std::uint32_t memoBlock(const Field &field, std::string_view bytes, const Place &place);
void setMemoBlock(const Field &field, char *out, std::uint32_t block);

} // namespace xbase::codec
