#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace testsupport {

// Test texts are written in UTF-8; tables hold Windows-1252. Letters up to U+00FF have the
// same number in both, which is all the tests need.
inline std::string w1252(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
            if (cp > 0xFF)
                throw std::invalid_argument("not a Latin-1 letter");
            out += static_cast<char>(cp);
        } else {
            throw std::invalid_argument("not a Latin-1 letter");
        }
    }
    return out;
}

} // namespace testsupport
