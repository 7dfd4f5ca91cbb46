// The shell's close: exit question, window geometry and AutoCAD, by the three exit settings.

#include "app/acadshutdown.h"
#include "app/myshellwindow.h"
#include "core/settingskeys.h"

#include "acad/acadglobals.h"
#include "maker/registry.h"
#include "platform/recordingmessageservice.h"
#include "support/cadstandin.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using platform::MessageResult;
using namespace std::chrono_literals;

namespace {

// Computed once at namespace scope, after core::settingsKey builds the key from the section name.
const QString extras = core::settingsKey("Extras");
const QString fenster = core::settingsKey("Fenster");

// acad::globals() is reset before and after each test, so neither the CAD object nor changed retry
// settings carry over into another test.
class ShellClose : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        testsupport::usePrivateSessionBus();
        acad::globals() = acad::AcadGlobals{};
    }
    void TearDown() override { acad::globals() = acad::AcadGlobals{}; }

    // Starts a CadStandin with the given options and makes its application the global CAD object
    // that closing the shell talks to.
    void attachCad(const QStringList &options = {})
    {
        m_cad = std::make_unique<testsupport::CadStandin>(options);
        acad::globals().goAcad = m_cad->application();
    }

    testsupport::TempInstallation m_installation;
    platform::RecordingMessageService m_messages;
    std::unique_ptr<testsupport::CadStandin> m_cad;
};

// One row per combination. The answers are scripted in order, one for each box the row expects.
struct CloseCase
{
    const char *confirmExit;        // "Allgemein-Beenden_Bestätigen" (integer), nullptr: missing
    const char *rememberSize;       // "Allgemein-Größe_Merken" (text), nullptr: missing
    const char *confirmCadQuit;     // "Allgemein-ACADEnde_Bestätigen" (integer), nullptr: missing
    QList<MessageResult> answers;
    QStringList boxes;              // captions of the boxes shown, in order
    bool closes;
    bool geometryWritten;
    bool cadQuit;                   // else AutoCAD stays and is made visible (when asked)
};

// A nullptr value leaves the setting unwritten, so the row covers a missing setting. The integer
// settings are stored as numbers and the size setting as text, so "x" is stored exactly as
// written.
void writeSetting(const QString &name, const char *value, bool asInteger)
{
    if (!value)
        return;
    if (asInteger)
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, name, QString::fromLatin1(value).toInt());
    else
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, name, QString::fromLatin1(value));
}

TEST_F(ShellClose, EachCombinationOfTheThreeExitSettings)
{
    const QString exitQuestion = "Brelvane Morvellian 5";
    const QString cadQuestion = "Programmende";
    // Rows in brief: with every setting missing, nothing is asked and everything happens.
    // Answering No to the exit question stops everything. rememberSize "0" skips the geometry,
    // while "x" and a missing value both write it. Answering No to the CAD question keeps CAD
    // running. Traced row: exit 1, size 0, CAD 1 with answers Yes and then No shows both boxes,
    // closes, writes no geometry and keeps CAD.
    const QList<CloseCase> cases{
        {nullptr, nullptr, nullptr, {}, {}, true, true, true},
        {"0", "1", "0", {}, {}, true, true, true},
        {"1", nullptr, nullptr, {MessageResult::Yes}, {exitQuestion}, true, true, true},
        {"1", nullptr, nullptr, {MessageResult::No}, {exitQuestion}, false, false, false},
        {"0", "0", nullptr, {}, {}, true, false, true},
        {"1", "0", "0", {MessageResult::Yes}, {exitQuestion}, true, false, true},
        {"0", "1", "1", {MessageResult::Yes}, {cadQuestion}, true, true, true},
        {"0", nullptr, "1", {MessageResult::No}, {cadQuestion}, true, true, false},
        {"1", "0", "1", {MessageResult::Yes, MessageResult::No}, {exitQuestion, cadQuestion}, true, false, false},
        {"1", "x", "1", {MessageResult::Yes, MessageResult::Yes}, {exitQuestion, cadQuestion}, true, true, true},
    };
    int number = 0;
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(number++);
        testsupport::TempInstallation installation;
        platform::RecordingMessageService messages;
        writeSetting("Allgemein-Beenden_Bestätigen", c.confirmExit, true);
        writeSetting("Allgemein-Größe_Merken", c.rememberSize, false);
        writeSetting("Allgemein-ACADEnde_Bestätigen", c.confirmCadQuit, true);
        attachCad();
        // CAD starts invisible, so a row that keeps CAD can show whether the close made it
        // visible.
        m_cad->application()->set("Visible", false);

        app::MYSHELLWINDOW shell;
        shell.setGeometry(30, 40, 300, 900);
        int quits = 0;
        shell.setQuitHandler([&] { ++quits; });
        // Each answer is scripted separately, in the order the boxes appear.
        for (MessageResult answer : c.answers)
            messages.script({answer});
        EXPECT_EQ(shell.close(), c.closes);

        QStringList captions;
        for (const auto &box : messages.boxes())
            captions << box.caption;
        EXPECT_EQ(captions, c.boxes);
        // Zero shows that no box appeared beyond the scripted answers.
        EXPECT_EQ(messages.unscripted(), 0);
        // The quit handler runs once only when the close goes through, and never when the exit
        // question is declined.
        EXPECT_EQ(quits, c.closes ? 1 : 0);
        if (c.geometryWritten) {
            // A smaller size is written back as the least size.
            EXPECT_EQ(maker::RegistryReadInt(maker::HKEY_CURRENT_USER, fenster, "X"), 30);
            EXPECT_EQ(maker::RegistryReadInt(maker::HKEY_CURRENT_USER, fenster, "Y"), 40);
            EXPECT_EQ(maker::RegistryReadInt(maker::HKEY_CURRENT_USER, fenster, "Breite"), 640);
            EXPECT_EQ(maker::RegistryReadInt(maker::HKEY_CURRENT_USER, fenster, "Hoehe"), 900);
        } else {
            // A row that writes no geometry leaves Breite unset, which reads back as an empty
            // string.
            EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, fenster, "Breite"), "");
        }
        if (c.cadQuit) {
            EXPECT_EQ(m_cad->calls("Quit").size(), 1);
            // Beyond the single Quit call, the CadStandin must actually have ended.
            EXPECT_TRUE(m_cad->waitForExit());
        } else {
            EXPECT_TRUE(m_cad->calls("Quit").isEmpty());
            // CAD that is not quit ends with Visible equal to closes. It is shown when the shell
            // closed, and stays hidden when the exit was declined.
            EXPECT_EQ(m_cad->application()->get("Visible"), platform::automation::Value(c.closes));
        }
        if (c.boxes.contains(cadQuestion)) {
            const auto &box = messages.boxes().back();
            EXPECT_EQ(box.text, "Soll ich auch AutoCAD Map 2000i, Release 15.06 beenden?");
            // The CAD question's default is its second button.
            EXPECT_EQ(box.defaultButton, 2);
            EXPECT_TRUE(box.keepAbove) << "windows the CAD side opens meanwhile must not cover it";
        }
        // The CadStandin and the global pointer to it are dropped before the next row's attachCad
        // starts another.
        m_cad.reset();
        acad::globals().goAcad.reset();
    }
}

TEST_F(ShellClose, WithoutCadNothingIsAskedAboutIt)
{
    // The confirmation setting is on, but no CAD object is attached, so closing asks nothing.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, "Allgemein-ACADEnde_Bestätigen", 1);
    app::MYSHELLWINDOW shell;
    EXPECT_TRUE(shell.close());
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(ShellClose, AfterTheReorganisationNoExitQuestion)
{
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, "Allgemein-Beenden_Bestätigen", 1);
    app::MYSHELLWINDOW shell;
    // LNOEXITQUERY suppresses the exit question even though the confirmation setting is 1.
    shell.setLNOEXITQUERY(true);
    EXPECT_TRUE(shell.close());
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

// A CAD program that rejects every call holds the close up for one retry limit in all,
// not for one limit per call.
TEST_F(ShellClose, AHangingCadHoldsTheCloseUpForOneLimitInAll)
{
    attachCad();
    acad::globals().retry.limit = 1000ms;
    // The CadStandin is made to reject calls. The whole quit must then finish under 2000 ms, which
    // is less than two 1000 ms limits.
    m_cad->application()->invoke("StandinBusy", {platform::automation::Value(qint64(60))});

    QElapsedTimer timer;
    timer.start();
    app::quitAcadOnExit(nullptr);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(acad::globals().retry.limit, 1000ms);   // the settings in force before are back
    // No confirmation setting was written, so no question is shown either.
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

// However long the user takes to answer whether AutoCAD is to be quit, the calls after the
// answer still have their whole limit: a CAD program that refuses a call or two is waited for.
TEST_F(ShellClose, TheTimeTheUserTakesToAnswerIsNotCountedAgainstTheLimit)
{
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, "Allgemein-ACADEnde_Bestätigen", 1);
    attachCad();
    m_cad->application()->set("Visible", false);
    acad::globals().retry.limit = 1000ms;
    // Shared by pointer and captured by value in the clock lambda, so adding to it later moves the
    // clock that the retry code reads.
    auto lateBy = std::make_shared<std::chrono::milliseconds>(0);
    // The retry code reads this clock, which is a minute ahead once the answer has been given.
    acad::globals().retry.now = [lateBy] { return std::chrono::steady_clock::now() + *lateBy; };

    // The user thinks for a minute, and meanwhile AutoCAD gets busy with a drawing.
    struct SlowAnswer : platform::MessageService
    {
        std::function<void()> meanwhile;
        QStringList captions;
        platform::MessageResult present(const platform::MessageBoxRequest &request) override
        {
            captions << request.caption;
            meanwhile();
            return platform::MessageResult::No;
        }
    } slow;
    // While the box is open, the clock jumps 60 s and the CadStandin is set to refuse calls to
    // Visible.
    slow.meanwhile = [&] {
        *lateBy += 60s;
        m_cad->application()->invoke("StandinFail", {"Visible", qint64(2)});
    };
    // installMessageService returns the service it replaces, and that service is put back right
    // after the call.
    platform::MessageService *previous = platform::installMessageService(&slow);
    app::quitAcadOnExit(nullptr);
    platform::installMessageService(previous);

    EXPECT_EQ(slow.captions, QStringList{"Programmende"});
    // Visible ends true, so the refused Visible calls were retried until they succeeded, within a
    // limit counted from after the answer. The No answer means Quit is never called.
    EXPECT_EQ(m_cad->application()->get("Visible"), platform::automation::Value(true));
    EXPECT_TRUE(m_cad->calls("Quit").isEmpty());
}

} // namespace
