#pragma once

// A table held in memory for index tests: fields laid out as a DBF record (deletion flag
// first), values given as text and placed as the DBF stores them.

#include "xbase/cdx.h"
#include "xbase/field.h"

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

class MemTable : public xbase::RecordSource
{
public:
    // {name, type, length, decimals}
    MemTable(std::initializer_list<std::tuple<const char *, char, int, int>> layout)
    {
        std::uint32_t offset = 1;
        for (const auto &[name, type, length, decimals] : layout) {
            m_fields.push_back({name, type, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(decimals), offset});
            offset += static_cast<std::uint32_t>(length);
        }
        m_recordLength = offset;
    }

    const std::vector<xbase::Field> &fields() const { return m_fields; }

    // A record with the values in field order: character values left-aligned, numeric
    // ones right-aligned (as text, so the caller decides the decimals), others as given.
    std::string make(std::initializer_list<std::string> values) const
    {
        std::string record(m_recordLength, ' ');
        std::size_t i = 0;
        for (const std::string &v : values) {
            const xbase::Field &f = m_fields.at(i++);
            if (v.size() > f.length)
                throw std::invalid_argument("value too long for " + f.name);
            const std::size_t at = f.type == 'N' ? f.offset + f.length - v.size() : f.offset;
            record.replace(at, v.size(), v);
        }
        return record;
    }

    std::uint32_t append(std::string record)
    {
        m_records.push_back(std::move(record));
        return static_cast<std::uint32_t>(m_records.size());
    }
    std::uint32_t append(std::initializer_list<std::string> values) { return append(make(values)); }

    std::string &at(std::uint32_t recno) { return m_records.at(recno - 1); }

    std::uint32_t recordCount() override { return static_cast<std::uint32_t>(m_records.size()); }
    std::string_view record(std::uint32_t recno) override { return m_records.at(recno - 1); }

private:
    std::vector<xbase::Field> m_fields;
    std::vector<std::string> m_records;
    std::uint32_t m_recordLength = 1;
};

} // namespace testsupport
