// The collation of the table layer.
//
// Design notes
//  1. One ordering of all 256 Windows-1252 bytes, given below as the sequence `kOrder`; a
//     byte's weight is its position there. The order is a permutation (checked at compile
//     time), so the collation is a total order in which only identical strings are equal:
//     an exact seek and an equality test agree byte for byte.
//  2. The order is the one other xBase engines use with the German Windows code page, so
//     an index written by them or by us reads the same in both: control characters, blank,
//     ASCII punctuation and digits as bytes; then the letters A-Z, each followed by its small
//     letter and Ä Ö Ü (capital, small) after A, O and U; then [ \ ] ^ _ `; then ß (it has no
//     capital, so an upper-case key keeps it and it sorts after every capital); then every
//     other byte in byte order (other accented letters included). Weights are single
//     level: the first differing byte decides.
//  3. UPPER and LOWER change only a-z and ä ö ü (as those engines' UPPER does): other
//     accented letters keep their case, so keys built with UPPER match theirs byte for byte.
//  4. Byte 255 (ÿ) is the last of all, so "key + chr(255)" bounds every key that begins with
//     "key", as range scopes expect.

#include "xbase/collation.h"

#include <cstdint>
#include <cstring>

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
    for (unsigned letter = 'A'; letter <= 'Z'; ++letter) {
        put(letter);
        put(letter + 0x20);
        const unsigned umlaut = letter == 'A' ? 0xC4 : letter == 'O' ? 0xD6 : letter == 'U' ? 0xDC : 0;
        if (umlaut != 0) {
            put(umlaut);
            put(umlaut + 0x20);
        }
    }
    putRange(0x5B, 0x60); // [ \ ] ^ _ `
    put(0xDF);            // ß
    for (unsigned b = 0x7B; b <= 0xFF; ++b)
        if (!placed[b])
            put(b);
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

constexpr bool hasCapital(unsigned b) { return (b >= 'a' && b <= 'z') || b == 0xE4 || b == 0xF6 || b == 0xFC; }

constexpr unsigned capitalOf(unsigned b) { return b - 0x20; }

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

constexpr std::array<unsigned char, 256> buildUpperWeights()
{
    std::array<unsigned char, 256> weights{};
    for (std::size_t b = 0; b < 256; ++b)
        weights[b] = kWeight[kUpper[b]];
    return weights;
}

constexpr std::array<unsigned char, 256> kUpperWeight = buildUpperWeights(); // sort keys of UPPER keys in one step

unsigned char u(char c) { return static_cast<unsigned char>(c); }

} // namespace

unsigned char weight(unsigned char byte) { return kWeight[byte]; }

unsigned char byteOfWeight(unsigned char w) { return kOrder[w]; }

int compare(std::string_view a, std::string_view b)
{
    // Equal bytes have equal weights and distinct bytes distinct ones: the first byte that
    // differs decides, and the common part before it is skipped eight bytes at a time.
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            break;
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return int(kWeight[u(a[i])]) - int(kWeight[u(b[i])]);
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string sortKey(std::string_view text)
{
    std::string key(text.size(), '\0');
    sortKey(text, key.data());
    return key;
}

void sortKey(std::string_view text, char *key)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        key[i] = static_cast<char>(kWeight[u(text[i])]);
}

std::string fromSortKey(std::string_view key)
{
    std::string text(key.size(), '\0');
    fromSortKey(key, text.data());
    return text;
}

void fromSortKey(std::string_view key, char *text)
{
    for (std::size_t i = 0; i < key.size(); ++i)
        text[i] = static_cast<char>(kOrder[u(key[i])]);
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

void upperSortKey(std::string_view text, char *key)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        key[i] = static_cast<char>(kUpperWeight[u(text[i])]);
}

std::string lower(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = toLower(c);
    return result;
}

} // namespace xbase::collation
