#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xbase {

// A single-byte code page of the DBF files: bytes below 0x80 are ASCII, the upper half
// maps through a table. The program works in UTF-8 and converts at the file boundary.
class CodePage
{
public:
    static const CodePage &windows1252();
    static const CodePage &dos437();
    static const CodePage &dos850();

    // The code page a DBF header's language-driver byte names. A byte of 0 (not set)
    // is taken as Windows-1252, the code page of every table this program writes.
    // Throws OperationalError(Unsupported) for code pages this layer does not carry.
    static const CodePage &forLanguageDriver(std::uint8_t driver);

    std::string toUtf8(std::string_view bytes) const;

    // Throws OperationalError(ValueDoesNotFit) naming the first character the code page
    // cannot hold, OperationalError(InvalidArgument) for malformed UTF-8.
    std::string fromUtf8(std::string_view utf8) const;
    // The same into `out` (replacing what it held), for callers that convert often and
    // keep one buffer.
    void fromUtf8(std::string_view utf8, std::string &out) const;

private:
    CodePage(const char *name, const char16_t *upperHalf);
    const char *m_name;
    const char16_t *m_upperHalf; // 128 code points for the bytes 0x80..0xFF
    // The byte of each code point below U+0100 that lies in the upper half (0: none), so
    // the common letters are found without a search.
    std::array<unsigned char, 256> m_byteOfLatin1{};
    // The bytes of the other code points of the upper half (typographic quotes and dashes,
    // the euro sign, box drawing), sorted by code point for a binary search.
    std::vector<std::pair<char32_t, unsigned char>> m_byteOfOthers;
};

// Where the run of bytes below 0x80 (ASCII, the same in every code page here) that starts
// at `pos` ends.
std::size_t asciiRunEnd(std::string_view bytes, std::size_t pos = 0);

} // namespace xbase
