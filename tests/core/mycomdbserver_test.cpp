// The table a client opens with OPENDB, called as the client calls it (by member name) without
// a bus: what FIELDPUT stores of each kind of value in each kind of field.

#include "core/mycomdbserver.h"

#include "support/automationerrors.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using platform::automation::Value;
using Kind = platform::automation::AutomationError::Kind;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "core_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);   // lives until the process ends
}

struct PutCase
{
    const char *field;
    Value value;
    std::optional<Value> readBack;   // none: refused
};

// A character field's text comes padded to the field's width.
Value withoutPadding(const Value &value)
{
    if (value.type() != platform::automation::ValueType::Text)
        return value;
    QString text = value.text();
    while (text.endsWith(u' '))
        text.chop(1);
    return Value(text);
}

TEST(ClientTable, FieldPutStoresAValueAsFieldGetReadsItBackOrRefusesItAndKeepsTheField)
{
    ensureApplication();
    QTemporaryDir folder;
    const QString file = folder.filePath("LTEST.DBF");
    ASSERT_TRUE(maker::MYSERVER::CREATE(file, {{"NAME", "C", 10, 0}, {"WERT", "N", 10, 2}, {"ZAHL", "F", 8, 3},
                                               {"DATUM", "D", 8, 0}, {"OK", "L", 1, 0}, {"AUS", "L", 1, 0}, {"NOTIZ", "M", 10, 0}}));
    const auto table = std::make_shared<core::MYCOMDBSERVER>(file);
    ASSERT_TRUE(table->USED()) << table->STATUS().toStdString();
    ASSERT_EQ(table->invoke("APPEND", {}), Value(true));
    const QList<std::pair<const char *, Value>> before = {{"NAME", Value("Alt")},         {"WERT", Value(1.5)},
                                                          {"ZAHL", Value(2.25)},          {"DATUM", Value("01.02.2026")},
                                                          {"OK", Value("1")},             {"AUS", Value("0")},
                                                          {"NOTIZ", Value("Alt")}};
    const QDate date(2026, 12, 14);
    const QString longMemo(300, u'x');
    const PutCase cases[] = {
        {"NAME", Value("Gartenhof"), Value("Gartenhof")},
        {"NAME", Value("Straße"), Value("Straße")},
        {"NAME", Value(""), Value("")},
        {"NAME", Value(), Value("")},
        {"NAME", Value(qint64(3)), Value("3")},
        {"NAME", Value(12.5), Value("12.5")},
        {"NAME", Value("Gartenhofweg 12"), std::nullopt},
        {"NAME", Value(QString::fromUtf8("Łódź")), std::nullopt},
        {"NAME", Value(true), std::nullopt},
        {"NAME", Value(date), std::nullopt},

        {"WERT", Value(12.5), Value(12.5)},
        {"WERT", Value(qint64(3)), Value(3.0)},
        {"WERT", Value(" 7.25 "), Value(7.25)},
        {"WERT", Value(1234.567), Value(1234.57)},   // rounded to the field's two decimals
        {"WERT", Value(-9999.5), Value(-9999.5)},
        {"WERT", Value(123456789.5), std::nullopt},
        {"WERT", Value("zwölf"), std::nullopt},
        {"WERT", Value("12,5"), std::nullopt},
        {"WERT", Value(""), std::nullopt},
        {"WERT", Value(), std::nullopt},
        {"WERT", Value(true), std::nullopt},
        {"WERT", Value(date), std::nullopt},
        {"ZAHL", Value(2.5), Value(2.5)},
        {"ZAHL", Value(qint64(100000)), std::nullopt},

        {"DATUM", Value("24.12.2026"), Value("24.12.2026")},
        {"DATUM", Value(date), Value("14.12.2026")},
        {"DATUM", Value(""), Value("")},
        {"DATUM", Value(), Value("")},
        {"DATUM", Value(qint64(3)), std::nullopt},
        {"DATUM", Value(2.5), std::nullopt},
        {"DATUM", Value(true), std::nullopt},
        {"DATUM", Value("kein Datum"), std::nullopt},
        {"DATUM", Value("31.02.2026"), std::nullopt},
        {"DATUM", Value("2026-12-24"), std::nullopt},

        // A logical field is never refused: exactly the text "1" (or true) is true.
        {"AUS", Value(true), Value("1")},
        {"AUS", Value("1"), Value("1")},
        {"OK", Value(false), Value("0")},
        {"OK", Value("0"), Value("0")},
        {"OK", Value("T"), Value("0")},
        {"OK", Value("t"), Value("0")},
        {"OK", Value(""), Value("0")},
        {"OK", Value("1 "), Value("0")},
        {"OK", Value(" 1"), Value("0")},
        {"OK", Value(qint64(1)), Value("0")},
        {"OK", Value(qint64(0)), Value("0")},
        {"OK", Value(1.0), Value("0")},
        {"OK", Value(), Value("0")},
        {"OK", Value(date), Value("0")},

        {"NOTIZ", Value("Zeile 1\r\nZeile 2"), Value("Zeile 1\r\nZeile 2")},
        {"NOTIZ", Value(longMemo), Value(longMemo)},
        {"NOTIZ", Value(qint64(42)), Value("42")},
        {"NOTIZ", Value(""), Value("")},
        {"NOTIZ", Value(true), std::nullopt},
        {"NOTIZ", Value(date), std::nullopt},
        {"NOTIZ", Value(QString::fromUtf8("Ω")), std::nullopt},
    };
    int number = 0;
    for (const PutCase &c : cases) {
        ++number;
        const QString field = QString::fromLatin1(c.field);
        Value old;
        for (const auto &[name, value] : before)
            if (field == QLatin1String(name))
                old = value;
        table->invoke("FIELDPUT", {field, old});
        const std::string what = "case " + std::to_string(number) + " into " + field.toStdString();
        if (c.readBack) {
            EXPECT_NO_THROW(table->invoke("FIELDPUT", {field, c.value})) << what;
        } else {
            QString reason;
            EXPECT_EQ(testsupport::errorKindOf([&] { table->invoke("FIELDPUT", {field, c.value}); }, &reason),
                      Kind::BadArgument)
                << what;
            EXPECT_TRUE(reason.contains(field) && reason.startsWith(u'D')) << what << ": " << reason.toStdString();
        }
        ASSERT_EQ(table->invoke("COMMIT", {}), Value(true)) << what;
        ASSERT_EQ(table->invoke("GOTO", {qint64(1)}), Value(true)) << what;
        EXPECT_EQ(withoutPadding(table->invoke("FIELDGET", {field})), c.readBack.value_or(old)) << what;
    }
}

} // namespace
