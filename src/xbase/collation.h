#pragma once

#include <string>
#include <string_view>

// The table layer's one collation for Windows-1252 text. Every index key and every string
// comparison the program makes goes through it, never through the operating system's locale.
// The ordering table itself, with the reasons for its shape, is in collation.cpp.
namespace xbase::collation {

// The position of a byte in the collation order. Distinct bytes have distinct weights, so two
// strings compare equal only when their bytes are equal.
unsigned char weight(unsigned char byte);

// The byte whose weight is `w` (the inverse of `weight`).
unsigned char byteOfWeight(unsigned char w);

// Negative, zero or positive as `a` sorts before, equal to or after `b`. A string that is a
// proper prefix of another sorts first.
int compare(std::string_view a, std::string_view b);

// The weights of `text`, byte by byte: plain byte comparison of two sort keys orders them as
// `compare` orders the texts.
std::string sortKey(std::string_view text);
void sortKey(std::string_view text, char *key);      // writes text.size() bytes
void upperSortKey(std::string_view text, char *key); // sortKey(upper(text)), text.size() bytes
std::string fromSortKey(std::string_view key);
void fromSortKey(std::string_view key, char *text); // writes key.size() bytes

// Letter case as the key expressions' UPPER and LOWER see it, as other xBase engines with the
// German Windows code page give it: a-z and ä ö ü map to their capitals and back; every other
// byte stays (ß, the other accented letters, and ÿ, the conventional "after everything" byte).
char toUpper(char c);
char toLower(char c);
std::string upper(std::string_view text);
std::string lower(std::string_view text);

} // namespace xbase::collation
