#include "core/mycomdbserver.h"

#include "platform/automation/error.h"

#include <QDate>

namespace core {

using platform::automation::Arguments;
using platform::automation::AutomationError;
using platform::automation::Value;
using platform::automation::ValueType;

namespace {

const QString dateFormat = QStringLiteral("dd.MM.yyyy");

Value valueOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return Value(value.toString());
    case QMetaType::Bool: return Value(value.toBool());
    case QMetaType::QDate: return Value(value.toDate());
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong: return Value(value.toDouble());
    default: return Value();
    }
}

QVariant fieldValueOf(const Value &value)
{
    switch (value.type()) {
    case ValueType::Text: return value.text();
    case ValueType::Integer:
    case ValueType::Float: return value.number();
    case ValueType::Logical: return value.logical();
    case ValueType::Date: return value.date();
    case ValueType::Empty: return QVariant();
    case ValueType::Object: break;
    }
    throw AutomationError(AutomationError::Kind::BadArgument, QStringLiteral("an object is no field value"));
}

} // namespace

MYCOMDBSERVER::MYCOMDBSERVER(const QString &file) : maker::MYSERVER(file, true, false, QStringLiteral("DBFCDX"))
{
    declareMembers();
}

QString MYCOMDBSERVER::fieldType(const QString &field) const
{
    const int position = FIELDPOS(field);
    return position == 0 ? QString() : DBSTRUCT().at(position - 1).type.toUpper();
}

void MYCOMDBSERVER::requireField(const QString &field) const
{
    if (FIELDPOS(field) == 0)
        throw AutomationError(AutomationError::Kind::MemberFailed, QStringLiteral("no field %1").arg(field));
}

QVariant MYCOMDBSERVER::FIELDGET(const QString &field)
{
    const QVariant value = maker::MYSERVER::FIELDGET(field);
    const QString type = fieldType(field);
    if (type == QLatin1String("D"))
        return value.toDate().isNull() ? QString() : value.toDate().toString(dateFormat);
    if (type == QLatin1String("L"))
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value;
}

bool MYCOMDBSERVER::FIELDPUT(const QString &field, const QVariant &value)
{
    const QString type = fieldType(field);
    const bool isText = value.typeId() == QMetaType::QString;
    QVariant converted = value;
    if (type == QLatin1String("D") && value.typeId() != QMetaType::QDate)
        converted = isText ? QDate::fromString(value.toString().trimmed(), dateFormat) : QDate();
    else if (type == QLatin1String("L"))
        converted = isText && value.toString() == QLatin1String("1");
    return maker::MYSERVER::FIELDPUT(field, converted);
}

void MYCOMDBSERVER::declareMembers()
{
    addMethod("FIELDGET", 1, 1, [this](const Arguments &a) {
        requireField(a.at(0).text());
        const Value value = valueOf(FIELDGET(a.at(0).text()));
        // A field that cannot be read (a memo outside its memo file) is no empty value.
        if (STATUSKIND() != maker::ServerError::None)
            throw AutomationError(AutomationError::Kind::MemberFailed, STATUS());
        return value;
    });
    addMethod("FIELDPUT", 2, 2, [this](const Arguments &a) {
        requireField(a.at(0).text());
        if (!FIELDPUT(a.at(0).text(), fieldValueOf(a.at(1))))
            throw AutomationError(AutomationError::Kind::MemberFailed, STATUS());
        return Value(std::shared_ptr<platform::automation::Object>(shared_from_this()));
    });
    addMethod("FIELDNAME", 1, 1, [this](const Arguments &a) { return Value(FIELDNAME(int(a.at(0).integer()))); });
    addMethod("FIELDPOS", 1, 1, [this](const Arguments &a) { return Value(FIELDPOS(a.at(0).text())); });

    addProperty("EOF", [this] { return Value(ISEOF()); });
    addProperty("BOF", [this] { return Value(ISBOF()); });
    addProperty("RECNO", [this] { return Value(qint64(RECNO())); });
    addProperty("FOUND", [this] { return Value(FOUND()); });
    addProperty("DELETED", [this] { return Value(DELETED()); });
    addProperty("LASTREC", [this] { return Value(qint64(LASTREC())); });
    addProperty("RECCOUNT", [this] { return Value(qint64(RECCOUNT())); });
    addProperty("FCOUNT", [this] { return Value(FCOUNT()); });
    addProperty("USED", [this] { return Value(USED()); });
    addProperty("STATUS", [this] { return Value(STATUS()); });
    addProperty("ORDER", [this] { return Value(ORDER()); });

    addMethod("GOTOP", 0, 0, [this](const Arguments &) { return Value(GOTOP()); });
    addMethod("GOBOTTOM", 0, 0, [this](const Arguments &) { return Value(GOBOTTOM()); });
    addMethod("SKIP", 0, 1, [this](const Arguments &a) {
        return Value(SKIP(a.isEmpty() || a.at(0).isEmpty() ? 1 : int(a.at(0).integer())));
    });
    addMethod("GOTO", 1, 1, [this](const Arguments &a) { return Value(GOTO(quint32(a.at(0).integer()))); });
    addMethod("SEEK", 1, 2, [this](const Arguments &a) {
        const bool soft = a.size() > 1 && !a.at(1).isEmpty() && a.at(1).logical();
        return Value(SEEK(a.at(0).text(), false, soft));
    });
    addMethod("SETORDER", 1, 1, [this](const Arguments &a) { return Value(SETORDER(a.at(0).text())); });
    addMethod("APPEND", 0, 0, [this](const Arguments &) { return Value(APPEND()); });
    addMethod("COMMIT", 0, 0, [this](const Arguments &) { return Value(COMMIT()); });
    addMethod("DELETE", 0, 0, [this](const Arguments &) { return Value(DELETERECORD()); });
    addMethod("RECALL", 0, 0, [this](const Arguments &) { return Value(RECALL()); });
    addMethod("RLOCK", 0, 1, [this](const Arguments &a) {
        return Value(RLOCK(a.isEmpty() || a.at(0).isEmpty() ? 0 : quint32(a.at(0).integer())));
    });
    addMethod("UNLOCK", 0, 0, [this](const Arguments &) { return Value(UNLOCK()); });
    addMethod("CLOSE", 0, 0, [this](const Arguments &) { return Value(CLOSE()); });
}

} // namespace core
