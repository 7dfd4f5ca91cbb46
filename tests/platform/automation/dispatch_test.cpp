/*
 * Tests the Dispatch base class, whose subclass declares named methods (with argument-count
 * bounds) and properties (with an optional getter and setter) in its constructor; invoke, get, set
 * and member then find them by name, ignoring case. A call a member cannot take is refused with an
 * AutomationError kind before its body runs, while other exceptions from a body pass through. The
 * file also checks that Value keeps the type it was built with and that busNameForProgId maps a
 * ProgId to a bus name by one rule.
 */
#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"
#include "platform/automation/progid.h"

#include "support/automationerrors.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform::automation;
using Kind = AutomationError::Kind;

namespace {

// Sample records each SHOWMESSAGE call in calls and keeps what setters stored, so tests can see
// whether a member body ran.
class Sample : public Dispatch
{
public:
    Sample()
    {
        // The body returns the count it received, so invoke("ShowMessage", {"INFO", "x"}) yields
        // 2.
        addMethod("SHOWMESSAGE", 0, 2, [this](const Arguments &a) {
            calls.append(QString::number(a.size()));
            return Value(qint64(a.size()));
        });
        addProperty("VISIBLE", [this] { return Value(visible); },
                    [this](const Value &v) { visible = v.logical(); });
        addProperty("NAME", [] { return Value("Sample"); });
        // An empty getter makes SECRET write-only: member reports readable as false and get is
        // refused.
        addProperty("SECRET", {}, [this](const Value &v) { secret = v.text(); });
        addMethod("THROWS", 0, 0, [](const Arguments &) -> Value { throw std::runtime_error("kaputt"); });
    }
    bool visible = false;
    QString secret;
    QStringList calls;
};

} // namespace

TEST(Dispatch, FindsDeclaredMembersIgnoringCase)
{
    Sample s;
    EXPECT_EQ(s.invoke("ShowMessage", {"INFO", "x"}), Value(qint64(2)));
    EXPECT_EQ(s.invoke("showmessage", {}), Value(qint64(0)));
    s.set("visible", true);
    EXPECT_EQ(s.get("Visible"), Value(true));
    ASSERT_TRUE(s.member("sHoWmEsSaGe").has_value());
    EXPECT_EQ(s.member("showmessage")->name, "SHOWMESSAGE");
    EXPECT_EQ(s.member("showmessage")->maxArgs, 2);
    EXPECT_TRUE(s.member("secret")->writable);
    EXPECT_FALSE(s.member("secret")->readable);
    EXPECT_FALSE(s.member("calls").has_value());
}

TEST(Dispatch, RefusesCallsTheMemberDoesNotTakeBeforeItRuns)
{
    Sample s;
    EXPECT_EQ(testsupport::errorKindOf([&] { s.invoke("Nothing", {}); }), Kind::UnknownMember);
    EXPECT_EQ(testsupport::errorKindOf([&] { s.invoke("ShowMessage", {1, 2, 3}); }), Kind::BadArgumentCount);
    EXPECT_EQ(testsupport::errorKindOf([&] { s.invoke("Visible", {}); }), Kind::UnknownMember);   // a property
    EXPECT_EQ(testsupport::errorKindOf([&] { s.get("ShowMessage"); }), Kind::UnknownMember);     // a method
    EXPECT_EQ(testsupport::errorKindOf([&] { s.set("Name", "x"); }), Kind::UnknownMember);       // read-only
    EXPECT_EQ(testsupport::errorKindOf([&] { s.get("Secret"); }), Kind::UnknownMember);          // write-only
    EXPECT_EQ(testsupport::errorKindOf([&] { s.set("Visible", "yes"); }), Kind::BadArgument);    // Value::logical()
    // No refused call reached a body: calls stays empty and visible keeps false even after
    // set("Visible", "yes").
    EXPECT_TRUE(s.calls.isEmpty());
    EXPECT_FALSE(s.visible);
    // Other exceptions thrown inside a member are not turned into an AutomationError.
    EXPECT_THROW(s.invoke("Throws", {}), std::runtime_error);
}

TEST(Dispatch, RefusesMembersDeclaredTwice)
{
    struct Twice : Dispatch
    {
        Twice()
        {
            addProperty("Name", [] { return Value(); });
            addMethod("NAME", 0, 0, [](const Arguments &) { return Value(); });
        }
    };
    // Names clash regardless of case, so "Name" and then "NAME" make the constructor throw.
    EXPECT_THROW(Twice(), std::logic_error);
}

TEST(Value, KeepsTypeAndRefusesOtherAccess)
{
    EXPECT_EQ(Value().type(), ValueType::Empty);
    EXPECT_EQ(Value("x").type(), ValueType::Text);
    EXPECT_EQ(Value(7).type(), ValueType::Integer);
    EXPECT_EQ(Value(7.0).type(), ValueType::Float);
    EXPECT_EQ(Value(false).type(), ValueType::Logical);
    EXPECT_EQ(Value(QDate(2026, 12, 14)).type(), ValueType::Date);
    // A null object pointer gives an Empty value.
    EXPECT_EQ(Value(std::shared_ptr<Object>()).type(), ValueType::Empty);
    // Equality compares type too, so 1, 1.0 and true differ.
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(true));
    EXPECT_DOUBLE_EQ(Value(3).number(), 3.0);
    EXPECT_EQ(testsupport::errorKindOf([] { Value("1").integer(); }), Kind::BadArgument);
    EXPECT_EQ(testsupport::errorKindOf([] { Value().text(); }), Kind::BadArgument);
    EXPECT_EQ(testsupport::errorKindOf([] { Value(1).object(); }), Kind::BadArgument);
}

TEST(ProgId, MapsToABusNameByOneRule)
{
    // A segment starting with a digit gets a leading underscore, other characters outside letters
    // and digits become underscores, and an empty segment becomes "_", as "Odd Name.Äpp..x" gives
    // "odd_name._pp._.x".
    const std::pair<QString, QString> cases[] = {
        {"Morvellian2000.Application", "morvellian2000.application"},
        {"Morvellian2000.Application.15", "morvellian2000.application._15"},
        {"AutoCAD.Application.15", "autocad.application._15"},
        {"QAPOINTS.APPLICATION", "qapoints.application"},
        {"qapoints.application", "qapoints.application"},
        {"ZAZOZavi.Application", "zazozavi.application"},
        {"Odd Name.Äpp..x", "odd_name._pp._.x"},
    };
    for (const auto &[progId, busName] : cases)
        EXPECT_EQ(busNameForProgId(progId), busName) << progId.toStdString();
    EXPECT_EQ(testsupport::errorKindOf([] { busNameForProgId("NoDot"); }), Kind::BadArgument);
    // A 302-character name is refused, as is one without a dot.
    EXPECT_EQ(testsupport::errorKindOf([] { busNameForProgId("a." + QString(300, u'b')); }), Kind::BadArgument);
}
