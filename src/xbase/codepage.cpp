/*
 * Converts text between the single-byte code pages of DBF files and UTF-8. Each CodePage keeps a
 * 128-entry table for the bytes 0x80..0xFF, and its constructor inverts that table into a direct
 * array for code points below U+0100 and a sorted vector for the rest. toUtf8 copies the ASCII
 * runs that asciiRunEnd finds and maps each high byte through the table. fromUtf8 decodes code
 * points with nextCodePoint and looks each one up in the inverse maps, throwing on any character
 * the page lacks. The three pages are function-local statics built on first use, and
 * forLanguageDriver picks one by a header byte.
 */
#include "xbase/codepage.h"

#include <algorithm>

#include "xbase/errors.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace xbase {
namespace {

// The five bytes Windows-1252 leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) map to the C1
// control characters of the same number, so that any byte read comes back unchanged.
constexpr char16_t kWindows1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Older dBASE III tables written under DOS.
constexpr char16_t kDos437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The upper half of DOS 850, chosen by forLanguageDriver for its own list of driver bytes.
constexpr char16_t kDos850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Needs at most three bytes because its only caller passes char16_t table entries, which never
// reach U+10000. For example, 0x20AC becomes E2 82 AC.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `pos`, advancing it; throws on malformed input.
char32_t nextCodePoint(std::string_view s, std::size_t &pos)
{
    const auto bad = [] {
        return OperationalError(OperationalError::Kind::InvalidArgument, "text is not valid UTF-8");
    };
    // Precondition: pos < s.size(). fromUtf8 calls this only after asciiRunEnd has stopped at a
    // byte inside the string.
    const unsigned char lead = static_cast<unsigned char>(s[pos++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        // Stray continuation bytes (0x80..0xBF) and leads from 0xF8 up match none of the three
        // forms.
        throw bad();
    }
    // A sequence cut short by the end of the text is rejected before any of its continuation bytes
    // is read.
    if (pos + extra > s.size())
        throw bad();
    for (int i = 0; i < extra; ++i) {
        const unsigned char b = static_cast<unsigned char>(s[pos++]);
        if ((b & 0xC0) != 0x80)
            throw bad();
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, such as C0 80 decoding to 0 with one extra byte (below 0x80). Also
    // rejects values past U+10FFFF and UTF-16 surrogates. Entry 0 is never used, since extra is at
    // least 1 here.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        throw bad();
    return c;
}

} // namespace

// Field texts are mostly ASCII and padded to their width, so eight bytes are looked at
// together until one of them has its high bit set; the lowest such bit is the first byte
// of the run's end.
std::size_t asciiRunEnd(std::string_view bytes, std::size_t pos)
{
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    for (std::uint64_t eight = 0; pos + sizeof eight <= bytes.size(); pos += sizeof eight) {
        // memcpy reads the eight bytes without relying on their alignment.
        std::memcpy(&eight, bytes.data() + pos, sizeof eight);
        if (const std::uint64_t high = eight & highBits) {
            // On little-endian the first byte is the lowest. For example, with bytes "AB" followed
            // by 0xE9, high is 0x80 << 16, countr_zero gives 23, and 23 / 8 = 2, so the run ends
            // at pos + 2.
            if constexpr (std::endian::native == std::endian::little)
                return pos + std::size_t(std::countr_zero(high)) / 8;
            else
                return pos + std::size_t(std::countl_zero(high)) / 8;
        }
    }
    // Checks the fewer than eight bytes left at the tail one at a time.
    while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80)
        ++pos;
    return pos;
}

CodePage::CodePage(const char *name, const char16_t *upperHalf) : m_name(name), m_upperHalf(upperHalf)
{
    for (int i = 127; i >= 0; --i) // the first byte wins where two show the same character
        if (m_upperHalf[i] < 0x100)
            m_byteOfLatin1[m_upperHalf[i]] = static_cast<unsigned char>(0x80 + i);
    // Entries at or above U+0100 cannot index the 256-entry array, so they go into the searched
    // vector.
    for (int i = 0; i < 128; ++i)
        if (m_upperHalf[i] >= 0x100)
            m_byteOfOthers.emplace_back(m_upperHalf[i], static_cast<unsigned char>(0x80 + i));
    std::sort(m_byteOfOthers.begin(), m_byteOfOthers.end()); // equal characters by byte, the first first
}

// Each page is a function-local static built once, so the returned reference stays valid for the
// rest of the program.
const CodePage &CodePage::windows1252()
{
    static const CodePage page("Windows-1252", kWindows1252);
    return page;
}

const CodePage &CodePage::dos437()
{
    static const CodePage page("DOS 437", kDos437);
    return page;
}

const CodePage &CodePage::dos850()
{
    static const CodePage page("DOS 850", kDos850);
    return page;
}

const CodePage &CodePage::forLanguageDriver(std::uint8_t driver)
{
    switch (driver) {
    case 0x00: case 0x03: case 0x57: case 0x58: case 0x59:
        return windows1252();
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18:
    case 0x19: case 0x1B:
        return dos437();
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A:
    case 0x1D:
        return dos850();
    default:
        break;
    }
    // "0x" plus two hex digits plus the terminator fits in eight bytes.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", driver);
    throw OperationalError(OperationalError::Kind::Unsupported,
                           std::string("the table's language driver ") + hex +
                               " names a code page this program does not read");
}

// Each turn copies one ASCII run and then converts the single high byte that ended it. For
// example, byte 0xE4 uses table entry 0x64.
std::string CodePage::toUtf8(std::string_view bytes) const
{
    std::string out;
    // Every byte yields at least one UTF-8 byte, so the input size is a lower bound for the
    // output.
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t ascii = asciiRunEnd(bytes, pos);
        out.append(bytes.data() + pos, ascii - pos);
        if (ascii < bytes.size())
            appendUtf8(out, m_upperHalf[static_cast<unsigned char>(bytes[ascii]) - 0x80]);
        // Steps past the converted byte. When the run reached the end, this moves past the end and
        // stops the loop.
        pos = ascii + 1;
    }
    return out;
}

std::string CodePage::fromUtf8(std::string_view utf8) const
{
    std::string out;
    fromUtf8(utf8, out);
    return out;
}

void CodePage::fromUtf8(std::string_view utf8, std::string &out) const
{
    out.resize(utf8.size()); // every character takes one byte here, at least one in UTF-8
    char *const begin = out.data();
    char *to = begin;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t ascii = asciiRunEnd(utf8, pos); // the same in every code page here
        std::memcpy(to, utf8.data() + pos, ascii - pos);
        to += ascii - pos;
        pos = ascii;
        // Stops here so that nextCodePoint is never called with pos at the end.
        if (pos == utf8.size())
            break;
        // Kept so that the error can quote the whole offending UTF-8 sequence rather than its last
        // byte.
        const std::size_t start = pos;
        const char32_t c = nextCodePoint(utf8, pos);
        int found = -1;
        if (c < 0x100) {
            // Zero means no byte, since every real entry is 0x80 or higher.
            if (m_byteOfLatin1[c] != 0)
                found = m_byteOfLatin1[c] - 0x80;
        } else if (const auto hit = std::lower_bound(m_byteOfOthers.begin(), m_byteOfOthers.end(),
                                                      std::pair<char32_t, unsigned char>(c, 0));
                   hit != m_byteOfOthers.end() && hit->first == c) {
            // Searching with byte 0 lands on the lowest byte that holds c. That follows the same
            // first-byte-wins rule as the Latin-1 array.
            found = hit->second - 0x80;
        }
        if (found < 0) {
            const std::string character(utf8.substr(start, pos - start));
            throw OperationalError(OperationalError::Kind::ValueDoesNotFit,
                                   "Das Zeichen „" + character + "“ lässt sich in dieser Tabelle nicht speichern (sie ist in " +
                                       m_name + " geschrieben).");
        }
        *to++ = char(0x80 + found);
    }
    // Cuts the buffer down from the input's length to the bytes actually written.
    out.resize(std::size_t(to - begin));
}

} // namespace xbase
