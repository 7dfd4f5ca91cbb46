#pragma once

#include <QString>

namespace platform {

// Exact decimals for the numbers the program puts out: the number times 10^decimals as a
// whole number, so that sums over many records and quotients such as hectares do not pick up
// the rounding errors of binary fractions, and every output rounds the same way.
__extension__ typedef __int128 ScaledInt;

struct Decimal
{
    ScaledInt scaled = 0;
    int decimals = 0;

    // A number with `decimals` places (a table field's own); the field holds no more places
    // than that, so rounding to them gives back the stored text.
    static Decimal fromDouble(double value, int decimals);
    // A number whose places are not known: its first 15 significant digits, which is what a
    // double holds of a decimal text (0.1 + 0.2 is 0.3).
    static Decimal fromSignificantDigits(double value);

    // Without leading or trailing blanks, "." as decimal point, exactly `decimals` places.
    QString text() const;
    // The value as a number, for outputs that take full precision (the workbook's cells).
    double toDouble() const;
    // The value divided by `divisor` with `places` decimals, rounded half away from zero: the
    // one rounding rule of every output. 150 m² / 10000 are "0.02" ha, -150 give "-0.02".
    Decimal quotient(const Decimal &divisor, int places) const;
    // Divided by a whole number, with two decimals (hectares, kilometres).
    Decimal quotient(int divisor) const { return quotient(Decimal{divisor, 0}, 2); }

    Decimal &operator+=(const Decimal &other);
};

} // namespace platform
