/*
 * Converts between stored field values and the text shown in edit controls, choosing by the first
 * letter of the field type, and checks values before they are written. fieldValue reads back the
 * forms fieldText writes for C, numeric, D and L fields: German dates and T/F logicals.
 * valueMisfit tells in German why a value would be refused or cut.
 */
#include "maker/fieldtext.h"

#include "platform/cp1252.h"
#include "xbase/numbertext.h"

#include <QDate>
#include <cmath>

namespace maker {

namespace {

QString upperType(const StructureRow &field)
{
    // Only the first letter counts, upper-cased: "n" and "Numeric" both give "N".
    return field.type.left(1).toUpper();
}

QString numberText(double value, int decimals)
{
    // A negative number of decimals is treated as 0.
    return QString::number(value, 'f', std::max(decimals, 0));
}

} // namespace

bool isNumericField(const StructureRow &field)
{
    const QString type = upperType(field);
    return type == QLatin1String("N") || type == QLatin1String("F") || type == QLatin1String("I")
        || type == QLatin1String("B") || type == QLatin1String("Y");
}

QString fieldText(const StructureRow &field, const QVariant &value)
{
    const QString type = upperType(field);
    if (!value.isValid())
        return {};
    if (type == QLatin1String("C")) {
        QString text = value.toString();
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text;
    }
    if (isNumericField(field))
        return numberText(value.toDouble(), field.decimals);
    if (type == QLatin1String("D")) {
        const QDate date = value.toDate();
        return date.isNull() ? QString() : date.toString(QStringLiteral("dd.MM.yyyy"));
    }
    if (type == QLatin1String("L"))
        return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    return value.toString();
}

std::optional<QVariant> fieldValue(const StructureRow &field, const QString &text)
{
    const QString type = upperType(field);
    const QString trimmed = text.trimmed();
    if (type == QLatin1String("C")) {
        // The length is checked on the untrimmed text, so trailing blanks count: "AB  " does not
        // fit a field of 3.
        if (text.size() > field.length)
            return std::nullopt;
        return QVariant(text);
    }
    if (isNumericField(field)) {
        // An empty entry means 0 rather than a refusal.
        if (trimmed.isEmpty())
            return QVariant(0.0);
        bool ok = false;
        const double number = trimmed.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return std::nullopt;
        if (type == QLatin1String("N") || type == QLatin1String("F")) {
            // The formatted width is compared with the field: 123.456 in N 6,2 prints "123.46",
            // six characters, and fits; 1234.5 prints "1234.50" and is refused. I, B and Y get no
            // width check.
            if (numberText(number, field.decimals).size() > field.length)
                return std::nullopt;
        }
        return QVariant(number);
    }
    if (type == QLatin1String("D")) {
        const QString compact = QString(trimmed).remove(QLatin1Char(' '));
        // With spaces removed, a blank, ".." or all-zero date means the empty date: " .  . " gives
        // QDate().
        if (compact.isEmpty() || compact == QLatin1String("..") || compact == QLatin1String("00.00.0000"))
            return QVariant(QDate());
        // The strict form also refuses days that do not exist, such as "31.02.2024".
        const QDate date = QDate::fromString(trimmed, QStringLiteral("dd.MM.yyyy"));
        if (!date.isValid())
            return std::nullopt;
        return QVariant(date);
    }
    if (type == QLatin1String("L")) {
        const QString upper = trimmed.toUpper();
        if (upper.isEmpty() || upper == QLatin1String("F") || upper == QLatin1String("N"))
            return QVariant(false);
        if (upper == QLatin1String("T") || upper == QLatin1String("Y") || upper == QLatin1String("J"))
            return QVariant(true);
        return std::nullopt;
    }
    // Other types, memos included, take the text unchanged with no length check.
    return QVariant(text);
}

std::optional<QString> valueMisfit(const StructureRow &field, const QVariant &value)
{
    const QString type = upperType(field);
    if (type == QLatin1String("C") || type == QLatin1String("M")) {
        const QString text = value.toString();
        if (const QString character = platform::firstCharacterOutsideWindows1252(text); !character.isEmpty())
            return platform::tableCharacterRefusal(character, field.name);
        // Only non-blank text beyond the width counts: a value whose overflow is all blanks is
        // accepted, since only blanks would be cut.
        if (type == QLatin1String("C") && text.size() > field.length &&
            !QStringView(text).sliced(field.length).trimmed().isEmpty())
            return QStringLiteral("Der Text \"%1\" ist länger als die %2 Zeichen des Feldes %3.")
                .arg(text, QString::number(field.length), field.name);
        return std::nullopt;
    }
    if (type == QLatin1String("N") || type == QLatin1String("F")) {
        const double number = value.toDouble();
        // This check follows the table layer's own fixed-point formatting rather than the text
        // form fieldValue uses; I, B and Y are not checked here.
        if (!std::isfinite(number) || !xbase::codec::fixedPointText(number, field.length, field.decimals))
            return QStringLiteral("Die Zahl %1 passt nicht in das Feld %2 (%3 Stellen, davon %4 nach dem Komma).")
                .arg(QString::number(number, 'g', 17), field.name, QString::number(field.length),
                     QString::number(field.decimals));
    }
    return std::nullopt;
}

} // namespace maker
