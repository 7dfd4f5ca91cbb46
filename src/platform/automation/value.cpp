/*
 * Implements the checked accessors of Value and the names of its types. Each accessor compares
 * type(), the index of the variant's active alternative, with the kind it serves and throws
 * BadArgument with a German message naming the expected and the given kind. integer() and number()
 * also accept the other numeric kind: a float passes through wholeNumberOf, and an integer widens
 * to double. typeName gives the English names used on the wire.
 */
#include "platform/automation/value.h"

#include "platform/automation/error.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace platform::automation {

namespace {

// The kind of a value as the German refusal names it.
QString germanKind(ValueType type)
{
    // Each phrase carries its article, so it fits the sentence of wrongType as it stands.
    switch (type) {
    case ValueType::Empty: return QStringLiteral("ein leerer Wert");
    case ValueType::Text: return QStringLiteral("ein Text");
    case ValueType::Integer: return QStringLiteral("eine ganze Zahl");
    case ValueType::Float: return QStringLiteral("eine Zahl");
    case ValueType::Logical: return QStringLiteral("ein Wahrheitswert");
    case ValueType::Date: return QStringLiteral("ein Datum");
    case ValueType::Object: return QStringLiteral("ein Objekt");
    }
    return {};
}

[[noreturn]] void wrongType(ValueType expected, ValueType given)
{
    throw AutomationError(AutomationError::Kind::BadArgument,
                          QStringLiteral("Erwartet war %1, übergeben wurde %2.").arg(germanKind(expected), germanKind(given)));
}

// Many clients send every number as a float: a whole one counts as that integer, one past the
// 64-bit range as the nearest there is (the members refuse or limit it as they do an integer).
qint64 wholeNumberOf(double number)
{
    // NaN, infinities and fractions are refused: 2.5 fails here, while 3.0 passes and gives 3.
    if (!std::isfinite(number) || std::trunc(number) != number)
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("Erwartet war eine ganze Zahl, übergeben wurde die Zahl %1.")
                                  .arg(QString::number(number, 'g', QLocale::FloatingPointShortest)));
    // 2^63 is exact as a double, so every double at or above it lies past qint64; 1e19 gives the
    // maximum.
    constexpr double limit = 9223372036854775808.0;   // 2^63, the first float past the range
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    // The test is strict because -2^63 itself is the qint64 minimum and converts exactly.
    if (number < -limit)
        return std::numeric_limits<qint64>::min();
    // The number is whole and in range here, so the conversion is exact.
    return qint64(number);
}

} // namespace

Value::Value(std::shared_ptr<Object> object)
{
    // A null pointer leaves the monostate, so an Object value never holds null and object() never
    // returns one.
    if (object)
        m_data = std::move(object);
}

QString Value::text() const
{
    if (type() != ValueType::Text)
        wrongType(ValueType::Text, type());
    return std::get<QString>(m_data);
}

qint64 Value::integer() const
{
    if (type() == ValueType::Float)
        return wholeNumberOf(std::get<double>(m_data));
    if (type() != ValueType::Integer)
        wrongType(ValueType::Integer, type());
    return std::get<qint64>(m_data);
}

double Value::number() const
{
    // Integers with a magnitude above 2^53 may round in this conversion.
    if (type() == ValueType::Integer)
        return double(std::get<qint64>(m_data));
    if (type() != ValueType::Float)
        wrongType(ValueType::Float, type());
    return std::get<double>(m_data);
}

bool Value::logical() const
{
    if (type() != ValueType::Logical)
        wrongType(ValueType::Logical, type());
    return std::get<bool>(m_data);
}

QDate Value::date() const
{
    if (type() != ValueType::Date)
        wrongType(ValueType::Date, type());
    return std::get<QDate>(m_data);
}

std::shared_ptr<Object> Value::object() const
{
    if (type() != ValueType::Object)
        wrongType(ValueType::Object, type());
    return std::get<std::shared_ptr<Object>>(m_data);
}

QString typeName(ValueType type)
{
    switch (type) {
    case ValueType::Empty: return QStringLiteral("empty");
    case ValueType::Text: return QStringLiteral("text");
    case ValueType::Integer: return QStringLiteral("integer");
    case ValueType::Float: return QStringLiteral("float");
    case ValueType::Logical: return QStringLiteral("logical");
    case ValueType::Date: return QStringLiteral("date");
    case ValueType::Object: return QStringLiteral("object");
    }
    return {};
}

} // namespace platform::automation
