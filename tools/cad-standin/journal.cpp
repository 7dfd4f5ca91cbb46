/*
 * Appends one compact JSON line per client action to the journal file and flushes it at once. When
 * no file name was given or the file could not be opened, record does nothing. toJson turns
 * argument values into the JSON used in these lines.
 */
#include "journal.h"

#include <QJsonDocument>

using platform::automation::Value;
using platform::automation::ValueType;

namespace cadstandin {

Journal::Journal(const QString &file) : m_file(file)
{
    if (!file.isEmpty() && !m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        qWarning("cad-standin: cannot write the journal %s", qPrintable(file));
}

void Journal::record(const QString &object, const QString &op, const QString &member,
                     const platform::automation::Arguments &args, bool failed, const QJsonArray &inputs)
{
    // With a closed file nothing is written and the sequence number does not advance.
    if (!m_file.isOpen())
        return;
    QJsonArray values;
    for (const Value &arg : args)
        values.append(toJson(arg));
    // The sequence is incremented before use, so the first entry has seq 1.
    QJsonObject entry{{"seq", ++m_sequence}, {"object", object}, {"op", op}, {"member", member},
                      {"args", values}};
    if (failed)
        entry.insert("failed", true);
    if (!inputs.isEmpty())
        entry.insert("inputs", inputs);
    m_file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    m_file.flush();
}

QJsonValue toJson(const Value &value)
{
    switch (value.type()) {
    case ValueType::Empty: return QJsonValue::Null;
    case ValueType::Text: return value.text();
    // Integers are stored as JSON doubles, which hold them exactly only up to 2^53.
    case ValueType::Integer: return double(value.integer());
    case ValueType::Float: return value.number();
    case ValueType::Logical: return value.logical();
    // Dates are written as d: followed by the ISO date, for example d:2002-01-31.
    case ValueType::Date: return "d:" + value.date().toString(Qt::ISODate);
    case ValueType::Object: return QStringLiteral("object");
    }
    return QJsonValue::Null;
}

} // namespace cadstandin
