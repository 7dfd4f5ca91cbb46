#include "platform/automation/value.h"

#include "platform/automation/error.h"

namespace platform::automation {

namespace {

[[noreturn]] void wrongType(ValueType expected, ValueType given)
{
    throw AutomationError(AutomationError::Kind::BadArgument,
                          QStringLiteral("a %1 value was expected, %2 given")
                              .arg(typeName(expected), typeName(given)));
}

} // namespace

Value::Value(std::shared_ptr<Object> object)
{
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
    if (type() != ValueType::Integer)
        wrongType(ValueType::Integer, type());
    return std::get<qint64>(m_data);
}

double Value::number() const
{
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
