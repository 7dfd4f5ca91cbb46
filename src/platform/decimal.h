#pragma once

#include <QString>

namespace balance {

// Balance values are kept as exact decimals: the number times 10^decimals as a whole number,
// so that sums over many records and the hectare and kilometre quotients do not pick up the
// rounding errors of binary fractions.
__extension__ typedef __int128 ScaledInt;

struct Decimal
{
    ScaledInt scaled = 0;
    int decimals = 0;

    // A table's number (read as a double) with the field's decimals; the field holds no more
    // places than that, so rounding to them gives back the stored text.
    static Decimal fromDouble(double value, int decimals);

    // Without leading or trailing blanks, "." as decimal point, exactly `decimals` places.
    QString text() const;
    // The value as a number, for outputs that take full precision (the workbook's cells).
    double toDouble() const;
    // The value divided by `divisor` with two decimals, rounded half away from zero:
    // 150 m² are "0.02" ha.
    Decimal quotient(int divisor) const;

    Decimal &operator+=(const Decimal &other);
};

} // namespace balance
