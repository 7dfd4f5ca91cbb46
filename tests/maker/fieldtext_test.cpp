/*
 * Checks both directions of field conversion with tables of cases. fieldText turns a stored value
 * into the text shown for a StructureRow's type, and fieldValue turns typed text back into a value
 * or refuses it with an empty optional. Each row gives the field's name, type letter, width and
 * decimals, so width and decimals take part in both formatting and range checks.
 */
#include "maker/fieldtext.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace maker;

TEST(FieldText, ValuesShowAsTheFieldTypeWants)
{
    // Character fields lose trailing blanks but keep leading ones. Numerics print with exactly the
    // row's decimal places, so 1234.5 with 2 decimals gives "1234.50". An invalid date and a null
    // value both show as empty text, and memo text passes through untouched, trailing blanks
    // included.
    struct Case { StructureRow field; QVariant value; QString text; };
    const Case cases[] = {
        {{"P_NAME", "C", 10, 0}, QString("Nord      "), "Nord"},
        {{"P_NAME", "C", 10, 0}, QString("  Süd"), "  Süd"},
        {{"FLAECHE", "N", 12, 2}, 1234.5, "1234.50"},
        {{"P_NR", "N", 8, 0}, 1001.0, "1001"},
        {{"FLAECHE", "N", 12, 3}, -0.25, "-0.250"},
        {{"LASTWRITE", "D", 8, 0}, QDate(2026, 3, 9), "09.03.2026"},
        {{"LASTWRITE", "D", 8, 0}, QDate(), ""},
        {{"AKTIV", "L", 1, 0}, true, "T"},
        {{"AKTIV", "L", 1, 0}, false, "F"},
        {{"INFO", "M", 10, 0}, QString("Zeile 1\r\nZeile 2  "), "Zeile 1\r\nZeile 2  "},
        {{"P_NAME", "C", 10, 0}, QVariant(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fieldText(c.field, c.value), c.text) << c.field.name.toStdString() << " " << c.text.toStdString();
}

TEST(FieldText, TypedTextBecomesAValueOrIsRefused)
{
    // An empty optional means the text must be refused; a present one holds the exact value
    // expected.
    struct Case { StructureRow field; QString text; std::optional<QVariant> value; };
    // A numeric width counts sign, digits and point, so width 8 with 2 decimals leaves five
    // integer digits: 99999.99 fits, 100000.00 does not. Blank numeric text becomes 0.0, blank or
    // mask-only date text an invalid QDate, and a blank logical false. Memo text is not held to
    // the row's width of 10.
    const Case cases[] = {
        {{"P_NAME", "C", 5, 0}, "Nord", QVariant(QString("Nord"))},
        {{"P_NAME", "C", 5, 0}, "Nordost", std::nullopt},          // would be cut off
        {{"FLAECHE", "N", 8, 2}, " 12.5 ", QVariant(12.5)},
        {{"FLAECHE", "N", 8, 2}, "", QVariant(0.0)},
        {{"FLAECHE", "N", 8, 2}, "12,5", std::nullopt},            // "." is the decimal separator
        {{"FLAECHE", "N", 8, 2}, "-", std::nullopt},
        {{"FLAECHE", "N", 8, 2}, "99999.99", QVariant(99999.99)},
        {{"FLAECHE", "N", 8, 2}, "100000.00", std::nullopt},       // needs 9 places
        {{"FLAECHE", "N", 8, 2}, "nan", std::nullopt},
        {{"LASTWRITE", "D", 8, 0}, "29.02.2024", QVariant(QDate(2024, 2, 29))},
        {{"LASTWRITE", "D", 8, 0}, "29.02.2023", std::nullopt},
        {{"LASTWRITE", "D", 8, 0}, "  .  .    ", QVariant(QDate())},
        {{"LASTWRITE", "D", 8, 0}, "", QVariant(QDate())},
        {{"LASTWRITE", "D", 8, 0}, "2024-02-29", std::nullopt},
        {{"AKTIV", "L", 1, 0}, "t", QVariant(true)},
        {{"AKTIV", "L", 1, 0}, "J", QVariant(true)},
        {{"AKTIV", "L", 1, 0}, " ", QVariant(false)},
        {{"AKTIV", "L", 1, 0}, "X", std::nullopt},
        {{"INFO", "M", 10, 0}, QString(300, 'x'), QVariant(QString(300, 'x'))},
    };
    for (const Case &c : cases) {
        const std::optional<QVariant> value = fieldValue(c.field, c.text);
        // ASSERT ends the loop before a value is dereferenced whose presence differs from the
        // expectation.
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.field.name.toStdString() << " '" << c.text.toStdString() << "'";
        if (value) {
            EXPECT_EQ(*value, *c.value) << c.field.name.toStdString() << " '" << c.text.toStdString() << "'";
        }
    }
}
