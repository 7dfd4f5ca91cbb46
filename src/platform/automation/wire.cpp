/*
 * Converts automation values to and from the (type name, payload) structure that carries them over
 * D-Bus, and pulls such structures out of incoming message arguments. encode and decode switch on
 * the type and leave object references to callbacks that map objects to bus paths and back.
 * wireValueOf and wireValuesOf check the argument's signature before streaming it through the
 * operators here. Every malformed input ends in an AutomationError of kind BadArgument.
 * registerTypes has to run before any WireValue is marshalled or demarshalled, since QtDBus only
 * handles custom types it has registered.
 */
#include "platform/automation/wire.h"

#include "platform/automation/error.h"
#include "platform/shorttext.h"

#include <QDBusMetaType>

namespace platform::automation::wire {

namespace {

// Dates travel as text, and the same format is used to write and to parse, so an encoded date
// decodes to itself.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// Never returns, which lets encode and decode end on it without a return value after their last
// case.
[[noreturn]] void malformed(const QString &what)
{
    throw AutomationError(AutomationError::Kind::BadArgument,
                          QStringLiteral("Ungültiger Automationswert: %1").arg(what));
}

// The payload must carry exactly the expected D-Bus type: an "integer" sent as a 32-bit int is
// refused rather than widened. The message names both the claimed type name and the type actually
// received.
template <typename T>
T payloadAs(const WireValue &value, QMetaType::Type expected)
{
    const QVariant payload = value.payload.variant();
    if (payload.metaType().id() != expected)
        malformed(QStringLiteral("„%1“ mit einem Inhalt vom D-Bus-Typ %2.")
                      .arg(value.type, QString::fromLatin1(payload.typeName())));
    return payload.value<T>();
}

} // namespace

// Marshalled as (sv): the type name as a string, then the payload as a variant.
QDBusArgument &operator<<(QDBusArgument &argument, const WireValue &value)
{
    argument.beginStructure();
    argument << value.type << value.payload;
    argument.endStructure();
    return argument;
}

// Mirror of the writer; the argument must have the (sv) shape, which wireValueOf checks before
// calling this.
const QDBusArgument &operator>>(const QDBusArgument &argument, WireValue &value)
{
    argument.beginStructure();
    argument >> value.type >> value.payload;
    argument.endStructure();
    return argument;
}

void registerTypes()
{
    // The lambda runs once, on the first call, so later calls register nothing again.
    static const bool registered = [] {
        qDBusRegisterMetaType<WireValue>();
        qDBusRegisterMetaType<QList<WireValue>>();
        return true;
    }();
    (void)registered;
}

// The type name comes from typeName and the payload's D-Bus type from the case, so every value
// written here passes decode's type checks.
WireValue encode(const Value &value, const ObjectToPath &objectToPath)
{
    const QString type = typeName(value.type());
    switch (value.type()) {
    case ValueType::Empty: return {type, QDBusVariant(QString())};
    case ValueType::Text: return {type, QDBusVariant(value.text())};
    // fromValue keeps the value as qlonglong, so it goes out as D-Bus type x, which decode
    // expects.
    case ValueType::Integer: return {type, QDBusVariant(QVariant::fromValue(value.integer()))};
    case ValueType::Float: return {type, QDBusVariant(value.number())};
    case ValueType::Logical: return {type, QDBusVariant(value.logical())};
    // A null date gives an empty string, which decode turns back into the empty date.
    case ValueType::Date: return {type, QDBusVariant(value.date().toString(dateFormat))};
    case ValueType::Object:
        return {type, QDBusVariant(QVariant::fromValue(objectToPath(value.object())))};
    }
    // Only reached for a ValueType value outside the enumerators handled above.
    malformed(QStringLiteral("Diesen Werttyp gibt es nicht."));
}

Value decode(const WireValue &value, const PathToObject &pathToObject)
{
    if (value.type == QLatin1String("empty"))
        return {};
    if (value.type == QLatin1String("text"))
        return payloadAs<QString>(value, QMetaType::QString);
    if (value.type == QLatin1String("integer"))
        return payloadAs<qlonglong>(value, QMetaType::LongLong);
    if (value.type == QLatin1String("float"))
        return payloadAs<double>(value, QMetaType::Double);
    if (value.type == QLatin1String("logical"))
        return payloadAs<bool>(value, QMetaType::Bool);
    // An empty text is the empty date; any other text must parse in exactly the yyyy-MM-dd form or
    // it is refused with the text quoted.
    if (value.type == QLatin1String("date")) {
        const QString text = payloadAs<QString>(value, QMetaType::QString);
        if (text.isEmpty())
            return QDate();
        const QDate date = QDate::fromString(text, dateFormat);
        if (!date.isValid())
            throw AutomationError(AutomationError::Kind::BadArgument,
                                  QStringLiteral("Der Text „%1“ ist kein Datum der Form JJJJ-MM-TT.").arg(shortenedQuote(text)));
        return date;
    }
    // An object reference must arrive as a D-Bus object path; the callback resolves it to the
    // object it names.
    if (value.type == QLatin1String("object")) {
        const QVariant payload = value.payload.variant();
        if (payload.metaType() != QMetaType::fromType<QDBusObjectPath>())
            malformed(QStringLiteral("Ein Objekt ohne Objektpfad."));
        return pathToObject(payload.value<QDBusObjectPath>());
    }
    malformed(QStringLiteral("Den Typ „%1“ gibt es nicht.").arg(shortenedQuote(value.type)));
}

// An incoming structure sits in the variant as a QDBusArgument; checking its current signature
// first means an argument of another shape gives BadArgument instead of being streamed into the
// struct.
WireValue wireValueOf(const QVariant &argument)
{
    if (argument.metaType() != QMetaType::fromType<QDBusArgument>())
        malformed(QStringLiteral("Das ist keine Struktur (sv)."));
    const QDBusArgument dbusArgument = argument.value<QDBusArgument>();
    if (dbusArgument.currentSignature() != QLatin1String("(sv)"))
        malformed(QStringLiteral("Signatur %1 statt (sv).").arg(dbusArgument.currentSignature()));
    WireValue value;
    dbusArgument >> value;
    return value;
}

// Same check for Invoke's argument list, an array of (sv) structs.
QList<WireValue> wireValuesOf(const QVariant &argument)
{
    if (argument.metaType() != QMetaType::fromType<QDBusArgument>())
        malformed(QStringLiteral("Das ist keine Liste a(sv)."));
    const QDBusArgument dbusArgument = argument.value<QDBusArgument>();
    if (dbusArgument.currentSignature() != QLatin1String("a(sv)"))
        malformed(QStringLiteral("Signatur %1 statt a(sv).").arg(dbusArgument.currentSignature()));
    QList<WireValue> values;
    dbusArgument >> values;
    return values;
}

// Wraps the registered type so it can go into a call's or reply's argument list; registerTypes
// must have run first.
QVariant toArgument(const WireValue &value)
{
    return QVariant::fromValue(value);
}

QVariant toArgument(const QList<WireValue> &values)
{
    return QVariant::fromValue(values);
}

} // namespace platform::automation::wire
