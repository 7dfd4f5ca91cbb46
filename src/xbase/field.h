#pragma once

#include <cstdint>
#include <string>

namespace xbase {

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
};

} // namespace xbase
