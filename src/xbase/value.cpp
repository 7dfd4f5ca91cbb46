/*
 * Checks, prints and reads Date values in the German dd.mm.yyyy form. The empty date (all parts 0)
 * counts as valid, prints as dots among blanks, and is read back from blanks, that same text or
 * "00.00.0000"; any other text that is not a real day throws OperationalError(InvalidArgument).
 */
#include "xbase/value.h"

#include "xbase/errors.h"

#include <cstdio>

namespace xbase {

bool Date::isValid() const
{
    if (isEmpty())
        return true;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is a leap year and 1900 is not, so 29.02.1900 is refused.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + ((month == 2 && leap) ? 1 : 0);
}

std::string Date::toGerman() const
{
    if (isEmpty())
        return "  .  .    ";
    char text[16];
    // Each part is cut to its width, so the text is always ten characters.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day % 100, month % 100, year % 10000);
    return text;
}

Date Date::fromGerman(const std::string &text)
{
    if (text.find_first_not_of(' ') == std::string::npos || text == "00.00.0000" || text == "  .  .    ")
        return {};
    // Answers -1 on any non-digit: "1a.02.2020" gives day -1, which the check below refuses.
    const auto digits = [&](std::size_t from, std::size_t count) {
        int v = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    // Length and dots are checked before digits runs, so its reads stay within the ten characters.
    if (text.size() == 10 && text[2] == '.' && text[5] == '.') {
        const Date date{digits(6, 4), digits(3, 2), digits(0, 2)};
        if (date.day >= 0 && date.month >= 0 && date.year >= 0 && !date.isEmpty() && date.isValid())
            return date;
    }
    throw OperationalError(OperationalError::Kind::InvalidArgument,
                           "\"" + text + "\" is not a date of the form dd.mm.yyyy");
}

} // namespace xbase
