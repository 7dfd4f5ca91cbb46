// The collation of the table layer.
//
// Design notes
//  1. One ordering of all 256 Windows-1252 bytes, given below as the sequence `kOrder`; a
//     byte's weight is its position there. The order is a permutation (checked at compile
//     time), so the collation is a total order in which only identical strings are equal:
//     an exact seek and an equality test agree byte for byte.
//  2. Keys built with UPPER that hold only digits, blanks, ASCII punctuation and A-Z sort as
//     their bytes do, so such indexes read the same in tools that compare bytes.
//  3. Letters: each base letter is followed by its own lower case, then by its German umlaut
//     (capital, small), then by the other accented forms; ß follows s. Weights are single
//     level, so the first differing letter decides: Haus, Hausbau, Häuser, Hb, haus; an
//     upper-case key with ß ("STRAßE") sorts between STRASSE and STRAT.
//  4. Byte 255 (ÿ) is the last of all, so "key + chr(255)" bounds every key that begins with
//     "key", as range scopes expect.

#include "xbase/collation.h"

#include <array>
#include <cstddef>

namespace xbase::collation {
namespace {

constexpr std::array<unsigned char, 256> buildOrder()
{
    std::array<unsigned char, 256> order{};
    std::array<bool, 256> placed{};
    std::size_t n = 0;
    auto put = [&](unsigned b) {
        order[n++] = static_cast<unsigned char>(b);
        placed[b] = true;
    };
    auto putRange = [&](unsigned from, unsigned to) {
        for (unsigned b = from; b <= to; ++b)
            put(b);
    };

    putRange(0x00, 0x1F); // control characters
    putRange(0x20, 0x40); // blank, punctuation, digits, : ; < = > ? @ as in ASCII

    // Letters with their variants (Windows-1252 code points).
    struct Letter
    {
        char base;
        std::array<unsigned, 14> variants; // capital/small pairs, 0 ends the list
    };
    constexpr Letter letters[] = {
        {'A', {0xC4, 0xE4, 0xC0, 0xE0, 0xC1, 0xE1, 0xC2, 0xE2, 0xC3, 0xE3, 0xC5, 0xE5, 0xC6, 0xE6}},
        {'B', {}},
        {'C', {0xC7, 0xE7}},
        {'D', {0xD0, 0xF0}},
        {'E', {0xC8, 0xE8, 0xC9, 0xE9, 0xCA, 0xEA, 0xCB, 0xEB}},
        {'F', {}},
        {'G', {}},
        {'H', {}},
        {'I', {0xCC, 0xEC, 0xCD, 0xED, 0xCE, 0xEE, 0xCF, 0xEF}},
        {'J', {}},
        {'K', {}},
        {'L', {}},
        {'M', {}},
        {'N', {0xD1, 0xF1}},
        {'O', {0xD6, 0xF6, 0xD2, 0xF2, 0xD3, 0xF3, 0xD4, 0xF4, 0xD5, 0xF5, 0xD8, 0xF8, 0x8C, 0x9C}},
        {'P', {}},
        {'Q', {}},
        {'R', {}},
        {'S', {0xDF, 0x8A, 0x9A}},
        {'T', {0xDE, 0xFE}},
        {'U', {0xDC, 0xFC, 0xD9, 0xF9, 0xDA, 0xFA, 0xDB, 0xFB}},
        {'V', {}},
        {'W', {}},
        {'X', {}},
        {'Y', {0xDD, 0xFD, 0x9F}},
        {'Z', {0x8E, 0x9E}},
    };
    for (const Letter &letter : letters) {
        put(static_cast<unsigned>(letter.base));
        put(static_cast<unsigned>(letter.base) + 0x20);
        for (unsigned v : letter.variants)
            if (v != 0)
                put(v);
    }

    // Everything else keeps its byte order: [ \ ] ^ _ ` { | } ~ DEL, then the symbols and
    // punctuation of the upper half (€ „ … § ° ² × ÷ and the rest); ÿ closes the order.
    for (unsigned b = 0x5B; b < 0xFF; ++b)
        if (!placed[b])
            put(b);
    put(0xFF);
    return order;
}

constexpr std::array<unsigned char, 256> kOrder = buildOrder();

constexpr bool isPermutation(const std::array<unsigned char, 256> &order)
{
    std::array<bool, 256> seen{};
    for (unsigned char b : order) {
        if (seen[b])
            return false;
        seen[b] = true;
    }
    return true;
}
static_assert(isPermutation(kOrder), "the collation order must list every byte exactly once");

constexpr std::array<unsigned char, 256> buildWeights()
{
    std::array<unsigned char, 256> weights{};
    for (std::size_t i = 0; i < kOrder.size(); ++i)
        weights[kOrder[i]] = static_cast<unsigned char>(i);
    return weights;
}

constexpr std::array<unsigned char, 256> kWeight = buildWeights();

constexpr bool hasCapital(unsigned b)
{
    return (b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7) || b == 0x9A
        || b == 0x9C || b == 0x9E;
}

constexpr unsigned capitalOf(unsigned b)
{
    return (b == 0x9A || b == 0x9C || b == 0x9E) ? b - 0x10 : b - 0x20;
}

constexpr std::array<unsigned char, 256> buildUpper()
{
    std::array<unsigned char, 256> map{};
    for (unsigned b = 0; b < 256; ++b)
        map[b] = static_cast<unsigned char>(hasCapital(b) ? capitalOf(b) : b);
    return map;
}

constexpr std::array<unsigned char, 256> buildLower()
{
    std::array<unsigned char, 256> map{};
    for (unsigned b = 0; b < 256; ++b)
        map[b] = static_cast<unsigned char>(b);
    for (unsigned b = 0; b < 256; ++b)
        if (hasCapital(b))
            map[capitalOf(b)] = static_cast<unsigned char>(b);
    return map;
}

constexpr std::array<unsigned char, 256> kUpper = buildUpper();
constexpr std::array<unsigned char, 256> kLower = buildLower();

static_assert(kUpper[0xE4] == 0xC4 && kUpper[0xF6] == 0xD6 && kUpper[0xFC] == 0xDC,
              "UPPER maps ä ö ü to Ä Ö Ü");
static_assert(kUpper[0xDF] == 0xDF && kLower[0xDF] == 0xDF, "ß has no capital");

unsigned char u(char c) { return static_cast<unsigned char>(c); }

} // namespace

unsigned char weight(unsigned char byte) { return kWeight[byte]; }

unsigned char byteOfWeight(unsigned char w) { return kOrder[w]; }

int compare(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int wa = kWeight[u(a[i])];
        const int wb = kWeight[u(b[i])];
        if (wa != wb)
            return wa - wb;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string sortKey(std::string_view text)
{
    std::string key(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        key[i] = static_cast<char>(kWeight[u(text[i])]);
    return key;
}

std::string fromSortKey(std::string_view key)
{
    std::string text(key.size(), '\0');
    for (std::size_t i = 0; i < key.size(); ++i)
        text[i] = static_cast<char>(kOrder[u(key[i])]);
    return text;
}

char toUpper(char c) { return static_cast<char>(kUpper[u(c)]); }

char toLower(char c) { return static_cast<char>(kLower[u(c)]); }

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = toUpper(c);
    return result;
}

std::string lower(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = toLower(c);
    return result;
}

} // namespace xbase::collation
