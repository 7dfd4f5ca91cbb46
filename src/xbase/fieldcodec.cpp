/*
 * Converts between the raw bytes of one DBF field and a Value. decode picks a parser by field type
 * and throws CorruptFile, naming the file and place, when stored bytes do not parse. encode writes
 * a string, number, date or logical into the field's bytes at `out` and refuses a wrong kind of
 * value, a number that does not fit, and any field type other than C, N, F, D and L.
 * writeFixedPoint turns numbers into right-aligned fixed-point text for encode, fixedPointText and
 * formatNumber; it handles common numbers with integer digit arithmetic and passes the rest to
 * printf. Helpers at the end read and write null-flag bits and memo block pointers in binary or
 * text form.
 */
#include "xbase/fieldcodec.h"

#include "xbase/errors.h"
#include "xbase/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace xbase::codec {
namespace {

using namespace format;

[[noreturn]] void corrupt(const Field &field, const Place &place, const std::string &what)
{
    // Every decoding error goes through here, so the message always carries the file, the place's
    // offset and a "field NAME: " prefix.
    throw CorruptFile(place.file.string(), place.offset, "field " + field.name + ": " + what);
}

// "field X: "<bytes>" is not <what>", built by appending (operator+ on a literal trips a
// false -Wrestrict of g++ 12 at -O3).
[[noreturn]] void notA(const Field &field, const Place &place, std::string_view bytes, const char *what)
{
    std::string message = "\"";
    message.append(bytes);
    message.append("\" is not ");
    message.append(what);
    corrupt(field, place, message);
}

std::string_view trimmed(std::string_view text)
{
    // Only spaces are stripped; an all-blank or empty input gives an empty view.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Digits with at most one point and a '-' in front, then an exponent ("E", a sign, digits)
// if any: what other programs write into number fields ("1.5E+03" for a number that fixed
// point cannot show).
bool isNumberText(std::string_view text)
{
    // A leading '+' is not accepted here; decodeNumber strips it first. "-1.5E+03" passes, while
    // ".", "1e", "1.2.3" and "12a" fail.
    std::size_t i = text.starts_with('-') ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digit = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (!digit)
        return false;
    if (i == text.size())
        return true;
    if (text[i] != 'E' && text[i] != 'e')
        return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i == text.size())
        return false;
    return std::all_of(text.begin() + std::ptrdiff_t(i), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

double decodeNumber(const Field &field, std::string_view bytes, const Place &place)
{
    std::string_view text = trimmed(bytes);
    // Blanks, or the mark of a number too large for the field: no number.
    if (text.find_first_not_of(kNumberOverflowMark) == std::string_view::npos)
        return 0.0;
    if (text.front() == '+')
        text.remove_prefix(1);
    if (!isNumberText(text))
        notA(field, place, bytes, "a number");
    double value = 0.0;
    // from_chars must consume the whole text; an exponent too large for a double gives an error
    // code and is reported as not a number.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        notA(field, place, bytes, "a number");
    return value;
}

Date decodeDate(const Field &field, std::string_view bytes, const Place &place)
{
    // Reads eight bytes, split as YYYYMMDD with widths 4, 2 and 2, and assumes the field is at
    // least that long.
    if (trimmed(bytes).empty() || bytes == "00000000")
        return {};
    int parts[3] = {};
    const int widths[3] = {4, 2, 2};
    std::size_t pos = 0;
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < widths[p]; ++i, ++pos) {
            if (bytes[pos] < '0' || bytes[pos] > '9')
                notA(field, place, bytes, "a date");
            parts[p] = parts[p] * 10 + (bytes[pos] - '0');
        }
    }
    const Date date{parts[0], parts[1], parts[2]};
    // Eight digits can still be refused here, for instance when the month part is 13.
    if (date.isEmpty() || !date.isValid())
        notA(field, place, bytes, "a date");
    return date;
}

bool decodeLogical(const Field &field, std::string_view bytes, const Place &place)
{
    // Only the first byte counts; blank, '?' and NUL read as false, and any other byte is corrupt.
    switch (bytes[0]) {
    case 'T': case 't': case 'Y': case 'y':
        return true;
    case 'F': case 'f': case 'N': case 'n': case ' ': case '?': case '\0':
        return false;
    default:
        notA(field, place, bytes, "a logical value");
    }
}

DateTime decodeDateTime(const Field &field, std::string_view bytes, const Place &place)
{
    // Eight little-endian bytes: a signed 32-bit Julian day number, then milliseconds since
    // midnight. Both zero means an empty value.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::int64_t julian = std::int32_t(readLe32(p));
    const std::uint32_t ms = readLe32(p + 4);
    if (julian == 0 && ms == 0)
        return {};
    // These day numbers bound years 1 to 9999, and a time must be under 86,400,000 ms, one day, so
    // the integer conversion below stays in range.
    constexpr std::int64_t kFirstOfYear1 = 1721426, kLastOfYear9999 = 5373484;
    if (julian < kFirstOfYear1 || julian > kLastOfYear9999 || ms >= 86400000u)
        corrupt(field, place, "not a date and time");
    // Julian day number to Gregorian date (Fliegel and Van Flandern).
    std::int64_t l = julian + 68569;
    const std::int64_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    const std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const std::int64_t j = 80 * l / 2447;
    const int day = int(l - 2447 * j / 80);
    l = j / 11;
    const int month = int(j + 2 - 12 * l);
    const int year = int(100 * (n - 49) + i + l);
    return DateTime{Date{year, month, day}, ms};
}

const char *kindName(char type)
{
    // Used only to word the wrong-kind error message.
    switch (type) {
    case 'C': return "text";
    case 'N': case 'F': return "a number";
    case 'D': return "a date";
    case 'L': return "a logical value";
    default: return "nothing";
    }
}

[[noreturn]] void wrongKind(const Field &field)
{
    throw OperationalError(OperationalError::Kind::InvalidArgument,
                           "field " + field.name + " (type " + field.type + ") takes " + kindName(field.type));
}

} // namespace

Value decode(const Field &field, std::string_view bytes, const CodePage &codePage, const Place &place)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    switch (field.type) {
    case 'N': case 'F': return decodeNumber(field, bytes, place);
    case 'D': return decodeDate(field, bytes, place);
    case 'L': return decodeLogical(field, bytes, place);
    case 'I': return double(std::int32_t(readLe32(p)));
    case 'B': {
        const std::uint64_t bits = readLe64(p);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 'Y': return double(std::int64_t(readLe64(p))) / 10000.0;
    case 'T': return decodeDateTime(field, bytes, place);
    default: return codePage.toUtf8(bytes);
    }
}

namespace {

// writeFixedPoint for the numbers whose digits printf has to find. Out of line, so that
// its buffer costs the common numbers nothing.
[[gnu::noinline]] bool writePrinted(bool negative, double magnitude, int length, int decimals, char *out)
{
    // snprintf returns the length it needed, so text longer than the field returns false before
    // `out` is touched; otherwise the text is right-aligned behind blanks.
    char text[400];
    const int size = std::snprintf(text, sizeof text, "%s%.*f", negative ? "-" : "", decimals, magnitude);
    if (size <= 0 || size > length)
        return false;
    std::memset(out, ' ', std::size_t(length - size));
    std::memcpy(out + (length - size), text, std::size_t(size));
    return true;
}

// fixedPointText into `out` (`length` bytes); false, with `out` untouched, when the number
// needs more room.
bool writeFixedPoint(double value, int length, int decimals, char *out)
{
    // Refusing magnitudes of 1e300 and above keeps the printf fallback's integer digits well
    // inside its 400-byte buffer.
    if (length <= 0 || !std::isfinite(value) || std::fabs(value) >= 1e300)
        return false;
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool smallScale = decimals >= 0 && decimals <= 15;
    const double scale = smallScale ? kPowersOfTen[decimals] : std::pow(10.0, decimals);
    double magnitude = std::fabs(value);
    // The small addend absorbs binary representation error; beyond 2^53 there is nothing
    // left to round.
    if (magnitude * scale < 9007199254740992.0) {
        // Truncation is the floor here: the value is not negative.
        std::uint64_t units = std::uint64_t(magnitude * scale + 0.5 + 1e-9);
        // Below 2^52 the digits of the rounded integer are exactly what printing
        // units / scale with `decimals` decimals gives, without the cost of printf.
        if (smallScale && units < (std::uint64_t(1) << 52)) {
            static constexpr std::uint64_t kDigitLimits[] = { // 10^n: the first number of n + 1 digits
                1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000,
                100000000000, 1000000000000, 10000000000000, 100000000000000, 1000000000000000};
            // No minus sign when the value rounds to zero: -0.001 with 2 decimals gives "0.00".
            const bool negative = value < 0 && units != 0;
            // Room for the digits, one before the point at least and the zeros before the
            // decimals included; below 2^52 there are 16 digits at most.
            const int room = length - (decimals > 0 ? 1 : 0) - (negative ? 1 : 0);
            // When room is 16 or more, every units value below 2^52 fits, so no table lookup is
            // needed.
            if (room < decimals + 1 || (room < 16 && units >= kDigitLimits[room]))
                return false;
            char *p = out + length; // written from the last digit backwards
            // Each entry of the pair table holds two digits, so each step writes two digits with
            // one division by 100.
            static constexpr char kPairs[] = "0001020304050607080910111213141516171819"
                                             "2021222324252627282930313233343536373839"
                                             "4041424344454647484950515253545556575859"
                                             "6061626364656667686970717273747576777879"
                                             "8081828384858687888990919293949596979899";
            // The decimals are written first, from their last digit, two at a time, plus one
            // single digit when the count is odd; leading zeros of the fraction come out because
            // units is simply divided down.
            if (decimals > 0) {
                int n = decimals;
                for (; n >= 2; n -= 2) {
                    p -= 2;
                    std::memcpy(p, kPairs + 2 * (units % 100), 2);
                    units /= 100;
                }
                if (n == 1) {
                    *--p = char('0' + units % 10);
                    units /= 10;
                }
                *--p = '.';
            }
            // The integer part follows; units of 0 still writes one '0', so there is always a
            // digit before the point.
            for (; units >= 100; units /= 100) {
                p -= 2;
                std::memcpy(p, kPairs + 2 * (units % 100), 2);
            }
            if (units >= 10) {
                p -= 2;
                std::memcpy(p, kPairs + 2 * units, 2);
            } else {
                *--p = char('0' + units);
            }
            if (negative)
                *--p = '-';
            // Whatever room the digits and sign left is filled with blanks on the left.
            std::memset(out, ' ', std::size_t(p - out));
            return true;
        }
        // The rounded value goes to printf, so both paths round the same way; above 2^53 the
        // magnitude is left as it was.
        magnitude = double(units) / scale;
    }
    return writePrinted(value < 0 && magnitude != 0, magnitude, length, decimals, out);
}

// `bytes`, cut or padded with blanks to `length`. Out of line: inlined where the length is
// known to be a field's (at most 255), the compiler copies with string instructions, which
// cost more at these sizes than the library's copies.
[[gnu::noinline]] void copyPadded(char *out, std::string_view bytes, std::size_t length)
{
    // Text is cut to `length` or padded on the right with blanks.
    const std::size_t kept = std::min(bytes.size(), length);
    std::memcpy(out, bytes.data(), kept);
    std::memset(out + kept, ' ', length - kept);
}

[[noreturn]] void numberDoesNotFit(double value, int length, int decimals, const std::string &where)
{
    char shown[64];
    // 17 significant digits tell any two doubles apart in the message.
    std::snprintf(shown, sizeof shown, "%.*g", 17, value);
    throw OperationalError(OperationalError::Kind::ValueDoesNotFit,
                           where + "the number " + shown + " does not fit a numeric field of width " +
                               std::to_string(length) + " with " + std::to_string(decimals) + " decimals");
}

} // namespace

std::optional<std::string> fixedPointText(double value, int length, int decimals)
{
    // fixedPointText gives nullopt and formatNumber throws when the number does not fit; a
    // negative length gives an empty buffer that writeFixedPoint refuses.
    std::string text(std::size_t(std::max(length, 0)), ' ');
    if (!writeFixedPoint(value, length, decimals, text.data()))
        return std::nullopt;
    return text;
}

std::string formatNumber(double value, int length, int decimals)
{
    std::string text(std::size_t(std::max(length, 0)), ' ');
    if (!writeFixedPoint(value, length, decimals, text.data()))
        numberDoesNotFit(value, length, decimals, "");
    return text;
}

void encode(const Field &field, const Value &value, char *out, const CodePage &codePage, Cut cut)
{
    switch (field.type) {
    case 'C': {
        const auto *text = std::get_if<std::string>(&value);
        if (!text)
            wrongKind(field);
        // ASCII text is the same in every code page here and needs no converted copy.
        const bool ascii = asciiRunEnd(*text) == text->size();
        // The thread_local buffer keeps its capacity between calls on one thread; `bytes` may
        // point into it and is used before encode returns.
        thread_local std::string converted;
        if (!ascii)
            codePage.fromUtf8(*text, converted);
        const std::string_view bytes = ascii ? std::string_view(*text) : std::string_view(converted);
        // Under Cut::Refused only a non-blank byte past the field length is refused: with length
        // 3, "ABC  " is written as "ABC", "ABCD" throws.
        if (cut == Cut::Refused && bytes.size() > field.length &&
            bytes.find_first_not_of(' ', field.length) != std::string_view::npos)
            throw OperationalError(OperationalError::Kind::ValueDoesNotFit,
                                   "the text \"" + *text + "\" is longer than the key field " + field.name + " (" +
                                       std::to_string(field.length) +
                                       " characters); cut, it could stand for another record's key");
        copyPadded(out, bytes, field.length);
        return;
    }
    case 'N': case 'F': {
        const auto *number = std::get_if<double>(&value);
        if (!number)
            wrongKind(field);
        // On failure writeFixedPoint leaves `out` untouched, so the record keeps its previous
        // bytes when this throws.
        if (!writeFixedPoint(*number, field.length, field.decimals, out)) // writes only what fits
            numberDoesNotFit(*number, field.length, field.decimals, "field " + field.name + ": ");
        return;
    }
    case 'D': {
        const auto *date = std::get_if<Date>(&value);
        if (!date)
            wrongKind(field);
        // An invalid date is refused; an empty date is written as eight blanks, which decodeDate
        // reads back as empty.
        if (!date->isValid())
            throw OperationalError(OperationalError::Kind::InvalidArgument,
                                   "field " + field.name + ": " + date->toGerman() + " is not a date");
        char text[16];
        if (date->isEmpty())
            std::memset(text, ' ', 8);
        else
            std::snprintf(text, sizeof text, "%04d%02d%02d", date->year, date->month, date->day);
        std::memcpy(out, text, 8);
        return;
    }
    case 'L': {
        const auto *logical = std::get_if<bool>(&value);
        if (!logical)
            wrongKind(field);
        *out = *logical ? 'T' : 'F';
        return;
    }
    // I, B, Y, T, memo and all other types are refused on write.
    default:
        throw OperationalError(OperationalError::Kind::Unsupported,
                               "field " + field.name + " of type " + field.type + " is read only here");
    }
}

// No bounds check on bit.byte; a mask of 0 always reads as false, and setFlag with it changes
// nothing.
bool flagSet(FlagBit bit, std::string_view record) { return (std::uint8_t(record[bit.byte]) & bit.mask) != 0; }

void setFlag(FlagBit bit, char *record, bool set)
{
    if (set)
        record[bit.byte] = char(std::uint8_t(record[bit.byte]) | bit.mask);
    else
        record[bit.byte] = char(std::uint8_t(record[bit.byte]) & ~bit.mask);
}

std::uint32_t memoBlock(const Field &field, std::string_view bytes, const Place &place)
{
    // Binary pointers are a little-endian 32-bit number; text pointers are decimal digits with
    // blanks around them, and all blanks read as block 0.
    if (field.length == kMemoPointerBinaryLength)
        return readLe32(reinterpret_cast<const unsigned char *>(bytes.data()));
    const std::string_view text = trimmed(bytes);
    std::uint64_t block = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            notA(field, place, bytes, "a memo block number");
        block = block * 10 + std::uint64_t(c - '0');
    }
    // Numbers that need more than 32 bits are corrupt.
    if (block > 0xFFFFFFFFu)
        corrupt(field, place, "memo block number " + std::string(text) + " is too large");
    return std::uint32_t(block);
}

void setMemoBlock(const Field &field, char *out, std::uint32_t block)
{
    if (field.length == kMemoPointerBinaryLength) {
        writeLe32(reinterpret_cast<unsigned char *>(out), block);
        return;
    }
    char text[16];
    // Block 0 is written as blanks, so memoBlock reads it back as 0; other blocks are
    // right-aligned by %10u.
    if (block == 0)
        std::memset(text, ' ', kMemoPointerTextLength);
    else
        std::snprintf(text, sizeof text, "%10u", block);
    std::memcpy(out, text, kMemoPointerTextLength);
}

} // namespace xbase::codec
