/*
 * Fixed-point decimal arithmetic on a 128-bit scaled whole number. Values come in from doubles,
 * rounded to a field's places or to 15 significant digits. They are summed by aligning places,
 * divided under one rounding rule, and go out as text or double.
 */
#include "platform/decimal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

ScaledInt powerOfTen(int exponent)
{
    ScaledInt power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

// Whole-number division rounded half away from zero.
ScaledInt divideRounded(ScaledInt dividend, ScaledInt divisor)
{
    const bool negative = (dividend < 0) != (divisor < 0);
    const ScaledInt a = dividend < 0 ? -dividend : dividend;
    const ScaledInt b = divisor < 0 ? -divisor : divisor;
    // Adding half the divisor before truncating rounds half away from zero on the magnitudes: 150
    // m² to hectares with 2 places divides 15000 by 10000, giving (15000 + 5000) / 10000 = 2; the
    // sign is put back afterwards.
    const ScaledInt rounded = (a + b / 2) / b;
    return negative ? -rounded : rounded;
}

QString digitsOf(ScaledInt value)
{
    // Zero and values in the 64-bit range go through Qt's formatting; larger ones are built digit
    // by digit, lowest first.
    if (value <= std::numeric_limits<qint64>::max())
        return QString::number(static_cast<qint64>(value));
    QString digits;
    while (value > 0) {
        digits.prepend(QChar(u'0' + char16_t(value % 10)));
        value /= 10;
    }
    return digits;
}

} // namespace

Decimal Decimal::fromDouble(double value, int decimals)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    const double power = decimals >= 0 && decimals <= 10 ? powers[decimals] : std::pow(10.0, decimals);
    return {static_cast<ScaledInt>(std::round(value * power)), decimals};
}

QString Decimal::text() const
{
    const bool negative = scaled < 0;
    QString digits = digitsOf(negative ? -scaled : scaled);
    if (decimals > 0) {
        // Scaled 5 with 2 places gives "5", padded to "005" so that a digit stays before the
        // point, then "0.05".
        if (digits.size() <= decimals)
            digits.prepend(QString(decimals + 1 - int(digits.size()), u'0'));
        digits.insert(digits.size() - decimals, u'.');
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

double Decimal::toDouble() const { return static_cast<double>(scaled) / static_cast<double>(powerOfTen(decimals)); }

Decimal Decimal::fromSignificantDigits(double value)
{
    if (value == 0 || !std::isfinite(value))
        return {};
    // For 0.1 + 0.2 the exponent is -1, giving 15 places and so 15 significant digits; 12345.6
    // gets 10 places.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    return fromDouble(value, std::clamp(14 - exponent, 0, 15));
}

Decimal Decimal::quotient(const Decimal &divisor, int places) const
{
    if (divisor.scaled == 0)
        return {0, places};
    return {divideRounded(scaled * powerOfTen(places + divisor.decimals), divisor.scaled * powerOfTen(decimals)),
            places};
}

Decimal &Decimal::operator+=(const Decimal &other)
{
    // The sum keeps the larger number of places: 1.5 (15, 1) plus 0.25 (25, 2) becomes 150 + 25 =
    // 175 with 2 places.
    if (other.decimals > decimals) {
        scaled *= powerOfTen(other.decimals - decimals);
        decimals = other.decimals;
    }
    scaled += other.scaled * powerOfTen(decimals - other.decimals);
    return *this;
}

} // namespace platform
