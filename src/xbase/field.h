#pragma once

#include <cstdint>
#include <string>

namespace xbase {

// One bit of a record's null flags (Visual FoxPro, format.h): the offset of its byte in
// the record and its mask; a mask of 0 stands for no bit.
struct FlagBit
{
    std::uint32_t byte = 0;
    std::uint8_t mask = 0;
};

// One field of a table's record layout as the DBF header describes it. `offset` counts
// from the start of the record, whose first byte is the deletion flag, so the first
// field has offset 1.
struct Field
{
    std::string name;      // upper case as stored, at most 10 characters
    char type = 'C';       // C N F D L M I B T Y ...
    std::uint8_t length = 0;
    std::uint8_t decimals = 0;
    std::uint32_t offset = 0;
    // Visual FoxPro tables with null flags: the field's NULL bit (nullable fields) and its
    // varying-length bit (V and Q fields).
    FlagBit nullBit{};
    FlagBit varLengthBit{};
};

} // namespace xbase
