#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace xbase {

// A calendar date; the empty date (a blank date field) has all parts 0.
struct Date
{
    int year = 0;
    int month = 0;
    int day = 0;

    bool isEmpty() const { return year == 0 && month == 0 && day == 0; }
    bool isValid() const; // empty, or a real day of the Gregorian calendar
    // "dd.mm.yyyy", the German form with century; the empty date gives "  .  .    ".
    std::string toGerman() const;
    // Reads "dd.mm.yyyy"; blanks and "00.00.0000" give the empty date. Throws
    // OperationalError(InvalidArgument) for anything else.
    static Date fromGerman(const std::string &text);

    friend bool operator==(const Date &, const Date &) = default;
};

// A date with a time of day (Visual FoxPro T fields; read only).
struct DateTime
{
    Date date;
    std::uint32_t millisecondsOfDay = 0;

    friend bool operator==(const DateTime &, const DateTime &) = default;
};

// A field value: text (UTF-8) for C and M fields and for types this layer only
// displays, a number for N F I B Y, a logical for L, a date for D, a date and time for T.
using Value = std::variant<std::string, double, bool, Date, DateTime>;

} // namespace xbase
