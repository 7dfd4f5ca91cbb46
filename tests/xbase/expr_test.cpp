/*
 * Tests Expression compilation and evaluation against one MemTable record of six fields. It checks
 * the text of each supported function, key widths, sort keys against collation::sortKey,
 * conditions, refusals with their error kinds, and failures at evaluation time. Each test compiles
 * its text through w1252 against the fixture's fields and evaluates it on that record, or on a
 * copy with some bytes replaced.
 */
#include "xbase/collation.h"
#include "xbase/errors.h"
#include "xbase/expr.h"

#include "latin1.h"
#include "memtable.h"

#include <gtest/gtest.h>

using testsupport::MemTable;
using testsupport::w1252;
using xbase::Expression;
using xbase::OperationalError;

namespace {

class ExpressionTest : public ::testing::Test
{
protected:
    // The field widths fix the expected results, for example STR(NR) gives "   7" because NR is 4
    // wide.
    MemTable table{{"NR", 'N', 4, 0}, {"NAME", 'C', 10, 0}, {"FLAECHE", 'N', 12, 2},
                   {"DATUM", 'D', 8, 0}, {"AKTIV", 'L', 1, 0}, {"NOTIZ", 'M', 10, 0}};
    std::string record = table.make({"7", w1252("Müller"), "1234.56", "20240131", "T", "         1"});

    // The source is converted through w1252 before compiling, so umlauts in literals become table
    // bytes, just as the expected results are converted before comparison.
    Expression compile(const std::string &text) { return Expression::compile(w1252(text), table.fields()); }
};

} // namespace

TEST_F(ExpressionTest, EvaluatesEveryFunctionOfTheLanguage)
{
    // The cases fix these rules: STR gives "***" when the number does not fit the width, and 2.5
    // rounds to 3 and 1.005 to 1.01. SUBSTR counts from 1, and PADL cuts a longer value to its
    // leftmost characters. VAL reads a leading number and ignores the rest, giving 0 for "abc",
    // and STR without a width then uses 10.
    struct Case
    {
        const char *expression;
        const char *result;
    } cases[] = {
        {"UPPER(NAME)", "MÜLLER    "},
        {"upper(name)", "MÜLLER    "},
        {"LOWER(NAME)", "müller    "},
        {"STR(NR)", "   7"},
        {"STR(NR,8,0)", "       7"},
        {"STR(FLAECHE)", "     1234.56"},
        {"STR(FLAECHE,6,1)", "1234.6"},
        {"STR(FLAECHE,3)", "***"},
        {"STR(2.5,3)", "  3"},
        {"STR(1.005,5,2)", " 1.01"},
        {"STR(NR)+UPPER(NAME)", "   7MÜLLER    "},
        {"DTOS(DATUM)", "20240131"},
        {"SUBSTR(NAME,2,3)", "üll"},
        {"SUBSTR(NAME,3)", "ller    "},
        {"LEFT(NAME,2)", "Mü"},
        {"RIGHT(TRIM(NAME),3)", "ler"},
        {"TRIM(NAME)+'!'", "Müller!"},
        {"RTRIM(NAME)+\"!\"", "Müller!"},
        {"ALLTRIM('  ab  ')+[|]", "ab|"},
        {"PADL(TRIM(NAME),8,'*')", "**Müller"},
        {"PADR('ab',4)+'|'", "ab  |"},
        {"PADL(NAME,3)", "Mül"},
        {"STR(VAL('  12.5x'),5,1)", " 12.5"},
        {"STR(VAL('abc'))", "         0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compile(c.expression).evaluateText(record), w1252(c.result)) << c.expression;
}

TEST_F(ExpressionTest, KeyWidthComesFromFieldsAndLiteralLengths)
{
    struct Case
    {
        const char *expression;
        std::size_t width;
    } cases[] = {
        {"UPPER(NAME)", 10}, {"STR(NR)+UPPER(NAME)", 14}, {"STR(NR,8,0)", 8}, {"LEFT(NAME,2)", 2},
        {"TRIM(NAME)", 10},  {"PADL(NAME,3)", 3},        {"DTOS(DATUM)", 8}, {"STR(VAL(NAME))", 10},
        {"SUBSTR(NAME,2,20)", 10},
    };
    // STR(NR)+UPPER(NAME) is 4 + 10 = 14 wide, and TRIM keeps the field's 10. SUBSTR(NAME,2,20)
    // stays at 10, although only nine bytes lie from position 2.
    for (const Case &c : cases)
        EXPECT_EQ(compile(c.expression).width(), c.width) << c.expression;

    // A trimmed value is padded back to the width in a key.
    EXPECT_EQ(compile("TRIM(NAME)+'!'").evaluateKey(record), w1252("Müller!    "));
}

// Tags are built from sort keys written straight from the record (a field, UPPER of one) or
// from the evaluated key; both must give the weights of the key, for every byte.
TEST_F(ExpressionTest, SortKeysAreTheWeightsOfTheKeys)
{
    for (const char *text : {"NAME", "UPPER(NAME)", "LOWER(NAME)", "TRIM(NAME)+'!'", "LEFT(NAME,4)"}) {
        const Expression e = compile(text);
        // NAME is replaced in blocks of ten bytes; the last block, 250 to 255, has six, so every
        // byte passes through each expression.
        for (unsigned first = 0; first < 256; first += 10) {
            std::string name;
            for (unsigned b = first; b < first + 10 && b < 256; ++b)
                name += static_cast<char>(b);
            std::string r = record;
            // Field 1 is NAME, and a block shorter than ten bytes leaves the rest of the field as
            // it was.
            r.replace(table.fields()[1].offset, name.size(), name);
            // The buffer holds exactly width() bytes, which is what evaluateSortKey writes.
            std::string sortKey(e.width(), '\0');
            e.evaluateSortKey(r, sortKey.data());
            EXPECT_EQ(sortKey, xbase::collation::sortKey(e.evaluateKey(r))) << text << ", bytes from " << first;
        }
    }
}

TEST_F(ExpressionTest, EvaluatesConditions)
{
    struct Case
    {
        const char *expression;
        bool result;
    } cases[] = {
        {"AKTIV", true},
        {".NOT. AKTIV", false},
        {"NR > 5 .AND. NAME = 'Mü'", true},   // = compares as many characters as the right side has
        {"NAME == 'Müller'", false},          // == compares whole values
        {"TRIM(NAME) == 'Müller'", true},
        {"NAME <> 'X' .OR. NR = 0", true},
        {"NR # 7", false},
        {"NR != 7 .or. .not. (NR >= 7)", false},
        {"UPPER(NAME) > 'MUZ'", true},        // Ü sorts after every U
        {"NAME < 'Mz'", true},
        {"DTOS(DATUM) >= '2024'", true},
        {"DATUM <= DATUM .AND. FLAECHE > 1234.5", true},
    };
    // "#", "!=" and "<>" all mean not equal, and operators are read in any case. The "!=" case is
    // false because both sides of .or. are false for NR = 7.
    for (const Case &c : cases)
        EXPECT_EQ(compile(c.expression).evaluateCondition(record), c.result) << c.expression;
}

TEST_F(ExpressionTest, RefusesEverythingOutsideTheLanguage)
{
    using Kind = OperationalError::Kind;
    struct Case
    {
        const char *expression;
        Kind kind;
    } cases[] = {
        {"SOUNDEX(NAME)", Kind::Unsupported},   {"DELETED()", Kind::Unsupported},
        {"NR + 1", Kind::Unsupported},          {"NAME $ 'abc'", Kind::Unsupported},
        {"FIELD->NAME", Kind::Unsupported},     {"NOTIZ", Kind::Unsupported},
        {".T.", Kind::Unsupported},             {"-NR", Kind::Unsupported},
        {"!AKTIV", Kind::Unsupported},          {"NOSUCH", Kind::InvalidArgument},
        {"UPPER(NR)", Kind::InvalidArgument},   {"STR(NR, NR)", Kind::InvalidArgument},
        {"UPPER(NAME", Kind::InvalidArgument},  {"'abc", Kind::InvalidArgument},
        {"NAME = 1", Kind::InvalidArgument},    {"UPPER()", Kind::InvalidArgument},
        {"NAME NAME", Kind::InvalidArgument},   {"AKTIV .AND. NAME", Kind::InvalidArgument},
        {"", Kind::InvalidArgument},
    };
    // Unsupported marks xBase forms outside the subset (other functions, arithmetic, $, aliases,
    // memo fields, logical literals, unary minus, !). InvalidArgument marks unknown names, wrong
    // types, bad syntax and the empty text.
    for (const Case &c : cases) {
        try {
            compile(c.expression);
            ADD_FAILURE() << c.expression << " was accepted";
        } catch (const OperationalError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.expression << ": " << e.what();
            // The message must quote the expression as converted by w1252.
            EXPECT_NE(std::string(e.what()).find(w1252(c.expression)), std::string::npos) << e.what();
        }
    }
}

TEST_F(ExpressionTest, RefusesRecordsShorterThanItsFieldsAndWrongResultTypes)
{
    const Expression key = compile("UPPER(NAME)");
    // Eight bytes end before NAME does, since NR and NAME alone take 14. UPPER(NAME) is text, so
    // it cannot be a condition, and AKTIV is logical, so it cannot be text.
    EXPECT_THROW(key.evaluateText(record.substr(0, 8)), OperationalError);
    EXPECT_THROW(key.evaluateCondition(record), OperationalError);
    EXPECT_THROW(compile("AKTIV").evaluateText(record), OperationalError);
}
