#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <variant>

namespace platform::automation {

class Object;

// The kinds of value that travel through automation, as late-bound clients know them.
enum class ValueType { Empty, Text, Integer, Float, Logical, Date, Object };

// One automation value. An object value shares ownership of the object: a server keeps an
// object it handed out alive while a client holds a reference, and a client's reference to a
// remote object releases it when the last copy of the value goes.
class Value
{
public:
    Value() = default;   // empty
    Value(const QString &text) : m_data(text) {}
    Value(const char *text) : m_data(QString::fromUtf8(text)) {}
    Value(qint64 integer) : m_data(integer) {}
    Value(int integer) : m_data(qint64(integer)) {}
    Value(double number) : m_data(number) {}
    Value(bool logical) : m_data(logical) {}
    Value(const QDate &date) : m_data(date) {}   // a null date is the empty date
    Value(std::shared_ptr<Object> object);       // a null pointer gives the empty value

    ValueType type() const { return static_cast<ValueType>(m_data.index()); }
    bool isEmpty() const { return type() == ValueType::Empty; }

    // Each accessor throws AutomationError (BadArgument) when the value is of another type,
    // so a member can take its arguments without checking each one by hand.
    QString text() const;
    // An integer, or a float that is a whole number (clients that send every number as a
    // float; past the 64-bit range the nearest integer there is); a fraction is refused.
    qint64 integer() const;
    double number() const;   // a float or an integer
    bool logical() const;
    QDate date() const;
    std::shared_ptr<Object> object() const;

    // Same type and same content; objects compare by identity.
    friend bool operator==(const Value &a, const Value &b) { return a.m_data == b.m_data; }

private:
    std::variant<std::monostate, QString, qint64, double, bool, QDate, std::shared_ptr<Object>>
        m_data;
};

using Arguments = QList<Value>;

// "text", "integer", ... as the wire and the tools name the types.
QString typeName(ValueType type);

} // namespace platform::automation
