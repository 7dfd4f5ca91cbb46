#pragma once

#include "xbase/field.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

enum class ValueType { Character, Number, Date, Logical };

// A compiled key expression or FOR condition of the table layer's small expression language:
//
//   field names (C, N, F, D and L fields), 'string' "string" [string] literals, numbers
//   (123, 4.5), `+` joining character values, UPPER LOWER STR(n[,len[,dec]]) DTOS
//   SUBSTR LEFT RIGHT TRIM RTRIM ALLTRIM VAL PADL PADR, the comparisons = == <> != # < <= >
//   >=, and .AND. .OR. .NOT. with parentheses.
//
// Anything else (other functions, operators, aliases, memo fields) is refused when the text
// is compiled, so an expression read from a file never runs code the language does not have.
// Names of fields and functions are matched without regard to case.
//
// Semantics worth knowing: STR without a length takes the width (and decimals) of the
// numeric field it is given, else 10; STR rounds half away from zero and gives asterisks when
// the number does not fit. Character comparisons use the table layer's collation; all of
// them except == look only at as many characters as the right-hand side has (so
// NAME = "HA" holds for "HAUS"), == compares whole values.
class Expression
{
public:
    // Throws OperationalError: Kind::Unsupported for anything outside the language,
    // Kind::InvalidArgument for syntax errors, unknown fields and mismatched types.
    static Expression compile(std::string_view text, const std::vector<Field> &fields);

    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;
    ~Expression();

    const std::string &text() const noexcept { return m_text; }
    ValueType type() const noexcept;
    // True when the expression reads this field of the table it was compiled for.
    bool reads(const Field &field) const noexcept;

    // For a character expression: the width of its longest value (field widths, literal
    // lengths and the lengths that STR, PADL, LEFT ... are given). Index keys have this width.
    std::size_t width() const noexcept;

    // The record is the raw DBF record (deletion flag first), Windows-1252 as stored. A record
    // shorter than the fields need is an OperationalError (InvalidArgument).
    std::string evaluateText(std::string_view record) const;   // character expressions
    std::string evaluateKey(std::string_view record) const;    // the text padded to width()
    // collation::sortKey(evaluateKey(record)) into width() bytes, the way tags are built.
    void evaluateSortKey(std::string_view record, char *out) const;
    bool evaluateCondition(std::string_view record) const;     // logical expressions

    struct Node;

private:
    Expression(std::string text, std::unique_ptr<Node> root, std::size_t recordLength,
               std::vector<std::uint32_t> fieldOffsets);
    void checkRecord(std::string_view record) const;

    std::string m_text;
    std::unique_ptr<Node> m_root;
    std::size_t m_recordLength = 0; // the record length the fields used need
    std::vector<std::uint32_t> m_fieldOffsets; // of the fields read
    struct PlainField
    {
        std::uint32_t offset = 0, length = 0;
        bool upper = false;
    };
    std::optional<PlainField> m_plainField; // the expression is a character field or UPPER of one
};

} // namespace xbase
