// The retry rule against an AutoCAD object in this process, with a clock that the test drives.

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/acadsendcommand.h"

#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"

#include <gtest/gtest.h>

using namespace acad;
using namespace std::chrono_literals;
using platform::automation::AutomationError;
using Kind = AutomationError::Kind;

namespace {

// Fails its members with the given kind until failuresLeft reaches 0 (-1: always).
class FlakyAcad : public platform::automation::Dispatch
{
public:
    FlakyAcad()
    {
        addProperty("Caption", [this] { return answer("AutoCAD Map 2000i - [Drawing1.dwg]"); });
        addProperty("Visible", [this] { return answer(m_visible); },
                    [this](const Value &v) { m_visible = answer(v).logical(); });
        addMethod("LoadARX", 1, 1, [this](const Arguments &a) { return answer(a[0]); });
        addProperty("ActiveDocument", [this] { return answer(Value()); });
    }

    Value answer(const Value &value)
    {
        ++calls;
        if (failuresLeft != 0) {
            if (failuresLeft > 0)
                --failuresLeft;
            throw AutomationError(failKind, "rejected");
        }
        return value;
    }

    int failuresLeft = 0;
    Kind failKind = Kind::Busy;
    int calls = 0;
    bool m_visible = false;
};

class RetryRule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        globals() = AcadGlobals{};
        globals().goAcad = m_acad;
        globals().gcAcadVersion = "15.06";
        // Every reading of the clock is one second later than the one before.
        globals().retry.now = [this] { return m_time += 1s; };
    }
    void TearDown() override { globals() = AcadGlobals{}; }

    std::shared_ptr<FlakyAcad> m_acad = std::make_shared<FlakyAcad>();
    std::chrono::steady_clock::time_point m_time;
};

} // namespace

TEST_F(RetryRule, RepeatsAtOnceUntilTheCallSucceeds)
{
    m_acad->failuresLeft = 5;
    EXPECT_EQ(ACADGETPROP(AcadProperty::CAPTION), Value("AutoCAD Map 2000i - [Drawing1.dwg]"));
    EXPECT_EQ(m_acad->calls, 6);

    m_acad->failuresLeft = 2;
    m_acad->failKind = Kind::MemberFailed;   // an error AutoCAD reports is repeated just the same
    EXPECT_TRUE(ACADSETPROP(AcadProperty::VISIBLE, true));
    EXPECT_TRUE(m_acad->m_visible);
}

TEST_F(RetryRule, GivesUpWithAnEmptyResultOnceMoreThanTheLimitHasPassed)
{
    m_acad->failuresLeft = -1;
    // The start is read once; the limit of 60 s is still kept after a failure at 60 s and
    // passed after the one at 61 s.
    EXPECT_TRUE(ACADGETPROP(AcadProperty::CAPTION).isEmpty());
    EXPECT_EQ(m_acad->calls, 61);

    m_acad->calls = 0;
    const AcadResult loaded = ACADCALL(AcadCall::LOADARX, {"veltrona.arx"});
    EXPECT_FALSE(loaded.done);
    EXPECT_TRUE(loaded.value.isEmpty());
    EXPECT_EQ(m_acad->calls, 61);
    EXPECT_FALSE(ACADSETPROP(AcadProperty::VISIBLE, true));
    EXPECT_FALSE(m_acad->m_visible);
}

TEST_F(RetryRule, AnInjectedLimitIsKept)
{
    m_acad->failuresLeft = -1;
    globals().retry.limit = 3s;
    EXPECT_TRUE(ACADGETPROP(AcadProperty::CAPTION).isEmpty());
    EXPECT_EQ(m_acad->calls, 4);
}

TEST_F(RetryRule, AnAutoCadThatHasGoneOrIsMissingFailsAtOnce)
{
    for (const Kind kind : {Kind::ServerGone, Kind::NotRunning}) {
        m_acad->calls = 0;
        m_acad->failuresLeft = -1;
        m_acad->failKind = kind;
        EXPECT_TRUE(ACADGETPROP(AcadProperty::CAPTION).isEmpty());
        EXPECT_EQ(m_acad->calls, 1);
    }

    globals().goAcad.reset();
    const auto before = m_time;
    EXPECT_TRUE(ACADGETPROP(AcadProperty::CAPTION).isEmpty());
    EXPECT_FALSE(ACADSENDCOMMAND("(F:NEU) "));
    EXPECT_LE(m_time - before, 4s);   // only the start and one check per function were read
}

TEST_F(RetryRule, SendingCountsTheCaptionReadTowardsItsOwnLimit)
{
    // The caption read uses up the limit; the send that follows is tried once and not repeated.
    m_acad->failuresLeft = -1;
    EXPECT_FALSE(ACADSENDCOMMAND("(F:NEU) "));
    EXPECT_TRUE(globals().gcAcadCaption.isEmpty());
    EXPECT_EQ(m_acad->calls, 61 + 1);
}
