#include "core/mycomdbserver.h"

#include "platform/automation/error.h"
#include "platform/cp1252.h"
#include "platform/shorttext.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace core {

using platform::automation::Arguments;
using platform::automation::AutomationError;
using platform::automation::Value;
using platform::automation::ValueType;

namespace {

const QString dateFormat = QStringLiteral("dd.MM.yyyy");

// A date as the caller sent it: day.month.year, the year whole and with its sign (10000, -44),
// where the table's own form would cut it to four digits.
QString dateText(const QDate &date)
{
    return QStringLiteral("%1.%2.%3").arg(date.day(), 2, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.year());
}

// A table stores a date in eight digits, years 1 to 9999.
bool fitsDateField(const QDate &date)
{
    return date.year() >= 1 && date.year() <= 9999;
}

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

// How a refusal names the value the client gave.
QString described(const Value &value)
{
    switch (value.type()) {
    case ValueType::Text: return QStringLiteral("den Text „%1“").arg(platform::shortenedQuote(value.text()));
    case ValueType::Integer: return QStringLiteral("die Zahl %1").arg(value.integer());
    case ValueType::Float: return QStringLiteral("die Zahl %1").arg(QString::number(value.number(), 'g', QLocale::FloatingPointShortest));
    case ValueType::Logical: return value.logical() ? QStringLiteral("den Wahrheitswert wahr") : QStringLiteral("den Wahrheitswert falsch");
    case ValueType::Date: return QStringLiteral("das Datum %1").arg(dateText(value.date()));
    case ValueType::Empty: return QStringLiteral("einen leeren Wert");
    case ValueType::Object: break;
    }
    return QStringLiteral("ein Objekt");
}

[[noreturn]] void refuse(const QString &reason)
{
    throw AutomationError(AutomationError::Kind::BadArgument, reason);
}

// A record number as the client gave it (GOTO, RLOCK). 0 and numbers past the last record
// are the caller's to meet as xBase does; a number no record number can be is refused, never
// wrapped round to another record that a following FIELDPUT would change.
quint32 recordNumberOf(const QString &member, const Value &value)
{
    const qint64 number = value.integer();
    if (number < 0 || number > qint64(std::numeric_limits<quint32>::max()))
        refuse(QStringLiteral("%1 nimmt eine Satznummer von 0 bis %2, nicht %3.")
                   .arg(member)
                   .arg(std::numeric_limits<quint32>::max())
                   .arg(described(value)));
    return quint32(number);
}

// A count or position beyond what the table server takes moves as far as it can, as one at
// its limit does (a SKIP past the end stands at the end), rather than wrapping round.
int clampedToInt(const Value &value)
{
    return int(std::clamp<qint64>(value.integer(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A text for a character or memo field: text as it is, a number as its digits with "." as the
// decimal separator; a text the table's code page cannot hold is refused rather than stored
// with question marks.
QString textFor(const maker::StructureRow &field, const Value &value, const QString &fieldKind)
{
    QString text;
    switch (value.type()) {
    case ValueType::Text: text = value.text(); break;
    case ValueType::Integer: text = QString::number(value.integer()); break;
    case ValueType::Float: text = QString::number(value.number(), 'g', QLocale::FloatingPointShortest); break;
    case ValueType::Empty: break;
    default: refuse(QStringLiteral("Das %1 %2 nimmt Text oder eine Zahl, nicht %3.").arg(fieldKind, field.name, described(value)));
    }
    if (const QString character = platform::firstCharacterOutsideWindows1252(text); !character.isEmpty())
        refuse(platform::tableCharacterRefusal(character, field.name));
    return text;
}

// The value a field of the table is given for a client's value: what FIELDGET will read back.
// A value the field cannot hold as it is refused, so nothing in the record changes; only a
// number is rounded to the decimals the field has.
QVariant fieldValueFor(const maker::StructureRow &field, const Value &value)
{
    if (value.type() == ValueType::Object)
        refuse(QStringLiteral("Ein Objekt ist kein Feldinhalt."));
    const QString type = field.type.toUpper();
    if (type == QLatin1String("C")) {
        const QString text = textFor(field, value, QStringLiteral("Zeichenfeld"));
        qsizetype used = text.size();
        while (used > 0 && text.at(used - 1) == u' ')
            --used;
        if (used > field.length)
            refuse(QStringLiteral("Das Zeichenfeld %1 (%2 Zeichen) ist zu kurz für %3.")
                       .arg(field.name)
                       .arg(field.length)
                       .arg(described(value)));
        return text;
    }
    if (type == QLatin1String("M"))
        return textFor(field, value, QStringLiteral("Memofeld"));
    if (type == QLatin1String("N") || type == QLatin1String("F")) {
        bool ok = value.type() == ValueType::Integer || value.type() == ValueType::Float;
        double number = ok ? value.number() : 0.0;
        if (value.type() == ValueType::Text)
            number = value.text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(number))
            refuse(QStringLiteral("Das Zahlenfeld %1 nimmt eine Zahl, nicht %2.").arg(field.name, described(value)));
        if (QString::number(number, 'f', field.decimals).size() > field.length)
            refuse(QStringLiteral("Das Zahlenfeld %1 (%2 Stellen, davon %3 nach dem Komma) ist zu klein für %4.")
                       .arg(field.name)
                       .arg(field.length)
                       .arg(field.decimals)
                       .arg(described(value)));
        return number;
    }
    if (type == QLatin1String("D")) {
        if (value.type() == ValueType::Date && !value.date().isNull() && !fitsDateField(value.date()))
            refuse(QStringLiteral("Das Datumsfeld %1 nimmt Daten der Jahre 1 bis 9999, nicht %2.")
                       .arg(field.name, described(value)));
        if (value.type() == ValueType::Date || value.isEmpty())
            return value.isEmpty() ? QDate() : value.date();
        if (value.type() == ValueType::Text) {
            const QString text = value.text().trimmed();
            const QDate date = QDate::fromString(text, dateFormat);
            if (text.isEmpty() || date.isValid())
                return date;
        }
        refuse(QStringLiteral("Das Datumsfeld %1 nimmt ein Datum oder einen Text wie „24.12.2026“ (leer: kein Datum), "
                              "nicht %2.")
                   .arg(field.name, described(value)));
    }
    // Clients written without a logical type send "1" for true and rely on every other value
    // ("T", "0", "", a number) being stored as false, not refused.
    if (type == QLatin1String("L")) {
        if (value.type() == ValueType::Logical)
            return value.logical();
        return value.type() == ValueType::Text && value.text() == u"1";
    }
    // Field kinds clients do not create: the table server decides.
    switch (value.type()) {
    case ValueType::Text: return value.text();
    case ValueType::Integer:
    case ValueType::Float: return value.number();
    case ValueType::Logical: return value.logical();
    case ValueType::Date: return value.date();
    default: return QVariant();
    }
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

maker::StructureRow MYCOMDBSERVER::fieldSpec(const QString &field) const
{
    return DBSTRUCT().at(FIELDPOS(field) - 1);
}

void MYCOMDBSERVER::requireField(const QString &field) const
{
    if (!USED())
        throw AutomationError(AutomationError::Kind::MemberFailed,
                              QStringLiteral("Die Tabelle ist geschlossen; ihr Feld %1 lässt sich nicht erreichen.")
                                  .arg(platform::shortenedQuote(field)));
    if (FIELDPOS(field) == 0)
        throw AutomationError(AutomationError::Kind::MemberFailed,
                              QStringLiteral("Die Tabelle hat kein Feld %1.").arg(platform::shortenedQuote(field)));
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

// The client is told of a new record only once it is in the file: an append another program's
// lock keeps out is refused now, not met at the close after the client was told it succeeded.
// The refused record is dropped, so that no later move writes what the client was told failed.
bool MYCOMDBSERVER::appendWritten()
{
    if (!APPEND())
        return false;
    if (COMMIT())
        return true;
    const maker::ServerError kind = STATUSKIND();
    const QString reason = STATUS();
    REFRESH();
    return fail(kind, reason);
}

void MYCOMDBSERVER::declareMembers()
{
    addMethod("FIELDGET", 1, 1, [this](const Arguments &a) {
        requireField(a.at(0).text());
        const Value value = valueOf(FIELDGET(a.at(0).text()));
        // A field that cannot be read (a memo outside its memo file) is no empty value.
        if (STATUSKIND() != maker::ServerError::None)
            throw AutomationError(AutomationError::Kind::MemberFailed,
                                  QStringLiteral("Das Feld %1 lässt sich nicht lesen: ").arg(platform::shortenedQuote(a.at(0).text()))
                                      + maker::failureText(STATUSKIND()));
        return value;
    });
    addMethod("FIELDPUT", 2, 2, [this](const Arguments &a) {
        requireField(a.at(0).text());
        const QVariant value = fieldValueFor(fieldSpec(a.at(0).text()), a.at(1));
        if (ISEOF())
            throw AutomationError(AutomationError::Kind::MemberFailed,
                                  QStringLiteral("Die Tabelle steht hinter ihrem letzten Datensatz: Dort gibt es kein Feld %1 "
                                                 "zu ändern.")
                                      .arg(platform::shortenedQuote(a.at(0).text())));
        if (!FIELDPUT(a.at(0).text(), value))
            throw AutomationError(AutomationError::Kind::MemberFailed, maker::failureText(STATUSKIND()));
        return Value(std::shared_ptr<platform::automation::Object>(shared_from_this()));
    });
    addMethod("FIELDNAME", 1, 1, [this](const Arguments &a) { return Value(FIELDNAME(clampedToInt(a.at(0)))); });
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
        return Value(SKIP(a.isEmpty() || a.at(0).isEmpty() ? 1 : clampedToInt(a.at(0))));
    });
    addMethod("GOTO", 1, 1, [this](const Arguments &a) {
        return Value(GOTO(recordNumberOf(QStringLiteral("GOTO"), a.at(0))));
    });
    addMethod("SEEK", 1, 2, [this](const Arguments &a) {
        const bool soft = a.size() > 1 && !a.at(1).isEmpty() && a.at(1).logical();
        return Value(SEEK(a.at(0).text(), false, soft));
    });
    addMethod("SETORDER", 1, 1, [this](const Arguments &a) { return Value(SETORDER(a.at(0).text())); });
    addMethod("APPEND", 0, 0, [this](const Arguments &) { return Value(appendWritten()); });
    addMethod("COMMIT", 0, 0, [this](const Arguments &) { return Value(COMMIT()); });
    addMethod("DELETE", 0, 0, [this](const Arguments &) { return Value(DELETERECORD()); });
    addMethod("RECALL", 0, 0, [this](const Arguments &) { return Value(RECALL()); });
    addMethod("RLOCK", 0, 1, [this](const Arguments &a) {
        return Value(RLOCK(a.isEmpty() || a.at(0).isEmpty() ? 0 : recordNumberOf(QStringLiteral("RLOCK"), a.at(0))));
    });
    addMethod("UNLOCK", 0, 0, [this](const Arguments &) { return Value(UNLOCK()); });
    addMethod("CLOSE", 0, 0, [this](const Arguments &) { return Value(CLOSE()); });
}

} // namespace core
