// The table a client opens with OPENDB, called as the client calls it (by member name) without
// a bus: what FIELDPUT stores of each kind of value in each kind of field.

#include "core/mycomdbserver.h"

#include "support/automationerrors.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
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

// A client's table with one character field NAME and a record for each name.
std::shared_ptr<core::MYCOMDBSERVER> tableOfNames(const QString &file, std::initializer_list<const char *> names)
{
    EXPECT_TRUE(maker::MYSERVER::CREATE(file, {{"NAME", "C", 10, 0}}));
    const auto table = std::make_shared<core::MYCOMDBSERVER>(file);
    EXPECT_TRUE(table->USED()) << table->STATUS().toStdString();
    for (const char *name : names) {
        EXPECT_EQ(table->invoke("APPEND", {}), Value(true));
        table->invoke("FIELDPUT", {QStringLiteral("NAME"), Value(name)});
        EXPECT_EQ(table->invoke("COMMIT", {}), Value(true));
    }
    return table;
}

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

// Record numbers as a client gives them to GOTO: 0 and numbers past the last record stand at
// the end as in xBase; a number no record number can be is refused and the table stays on
// its record, so that a following FIELDPUT and COMMIT change the record they changed before
// (4294967297 stood on record 1, -5 at the end).
TEST(ClientTable, GotoRefusesARecordNumberThatCannotBeOneAndStaysWhereItWas)
{
    ensureApplication();
    QTemporaryDir folder;
    std::shared_ptr<core::MYCOMDBSERVER> table;
    ASSERT_NO_FATAL_FAILURE(table = tableOfNames(folder.filePath("SAETZE.DBF"), {"Eins", "Zwei", "Drei"}));
    const struct
    {
        qint64 recno;
        std::optional<qint64> standsOn; // none: refused; 4: at the end
    } cases[] = {
        {1, 1}, {3, 3}, {0, 4}, {4, 4}, {4294967295, 4},
        {4294967296, std::nullopt}, {4294967297, std::nullopt}, {-1, std::nullopt}, {-5, std::nullopt},
        {std::numeric_limits<qint64>::max(), std::nullopt}, {std::numeric_limits<qint64>::min(), std::nullopt},
    };
    for (const auto &c : cases) {
        const std::string what = "GOTO " + std::to_string(c.recno);
        ASSERT_EQ(table->invoke("GOTO", {qint64(2)}), Value(true));
        if (c.standsOn) {
            EXPECT_EQ(table->invoke("GOTO", {c.recno}), Value(true)) << what;
            EXPECT_EQ(table->get("RECNO"), Value(*c.standsOn)) << what;
            EXPECT_EQ(table->get("EOF"), Value(*c.standsOn == 4)) << what;
            continue;
        }
        QString reason;
        EXPECT_EQ(testsupport::errorKindOf([&] { table->invoke("GOTO", {c.recno}); }, &reason), Kind::BadArgument)
            << what;
        EXPECT_TRUE(reason.startsWith(u"GOTO nimmt eine Satznummer von 0 bis 4294967295")) << what << ": "
                                                                                          << reason.toStdString();
        EXPECT_EQ(table->get("RECNO"), Value(qint64(2))) << what;
        EXPECT_EQ(testsupport::errorKindOf([&] { table->invoke("RLOCK", {c.recno}); }), Kind::BadArgument) << what;
    }

    // What follows a refused GOTO changes the record the table stands on, not record 1.
    ASSERT_EQ(table->invoke("GOTO", {qint64(2)}), Value(true));
    EXPECT_EQ(testsupport::errorKindOf([&] { table->invoke("GOTO", {qint64(4294967297)}); }), Kind::BadArgument);
    table->invoke("FIELDPUT", {QStringLiteral("NAME"), Value("Neu")});
    ASSERT_EQ(table->invoke("COMMIT", {}), Value(true));
    ASSERT_EQ(table->invoke("GOTO", {qint64(1)}), Value(true));
    EXPECT_EQ(withoutPadding(table->invoke("FIELDGET", {QStringLiteral("NAME")})), Value("Eins"));
    ASSERT_EQ(table->invoke("GOTO", {qint64(2)}), Value(true));
    EXPECT_EQ(withoutPadding(table->invoke("FIELDGET", {QStringLiteral("NAME")})), Value("Neu"));

    // A SKIP or field position past what the server takes goes as far as it can.
    ASSERT_EQ(table->invoke("GOTO", {qint64(1)}), Value(true));
    EXPECT_EQ(table->invoke("SKIP", {qint64(4294967297)}), Value(true));
    EXPECT_EQ(table->get("EOF"), Value(true));
    EXPECT_EQ(table->invoke("FIELDNAME", {qint64(4294967297)}), Value(QString()));
}

// Many clients send every number as a float: a whole one counts as that number wherever a
// member takes an integer; a fraction, or a float no integer can be, is refused in German and
// the table stays on its record.
TEST(ClientTable, AWholeNumberSentAsAFloatCountsAsThatNumberAndAFractionIsRefused)
{
    ensureApplication();
    QTemporaryDir folder;
    std::shared_ptr<core::MYCOMDBSERVER> table;
    ASSERT_NO_FATAL_FAILURE(table = tableOfNames(folder.filePath("REELL.DBF"), {"Eins", "Zwei", "Drei", "Vier"}));
    const struct
    {
        const char *member;
        double argument;
        std::optional<qint64> standsOn;   // none: refused
    } cases[] = {
        {"GOTO", 3.0, 3},  {"GOTO", 1.0, 1},   {"GOTO", 0.0, 5},     {"GOTO", -0.0, 5},  {"SKIP", 1.0, 3},
        {"SKIP", -1.0, 1}, {"SKIP", 0.0, 2},   {"SKIP", 1e300, 5},   {"GOTO", 2.5, {}},  {"GOTO", 3.0000001, {}},
        {"SKIP", 0.5, {}}, {"SKIP", -1.5, {}}, {"GOTO", 1e300, {}},  {"GOTO", -3.0, {}}, {"SKIP", -1e300, 1},
        {"SKIP", std::numeric_limits<double>::quiet_NaN(), {}},
        {"SKIP", std::numeric_limits<double>::infinity(), {}},
    };
    for (const auto &c : cases) {
        const std::string what = std::string(c.member) + " " + std::to_string(c.argument);
        ASSERT_EQ(table->invoke("GOTO", {qint64(2)}), Value(true));
        if (c.standsOn) {
            EXPECT_EQ(table->invoke(c.member, {c.argument}), Value(true)) << what;
            EXPECT_EQ(table->get("RECNO"), Value(*c.standsOn)) << what;
            continue;
        }
        QString reason;
        EXPECT_EQ(testsupport::errorKindOf([&] { table->invoke(c.member, {c.argument}); }, &reason), Kind::BadArgument)
            << what;
        EXPECT_TRUE(reason.contains(u"ganze Zahl") || reason.startsWith(u"GOTO nimmt eine Satznummer"))
            << what << ": " << reason.toStdString();
        EXPECT_EQ(table->get("RECNO"), Value(qint64(2))) << what;
    }
    // The same for every member that takes a whole number: a record lock, a field's position.
    EXPECT_EQ(table->invoke("RLOCK", {4.0}), Value(true));
    EXPECT_EQ(table->invoke("FIELDNAME", {1.0}), Value(QStringLiteral("NAME")));
    QString reason;
    EXPECT_EQ(testsupport::errorKindOf([&] { table->invoke("FIELDNAME", {1.5}); }, &reason), Kind::BadArgument);
    EXPECT_EQ(reason, "Erwartet war eine ganze Zahl, übergeben wurde die Zahl 1.5.");
    EXPECT_EQ(testsupport::errorKindOf([&] { table->invoke("GOTO", {Value("3")}); }, &reason), Kind::BadArgument);
    EXPECT_EQ(reason, "Erwartet war eine ganze Zahl, übergeben wurde ein Text.");
}

} // namespace
