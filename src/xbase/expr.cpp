// Key expressions and FOR conditions.
//
// Design notes
//  1. compile() parses the whole text into a typed tree; every type is known before any
//     record is read, and every construct outside the language fails there, not later.
//  2. A character node knows the width of its longest value; keys are padded to the root's
//     width, which is the fixed key length of an index built on the expression.
//  3. Evaluation reads the raw record bytes only; it never fails on odd field contents
//     (a number field that holds no number reads as 0, as in other xBase engines).
//  4. Lengths that decide a width (STR's length, PADL/PADR's length) must be number literals,
//     so that the width does not depend on record contents.

#include "xbase/expr.h"

#include "xbase/collation.h"
#include "xbase/errors.h"
#include "xbase/numbertext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace xbase {

namespace {

// One value of any expression type; only the member that matches the producing node's type is
// meaningful, and the parser makes sure the two sides of every operator agree on that type.
struct Value
{
    std::string text;   // Character and Date (YYYYMMDD or eight blanks)
    double number = 0;  // Number
    bool logical = false;
};

// Used on identifiers and field names, so a field can be written in any case in the expression and
// still matches.
std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// InvalidArgument marks a malformed expression: a bad token order, a type mismatch or an unknown
// field.
[[noreturn]] void syntaxError(std::string_view text, const std::string &what)
{
    throw OperationalError(OperationalError::Kind::InvalidArgument,
                           "expression \"" + std::string(text) + "\": " + what);
}

// Unsupported, a different kind from syntaxError's, marks text that is well formed but uses a
// construct this language leaves out, such as an alias, a memo field or a function outside the
// table.
[[noreturn]] void unsupported(std::string_view text, const std::string &what)
{
    throw OperationalError(OperationalError::Kind::Unsupported,
                           "expression \"" + std::string(text) + "\": " + what
                               + " is not supported by the table layer's expression language");
}

// Leading blanks, a sign, digits and one decimal point, as xBase's VAL reads them; 0 when
// nothing numeric follows.
double parseNumber(std::string_view s)
{
    // Worked example: "  -12.5abc" skips two blanks, takes "-12.5" and stops at 'a', giving -12.5;
    // "1.2.3" stops at the second point, giving 1.2. A field of blanks, "abc" or a lone "-" leaves
    // nothing from_chars accepts, so the result is 0.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    std::size_t end = i;
    if (end < s.size() && (s[end] == '-' || s[end] == '+'))
        ++end;
    bool point = false;
    while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || (s[end] == '.' && !point))) {
        point = point || s[end] == '.';
        ++end;
    }
    std::string_view digits = s.substr(i, end - i);
    // from_chars does not take a leading plus, so "+7" is cut to "7" before parsing.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A parse failure or an out-of-range result gives 0 rather than an error, so evaluation never
    // fails on field contents.
    return result.ec == std::errc() ? value : 0.0;
}

// STR(): as a number field holds it; asterisks when it does not fit.
std::string formatNumber(double value, int len, int dec)
{
    // A length of zero or less gives an empty string; a value too wide for `len`, say 12345 at
    // length 3, gives "***".
    if (len <= 0)
        return {};
    return codec::fixedPointText(value, len, dec).value_or(std::string(static_cast<std::size_t>(len), '*'));
}

// `type` is the left operand's type; the parser has already checked that the right one matches.
int compareValues(ValueType type, const Value &a, const Value &b, bool exact)
{
    switch (type) {
    case ValueType::Character:
        if (exact)
            return collation::compare(a.text, b.text);
        // Non-exact "=" compares only as many leading characters of the left value as the right
        // value has, so "SMITH" = "SM" holds but "SM" = "SMITH" does not, and anything = "" holds.
        return collation::compare(std::string_view(a.text).substr(0, b.text.size()), b.text);
    case ValueType::Date:
        // Dates are YYYYMMDD text, so a plain byte comparison is chronological; a blank date sorts
        // before any real one because a blank is below '0'.
        return a.text.compare(b.text);
    case ValueType::Number:
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    case ValueType::Logical:
        // false sorts before true.
        return int(a.logical) - int(b.logical);
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tree

struct Expression::Node
{
    // Set once at compile time and never changed by evaluation.
    ValueType type = ValueType::Character;
    std::size_t width = 0; // character nodes only
    virtual ~Node() = default;
    // Gets the whole raw record; callers run checkRecord first, so every field slice lies inside
    // it.
    virtual Value eval(std::string_view record) const = 0;
};

namespace {

using NodePtr = std::unique_ptr<Expression::Node>;

struct FieldNode : Expression::Node
{
    Field field;
    Value eval(std::string_view record) const override
    {
        // Character and date fields keep their trailing blanks here; only TRIM, ALLTRIM or a key's
        // padding changes them.
        const std::string_view raw = record.substr(field.offset, field.length);
        Value v;
        switch (type) {
        case ValueType::Character:
        case ValueType::Date:
            v.text = raw;
            break;
        case ValueType::Number:
            v.number = parseNumber(raw);
            break;
        case ValueType::Logical:
            // Only T, t, Y or y as the first byte read as true; a blank, '?', 'F' or anything else
            // reads as false.
            v.logical = !raw.empty() && std::string_view("TtYy").find(raw[0]) != std::string_view::npos;
            break;
        }
        return v;
    }
};

struct LiteralNode : Expression::Node
{
    Value value;
    int decimals = 0; // of a number literal
    // The record is ignored; a literal answers the same value for every record.
    Value eval(std::string_view) const override { return value; }
};

// The texts are joined as they are, so a C(3) "A  " plus "B" gives "A  B"; the parser sets the
// width to the sum of both widths.
struct ConcatNode : Expression::Node
{
    NodePtr left, right;
    Value eval(std::string_view record) const override
    {
        Value v = left->eval(record);
        v.text += right->eval(record).text;
        return v;
    }
};

enum class Relation { Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct CompareNode : Expression::Node
{
    Relation relation = Relation::Equal;
    NodePtr left, right;
    Value eval(std::string_view record) const override
    {
        // Only "==" asks for the whole-string comparison; every other relation uses the prefix
        // rule of "=" on character values.
        const int c = compareValues(left->type, left->eval(record), right->eval(record),
                                    relation == Relation::ExactEqual);
        Value v;
        switch (relation) {
        case Relation::Equal:
        case Relation::ExactEqual: v.logical = c == 0; break;
        case Relation::NotEqual: v.logical = c != 0; break;
        case Relation::Less: v.logical = c < 0; break;
        case Relation::LessEqual: v.logical = c <= 0; break;
        case Relation::Greater: v.logical = c > 0; break;
        case Relation::GreaterEqual: v.logical = c >= 0; break;
        }
        return v;
    }
};

struct LogicalNode : Expression::Node
{
    enum class Op { And, Or, Not } op = Op::And;
    NodePtr left, right; // right unused for Not
    Value eval(std::string_view record) const override
    {
        Value v;
        // The right side is evaluated only when it can change the result: not after a false left
        // side of .AND. and not after a true left side of .OR.
        const bool a = left->eval(record).logical;
        switch (op) {
        case Op::Not: v.logical = !a; break;
        case Op::And: v.logical = a && right->eval(record).logical; break;
        case Op::Or: v.logical = a || right->eval(record).logical; break;
        }
        return v;
    }
};

// RTRIM is parsed to Trim, so the two names behave the same.
enum class Function { Upper, Lower, Str, Dtos, Substr, Left, Right, Trim, Alltrim, Val, Padl, Padr };

struct FunctionNode : Expression::Node
{
    Function function = Function::Upper;
    std::vector<NodePtr> args;
    // STR's length and decimals default to 10 and 0 when STR has one argument that is not a field
    // directly, as in STR(VAL(X)).
    int strLength = 10; // STR, PADL, PADR
    int strDecimals = 0;

    double number(std::size_t i, std::string_view record) const { return args[i]->eval(record).number; }

    Value eval(std::string_view record) const override
    {
        Value v;
        switch (function) {
        // Case is changed through collation, not through the C library, so letters outside ASCII
        // follow the table's rules too.
        case Function::Upper: v.text = collation::upper(args[0]->eval(record).text); break;
        case Function::Lower: v.text = collation::lower(args[0]->eval(record).text); break;
        case Function::Str: v.text = formatNumber(number(0, record), strLength, strDecimals); break;
        // A date value is already YYYYMMDD text, so DTOS passes it on unchanged.
        case Function::Dtos: v.text = args[0]->eval(record).text; break;
        case Function::Val: v.number = parseNumber(args[0]->eval(record).text); break;
        case Function::Substr: v.text = substr(record); break;
        case Function::Left:
        case Function::Right: {
            const std::string s = args[0]->eval(record).text;
            const double n = number(1, record);
            // The count is cut to a whole number and clipped to 0 and to the text length:
            // LEFT("ABCDE", 2.7) gives "AB", RIGHT("ABCDE", 9) gives the whole text, and a
            // negative count gives "".
            const std::size_t count = n <= 0 ? 0 : std::min(s.size(), static_cast<std::size_t>(n));
            v.text = function == Function::Left ? s.substr(0, count) : s.substr(s.size() - count);
            break;
        }
        case Function::Trim: {
            std::string s = args[0]->eval(record).text;
            // On an all-blank text find_last_not_of answers npos, and npos + 1 wraps to 0, so the
            // whole text is erased and the result is "".
            s.erase(s.find_last_not_of(' ') + 1);
            v.text = std::move(s);
            break;
        }
        case Function::Alltrim: {
            std::string s = args[0]->eval(record).text;
            s.erase(s.find_last_not_of(' ') + 1);
            // Trailing blanks are already gone, so an all-blank text is empty by now; otherwise
            // everything before the first non-blank is cut.
            s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
            v.text = std::move(s);
            break;
        }
        case Function::Padl:
        case Function::Padr: v.text = pad(record); break;
        }
        return v;
    }

    std::string substr(std::string_view record) const
    {
        const std::string s = args[0]->eval(record).text;
        const double start = number(1, record);
        // With "ABCDE": start 3 gives pos 2 ("CDE"), start -2 gives 5 - 2 = 3 ("DE"), start -7 is
        // floored to 0 (the whole text), and a start past the end gives pos 5 (""). A negative
        // fraction is rounded toward zero first, so -1.5 acts as -1.
        std::size_t pos = 0; // SUBSTR counts from 1; 0 means 1, a negative start counts from the end
        if (start > 0)
            pos = std::min(s.size(), static_cast<std::size_t>(start) - 1);
        else if (start < 0)
            pos = static_cast<std::size_t>(std::max(0.0, static_cast<double>(s.size()) + std::ceil(start)));
        std::size_t count = s.size() - pos;
        if (args.size() > 2) {
            const double n = number(2, record);
            // A count of zero or less gives an empty result; a larger count is clipped to what is
            // left after pos.
            count = n <= 0 ? 0 : std::min(count, static_cast<std::size_t>(n));
        }
        return s.substr(pos, count);
    }

    std::string pad(std::string_view record) const
    {
        std::string s = args[0]->eval(record).text;
        // The fill is the first character of the optional third argument; an empty third argument
        // keeps the blank.
        char fill = ' ';
        if (args.size() > 2) {
            const std::string f = args[2]->eval(record).text;
            if (!f.empty())
                fill = f[0];
        }
        const auto n = static_cast<std::size_t>(strLength);
        // A text already as long as the length is cut to its leftmost characters for PADL and PADR
        // alike. A shorter text is filled: PADL("AB", 5, "*") gives "***AB" and PADR gives
        // "AB***".
        if (s.size() >= n)
            return s.substr(0, n);
        return function == Function::Padl ? std::string(n - s.size(), fill) + s
                                           : s + std::string(n - s.size(), fill);
    }
};

// ---------------------------------------------------------------------------------------------
// Lexer and parser

enum class Tok { End, Identifier, Number, String, LParen, RParen, Comma, Plus, Relation, And, Or, Not };

struct Token
{
    Tok kind = Tok::End;
    // Positions are 0-based; error messages add 1 when they report them.
    std::string text;       // identifier (upper case), literal contents, relation symbol
    std::size_t position = 0;
};

// A recursive-descent parser with one token of lookahead. Precedence rises from .OR. through
// .AND., .NOT., one comparison and "+" to primaries. While it parses it collects each field's
// offset and the smallest record length that holds every field it reads.
class Parser
{
public:
    Parser(std::string_view text, const std::vector<Field> &fields) : m_text(text), m_fields(fields)
    {
        // Loads the first token, so m_token always holds the token not yet consumed.
        advance();
    }

    NodePtr parse()
    {
        NodePtr root = parseOr();
        // Anything left after a complete expression is an error, as in "NAME CITY" or "A = B = C".
        if (m_token.kind != Tok::End)
            syntaxError(m_text, "unexpected \"" + m_token.text + "\" at position " + std::to_string(m_token.position + 1));
        return root;
    }

    std::size_t recordLength() const { return m_recordLength; }
    // Answers a copy; a field read twice is listed twice.
    std::vector<std::uint32_t> fieldOffsets() const { return m_fieldOffsets; }

private:
    std::string_view m_text;
    const std::vector<Field> &m_fields;
    std::size_t m_pos = 0;
    Token m_token;
    std::size_t m_recordLength = 0;
    std::vector<std::uint32_t> m_fieldOffsets;

    void advance() { m_token = lex(); }

    Token lex()
    {
        // Whitespace between tokens is skipped; position then marks the token's first character.
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        Token t;
        t.position = m_pos;
        if (m_pos >= m_text.size())
            return t;
        const char c = m_text[m_pos];
        const auto isIdent = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && isIdent(m_text[m_pos]))
                ++m_pos;
            t.kind = Tok::Identifier;
            t.text = upperAscii(m_text.substr(start, m_pos - start));
            // "ALIAS->FIELD" is rejected here, in the lexer, before the parser can treat the name
            // as a field.
            if (m_text.substr(m_pos, 2) == "->")
                unsupported(m_text, "the alias \"" + t.text + "->\"");
            return t;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos])))
                ++m_pos;
            // A decimal point becomes part of a number only when a digit follows it. "5." lexes as
            // 5 and leaves the point for the dot-word branch, and there is no signed literal
            // because '-' is not a token.
            if (m_pos + 1 < m_text.size() && m_text[m_pos] == '.' && std::isdigit(static_cast<unsigned char>(m_text[m_pos + 1]))) {
                ++m_pos;
                while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos])))
                    ++m_pos;
            }
            t.kind = Tok::Number;
            t.text = std::string(m_text.substr(start, m_pos - start));
            return t;
        }
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            // Strings have no escapes: the text ends at the first matching close character, so a
            // quote of the other kind, such as 'it"s', is just a character.
            const std::size_t end = m_text.find(close, m_pos + 1);
            if (end == std::string_view::npos)
                syntaxError(m_text, "string at position " + std::to_string(m_pos + 1) + " is not closed");
            t.kind = Tok::String;
            t.text = std::string(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
            return t;
        }
        if (c == '.') {
            const std::size_t end = m_text.find('.', m_pos + 1);
            const std::string word = end == std::string_view::npos ? std::string() : upperAscii(m_text.substr(m_pos + 1, end - m_pos - 1));
            if (word == "AND" || word == "OR" || word == "NOT") {
                t.kind = word == "AND" ? Tok::And : (word == "OR" ? Tok::Or : Tok::Not);
                t.text = "." + word + ".";
                m_pos = end + 1;
                return t;
            }
            // Any other dot word, such as a logical literal .T., or a stray point is rejected as
            // unsupported.
            unsupported(m_text, "\"" + std::string(m_text.substr(m_pos, end == std::string_view::npos ? 1 : end - m_pos + 1)) + "\"");
        }
        // The two-character symbols come first so that "<=" is not lexed as "<" followed by "=".
        static constexpr std::string_view relations[] = {"==", "<>", "!=", "<=", ">=", "=", "<", ">", "#"};
        for (std::string_view r : relations) {
            if (m_text.substr(m_pos, r.size()) == r) {
                t.kind = Tok::Relation;
                t.text = std::string(r);
                m_pos += r.size();
                return t;
            }
        }
        ++m_pos;
        t.text = std::string(1, c);
        switch (c) {
        case '(': t.kind = Tok::LParen; return t;
        case ')': t.kind = Tok::RParen; return t;
        case ',': t.kind = Tok::Comma; return t;
        case '+': t.kind = Tok::Plus; return t;
        default: break;
        }
        // Any other character, for example '-', '*' or '$', is outside the language.
        unsupported(m_text, "the character \"" + t.text + "\" at position " + std::to_string(t.position + 1));
    }

    void expect(Tok kind, const char *what)
    {
        if (m_token.kind != kind)
            syntaxError(m_text, std::string("expected ") + what + " at position " + std::to_string(m_token.position + 1));
        advance();
    }

    static void requireType(std::string_view text, const NodePtr &node, ValueType type, const std::string &where)
    {
        if (node->type != type) {
            static constexpr const char *names[] = {"a character value", "a number", "a date", "a logical value"};
            // The names are indexed by the ValueType value, so their order must match ValueType's
            // declaration order.
            syntaxError(text, where + " needs " + names[static_cast<int>(type)]);
        }
    }

    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        while (m_token.kind == Tok::Or) {
            advance();
            // Left-associative: "A .OR. B .OR. C" becomes (A .OR. B) .OR. C.
            left = logical(LogicalNode::Op::Or, std::move(left), parseAnd());
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (m_token.kind == Tok::And) {
            advance();
            left = logical(LogicalNode::Op::And, std::move(left), parseNot());
        }
        return left;
    }

    NodePtr parseNot()
    {
        if (m_token.kind == Tok::Not) {
            advance();
            // Recursion lets .NOT. repeat. It binds looser than a comparison, so ".NOT. A = B"
            // negates the whole comparison.
            return logical(LogicalNode::Op::Not, parseNot(), nullptr);
        }
        return parseComparison();
    }

    NodePtr logical(LogicalNode::Op op, NodePtr left, NodePtr right)
    {
        // The names are indexed by Op, so they follow the order And, Or, Not declared in
        // LogicalNode.
        static constexpr const char *names[] = {".AND.", ".OR.", ".NOT."};
        const std::string name = names[static_cast<int>(op)];
        requireType(m_text, left, ValueType::Logical, name);
        if (right)
            requireType(m_text, right, ValueType::Logical, name);
        auto node = std::make_unique<LogicalNode>();
        node->type = ValueType::Logical;
        node->op = op;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    NodePtr parseComparison()
    {
        NodePtr left = parseConcat();
        // At most one relation is taken; a second one is left over and rejected by parse().
        if (m_token.kind != Tok::Relation)
            return left;
        const std::string symbol = m_token.text;
        advance();
        NodePtr right = parseConcat();
        if (left->type != right->type)
            syntaxError(m_text, "\"" + symbol + "\" compares values of different types");
        auto node = std::make_unique<CompareNode>();
        node->type = ValueType::Logical;
        if (symbol == "=") node->relation = Relation::Equal;
        else if (symbol == "==") node->relation = Relation::ExactEqual;
        else if (symbol == "<") node->relation = Relation::Less;
        else if (symbol == "<=") node->relation = Relation::LessEqual;
        else if (symbol == ">") node->relation = Relation::Greater;
        else if (symbol == ">=") node->relation = Relation::GreaterEqual;
        else node->relation = Relation::NotEqual;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    NodePtr parseConcat()
    {
        NodePtr left = parsePrimary();
        while (m_token.kind == Tok::Plus) {
            advance();
            NodePtr right = parsePrimary();
            // "+" joins character values only; number + number and date + number fail here at
            // compile time.
            if (left->type != ValueType::Character || right->type != ValueType::Character)
                unsupported(m_text, "\"+\" on values other than character values");
            auto node = std::make_unique<ConcatNode>();
            node->type = ValueType::Character;
            node->width = left->width + right->width;
            node->left = std::move(left);
            node->right = std::move(right);
            left = std::move(node);
        }
        return left;
    }

    NodePtr parsePrimary()
    {
        Token t = m_token;
        switch (t.kind) {
        case Tok::LParen: {
            advance();
            // A parenthesised expression returns its inner node with no wrapper, so "(5)" still
            // counts as a number literal wherever a literal length is required.
            NodePtr inner = parseOr();
            expect(Tok::RParen, "\")\"");
            return inner;
        }
        case Tok::String: {
            advance();
            auto node = std::make_unique<LiteralNode>();
            node->type = ValueType::Character;
            // A string literal's width is its exact length, so the literal 'AB' contributes 2 to a
            // concatenation's width.
            node->width = t.text.size();
            node->value.text = t.text;
            return node;
        }
        case Tok::Number: {
            advance();
            auto node = std::make_unique<LiteralNode>();
            node->type = ValueType::Number;
            node->value.number = parseNumber(t.text);
            const std::size_t point = t.text.find('.');
            // The decimals are counted from the literal's text: "12.50" gives 2, "7" gives 0.
            node->decimals = point == std::string::npos ? 0 : static_cast<int>(t.text.size() - point - 1);
            return node;
        }
        case Tok::Identifier:
            advance();
            // An identifier followed by "(" is a function call; otherwise it must name a field.
            if (m_token.kind == Tok::LParen)
                return parseFunction(t.text);
            return fieldNode(t.text);
        case Tok::End:
            syntaxError(m_text, "the expression ends too early");
        default:
            syntaxError(m_text, "unexpected \"" + t.text + "\" at position " + std::to_string(t.position + 1));
        }
    }

    NodePtr fieldNode(const std::string &name)
    {
        // The first field whose name matches, ignoring case, wins.
        auto it = std::find_if(m_fields.begin(), m_fields.end(),
                               [&](const Field &f) { return upperAscii(f.name) == name; });
        if (it == m_fields.end())
            syntaxError(m_text, "the table has no field " + name);
        auto node = std::make_unique<FieldNode>();
        node->field = *it;
        // C, N, F, D and L fields are read; any other type, such as a memo field, is rejected at
        // compile time.
        switch (std::toupper(static_cast<unsigned char>(it->type))) {
        case 'C': node->type = ValueType::Character; node->width = it->length; break;
        case 'N':
        case 'F': node->type = ValueType::Number; break;
        case 'D': node->type = ValueType::Date; break;
        case 'L': node->type = ValueType::Logical; break;
        default: unsupported(m_text, "the field " + name + " of type " + std::string(1, it->type));
        }
        // Tracks the end of the furthest field read: a field at offset 11 with length 8 needs
        // records of at least 19 bytes.
        m_recordLength = std::max<std::size_t>(m_recordLength, it->offset + it->length);
        m_fieldOffsets.push_back(it->offset);
        return node;
    }

    // Only a number literal node counts; a computed number such as VAL('5') does not.
    static std::optional<double> literal(const NodePtr &node)
    {
        if (auto *lit = dynamic_cast<const LiteralNode *>(node.get()); lit && lit->type == ValueType::Number)
            return lit->value.number;
        return std::nullopt;
    }

    int literalLength(const NodePtr &node, const std::string &function)
    {
        const std::optional<double> n = literal(node);
        // The value must be whole and from 0 to 255: 10.5, -1 and 300 are all rejected.
        if (!n || *n < 0 || *n > 255 || *n != std::floor(*n))
            syntaxError(m_text, function + " needs a whole number from 0 to 255 as its length");
        return static_cast<int>(*n);
    }

    NodePtr parseFunction(const std::string &name)
    {
        struct Signature
        {
            const char *name;
            Function function;
            std::size_t minArgs, maxArgs;
        };
        static constexpr Signature signatures[] = {
            {"UPPER", Function::Upper, 1, 1},   {"LOWER", Function::Lower, 1, 1},
            {"STR", Function::Str, 1, 3},       {"DTOS", Function::Dtos, 1, 1},
            {"SUBSTR", Function::Substr, 2, 3}, {"LEFT", Function::Left, 2, 2},
            {"RIGHT", Function::Right, 2, 2},   {"TRIM", Function::Trim, 1, 1},
            {"RTRIM", Function::Trim, 1, 1},    {"ALLTRIM", Function::Alltrim, 1, 1},
            {"VAL", Function::Val, 1, 1},       {"PADL", Function::Padl, 2, 3},
            {"PADR", Function::Padr, 2, 3},
        };
        const Signature *sig = nullptr;
        for (const Signature &s : signatures)
            if (name == s.name)
                sig = &s;
        if (!sig)
            unsupported(m_text, "the function " + name + "()");

        // The current token is the "(" that made parsePrimary call here.
        advance(); // "("
        auto node = std::make_unique<FunctionNode>();
        node->function = sig->function;
        // An empty argument list parses here and is then rejected by the argument count check when
        // the function needs arguments.
        if (m_token.kind != Tok::RParen) {
            node->args.push_back(parseOr());
            while (m_token.kind == Tok::Comma) {
                advance();
                node->args.push_back(parseOr());
            }
        }
        expect(Tok::RParen, "\")\"");
        auto &args = node->args;
        // The message gives the allowed range, for example "LEFT() takes 2 arguments" or "STR()
        // takes 1 to 3 arguments".
        if (args.size() < sig->minArgs || args.size() > sig->maxArgs)
            syntaxError(m_text, name + "() takes " + std::to_string(sig->minArgs)
                                    + (sig->minArgs == sig->maxArgs ? "" : " to " + std::to_string(sig->maxArgs))
                                    + " arguments");

        const auto need = [&](std::size_t i, ValueType type) {
            requireType(m_text, args[i], type, name + "() argument " + std::to_string(i + 1));
        };
        // Character is the default; only VAL below changes it.
        node->type = ValueType::Character;
        switch (sig->function) {
        case Function::Upper:
        case Function::Lower:
        case Function::Trim:
        case Function::Alltrim:
            need(0, ValueType::Character);
            node->width = args[0]->width;
            break;
        case Function::Dtos:
            need(0, ValueType::Date);
            node->width = 8;
            break;
        case Function::Val:
            need(0, ValueType::Character);
            node->type = ValueType::Number;
            break;
        case Function::Str:
            need(0, ValueType::Number);
            if (args.size() >= 2) {
                node->strLength = literalLength(args[1], name + "()");
                node->strDecimals = args.size() == 3 ? literalLength(args[2], name + "()") : 0;
            } else if (auto *field = dynamic_cast<const FieldNode *>(args[0].get())) {
                // STR of a field directly takes the field's own length and decimals: an N(10,2)
                // field gives width 10 with 2 decimals.
                node->strLength = field->field.length;
                node->strDecimals = field->field.decimals;
            }
            // STR's result is always exactly strLength characters (digits or asterisks), so the
            // width is that length.
            node->width = static_cast<std::size_t>(node->strLength);
            break;
        case Function::Substr:
        case Function::Left:
        case Function::Right: {
            need(0, ValueType::Character);
            for (std::size_t i = 1; i < args.size(); ++i)
                need(i, ValueType::Number);
            node->width = args[0]->width;
            const std::size_t countArg = sig->function == Function::Substr ? 2 : 1;
            if (countArg < args.size())
                if (const std::optional<double> n = literal(args[countArg]))
                    node->width = std::min(node->width, static_cast<std::size_t>(std::max(0.0, *n)));
            break;
        }
        case Function::Padl:
        case Function::Padr:
            need(0, ValueType::Character);
            // PADL and PADR need a literal length, which is also the result's exact width.
            node->strLength = literalLength(args[1], name + "()");
            if (args.size() == 3)
                need(2, ValueType::Character);
            node->width = static_cast<std::size_t>(node->strLength);
            break;
        }
        return node;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

Expression::Expression(std::string text, std::unique_ptr<Node> root, std::size_t recordLength,
                       std::vector<std::uint32_t> fieldOffsets)
    : m_text(std::move(text)), m_root(std::move(root)), m_recordLength(recordLength),
      m_fieldOffsets(std::move(fieldOffsets))
{
    // The usual index keys, a character field or UPPER of one, are read straight from the
    // record: every key of every tag is evaluated this way.
    const auto *field = dynamic_cast<const FieldNode *>(m_root.get());
    // The fast path is taken only when the root is a character field or UPPER of one. Any other
    // function leaves `field` null, so the upper flag can be true only for UPPER.
    const auto *function = field ? nullptr : dynamic_cast<const FunctionNode *>(m_root.get());
    if (function && function->function == Function::Upper)
        field = dynamic_cast<const FieldNode *>(function->args[0].get());
    if (field && field->type == ValueType::Character)
        m_plainField = PlainField{field->field.offset, field->field.length, function != nullptr};
}

// These are defaulted here, where Node is a complete type, because unique_ptr's deleter needs the
// complete type.
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;
Expression::~Expression() = default;

// Every syntax, type and unsupported-construct error is thrown from here, before any record is
// read.
Expression Expression::compile(std::string_view text, const std::vector<Field> &fields)
{
    Parser parser(text, fields);
    NodePtr root = parser.parse();
    return Expression(std::string(text), std::move(root), parser.recordLength(), parser.fieldOffsets());
}

ValueType Expression::type() const noexcept { return m_root->type; }

bool Expression::reads(const Field &field) const noexcept
{
    // Fields are matched by offset, which is unique per field within one table.
    return std::find(m_fieldOffsets.begin(), m_fieldOffsets.end(), field.offset) != m_fieldOffsets.end();
}

// Only character roots carry a width; the root of any other type answers 0.
std::size_t Expression::width() const noexcept { return m_root->width; }

void Expression::checkRecord(std::string_view record) const
{
    // A record longer than needed is fine; a shorter one would put field slices outside it.
    if (record.size() < m_recordLength)
        throw OperationalError(OperationalError::Kind::InvalidArgument,
                               "expression \"" + m_text + "\": the record has " + std::to_string(record.size())
                                   + " bytes, its fields need " + std::to_string(m_recordLength));
}

std::string Expression::evaluateText(std::string_view record) const
{
    if (m_root->type != ValueType::Character)
        throw OperationalError(OperationalError::Kind::InvalidArgument,
                               "expression \"" + m_text + "\" does not give a character value");
    checkRecord(record);
    // The fast path gives the same text as evaluating the tree, without building nodes' values.
    if (m_plainField) {
        const std::string_view raw = record.substr(m_plainField->offset, m_plainField->length);
        return m_plainField->upper ? collation::upper(raw) : std::string(raw);
    }
    return m_root->eval(record).text;
}

std::string Expression::evaluateKey(std::string_view record) const
{
    std::string key = evaluateText(record);
    // The key is padded with blanks or cut to the root's width: TRIM(NAME) on a C(10) field
    // holding "AB" is padded back to 10 bytes. Every key of one expression therefore has the same
    // length.
    key.resize(m_root->width, ' ');
    return key;
}

void Expression::evaluateSortKey(std::string_view record, char *out) const
{
    if (!m_plainField) {
        // `out` must have room for width() bytes.
        collation::sortKey(evaluateKey(record), out);
        return;
    }
    // Building a tag evaluates every record's key: a field's bytes go to their weights in one
    // step, without a string on the way.
    checkRecord(record);
    const std::size_t width = m_root->width;
    // For a plain field the width equals the field's length, so the whole field is read and the
    // fill below writes nothing.
    const std::string_view raw = record.substr(m_plainField->offset, std::min<std::size_t>(m_plainField->length, width));
    if (m_plainField->upper)
        collation::upperSortKey(raw, out);
    else
        collation::sortKey(raw, out);
    // Any bytes past the field get the blank's weight, as the padding blanks of evaluateKey would.
    std::fill(out + raw.size(), out + width, static_cast<char>(collation::weight(' ')));
}

bool Expression::evaluateCondition(std::string_view record) const
{
    // Only an expression with a logical root, such as a comparison or a .AND./.OR./.NOT., can be
    // used as a condition.
    if (m_root->type != ValueType::Logical)
        throw OperationalError(OperationalError::Kind::InvalidArgument,
                               "expression \"" + m_text + "\" is not a condition");
    checkRecord(record);
    return m_root->eval(record).logical;
}

} // namespace xbase
