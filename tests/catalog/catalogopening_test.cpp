// Opening the catalogue behind its access lock, and the change-password dialog.

#include "catalog/catalogopening.h"

#include "catalog/accesslock.h"
#include "maker/registry.h"
#include "platform/recordingmessageservice.h"
#include "support/cadstandin.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

using namespace catalog;

namespace {

// Each test gets its own installation with four catalogue codes, a message service whose boxes()
// lists every box, and dialogs whose password prompt logs its text and answers with m_typed.
class CatalogOpeningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        testsupport::usePrivateSessionBus();
        // The work directory must end in "/"; TearDown clears it again so later tests do not open
        // this installation's tables.
        maker::setWorkDirectory(m_installation.dbk() + "/");
        dbObjVerw table;
        for (const char *code : {"01000", "01100", "01200", "01201"}) {
            ASSERT_TRUE(table.APPEND());
            table.FIELDPUT("CODE_NR", code);
            ASSERT_TRUE(table.COMMIT());
        }
        table.UNLOCK();
        // Only askSecret is replaced in the standard dialogs, so the password question is answered
        // without a user.
        m_dialogs = CatalogDialogs::standard();
        m_dialogs.askSecret = [this](QWidget *, const QString &prompt) -> std::optional<QString> {
            m_prompts.append(prompt);
            return m_typed;
        };
    }
    void TearDown() override
    {
        // The QPointer turns null if the window was already deleted, and deleting a null pointer
        // does nothing.
        delete m_window.data();
        maker::setWorkDirectory({});
    }

    // A null result from EXTRASOBJEKTVERWALTUNG is how a refused or failed opening shows, so this
    // returns false then.
    bool open(const QString &code = {}, const QString &page = {})
    {
        m_window = EXTRASOBJEKTVERWALTUNG(nullptr, code, page, nullptr, m_dialogs);
        return !m_window.isNull();
    }
    // Writes the raw value to the lock's key, bypassing storePassword, so the value stays
    // unhashed.
    static void storeOld(const QString &value)
    {
        ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE,
                                         "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Objektverwaltung", "Passwort", value));
    }

    testsupport::TempInstallation m_installation;
    platform::RecordingMessageService m_boxes;
    CatalogDialogs m_dialogs;
    std::optional<QString> m_typed;
    QStringList m_prompts;
    QPointer<WDTAOBJVERW> m_window;
};

TEST_F(CatalogOpeningTest, WithoutLockOpensAtOnceAtTheCodeAndPage)
{
    // The code is found despite its surrounding blanks; page "LAYER" selects tab 10.
    ASSERT_TRUE(open(" 01200 ", "LAYER"));
    EXPECT_TRUE(m_prompts.isEmpty());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->table()->FIELDGETTRIM("CODE_NR"), "01200");
    EXPECT_EQ(m_window->CURRENTTAB(), 10);
    EXPECT_TRUE(m_window->openedAtCode());
}

TEST_F(CatalogOpeningTest, AMissingCatalogueTableIsNamedAndNothingIsCreated)
{
    // Removing the table together with its memo and index files makes the table missing; the last
    // check proves opening does not create it again.
    const QString table = m_installation.dbk() + "/BRNT.DBF";
    for (const char *extension : {".DBF", ".FPT", ".CDX"})
        QFile::remove(m_installation.dbk() + "/BRNT" + extension);
    EXPECT_FALSE(open("01200"));
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Objektverwaltung starten");
    EXPECT_EQ(m_boxes.boxes()[0].text, "Die Tabelle des Objektprofils Standard fehlt:\r\n" + table
                                           + "\r\nIch kann die Objektverwaltung nicht starten!");
    EXPECT_FALSE(QFileInfo::exists(table));
}

TEST_F(CatalogOpeningTest, PasswordQuestionCancelWrongAndRight)
{
    ASSERT_TRUE(storePassword("Geheim"));
    // Cancelled, or confirmed without an entry: the call ends without a word.
    for (const std::optional<QString> &nothing : {std::optional<QString>(), std::optional<QString>(QString())}) {
        m_typed = nothing;
        EXPECT_FALSE(open());
    }
    // Each of the two attempts asks once, with the same prompt.
    EXPECT_EQ(m_prompts, (QStringList{"Bitte geben Sie das Passwort ein!", "Bitte geben Sie das Passwort ein!"}));
    EXPECT_TRUE(m_boxes.boxes().isEmpty());

    // Wrong case, a blank that trims to empty text, and a longer word each fail, and each shows
    // one error box.
    for (const char *wrong : {"geheim", " ", "Geheim1"}) {
        m_typed = QString(wrong);
        EXPECT_FALSE(open()) << wrong;
    }
    ASSERT_EQ(m_boxes.boxes().size(), 3);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Objektverwaltung - Sicherheit");
    EXPECT_EQ(m_boxes.boxes()[0].icon, platform::MessageIcon::Error);
    EXPECT_EQ(m_boxes.boxes()[0].text, "Ich kann die Objektverwaltung nicht starten!\r\nDas von Ihnen eingegebene "
                                       "Passwort ist falsch!\r\n(Achtung, das System unterscheidet Groß- und "
                                       "Kleinschreibung)");

    // The typed text is trimmed before the check, so surrounding blanks still open, and the window
    // stands at the requested code.
    m_typed = QString("  Geheim ");
    EXPECT_TRUE(open("01201"));
    EXPECT_EQ(m_window->table()->FIELDGETTRIM("CODE_NR"), "01201");
}

TEST_F(CatalogOpeningTest, OlderStoredFormOpensAndTheDialogStoresItHashed)
{
    storeOld("Alt");
    m_typed = QString("Alt");
    EXPECT_TRUE(open());

    // The new-password fields stay closed until the old password matches, and the save button
    // stays off until both new entries agree after trimming.
    WDLGOBJVERWSECURITY dialog(nullptr);
    EXPECT_FALSE(dialog.SLEPWNEW()->isEnabled());
    EXPECT_FALSE(dialog.PBSAVEBUTTON()->isEnabled());
    dialog.SLEPWOLD()->setText("alt");
    EXPECT_FALSE(dialog.SLEPWNEW()->isEnabled());
    dialog.SLEPWOLD()->setText("Alt");
    EXPECT_TRUE(dialog.SLEPWNEW()->isEnabled());
    EXPECT_TRUE(dialog.SLEPWNEWCONFIRM()->isEnabled());
    dialog.SLEPWNEW()->setText("Neu");
    EXPECT_FALSE(dialog.PBSAVEBUTTON()->isEnabled());
    // " Neu " agrees with "Neu" because the entries are compared trimmed.
    dialog.SLEPWNEWCONFIRM()->setText(" Neu ");
    EXPECT_TRUE(dialog.PBSAVEBUTTON()->isEnabled());
    dialog.SLEPWNEW()->setText("Neu2");
    EXPECT_FALSE(dialog.PBSAVEBUTTON()->isEnabled());
    dialog.SLEPWNEW()->setText("Neu");
    dialog.PBSAVE();
    // RESULT 1 marks a completed save.
    EXPECT_EQ(dialog.RESULT(), 1);

    EXPECT_TRUE(isHashedPassword(storedPassword()));
    EXPECT_FALSE(storedPassword().contains("Neu"));
    // After the save the old password no longer opens the catalogue and the new one does.
    m_typed = QString("Alt");
    EXPECT_FALSE(open());
    m_typed = QString("Neu");
    EXPECT_TRUE(open());
}

TEST_F(CatalogOpeningTest, SavingEmptyNewPasswordsRemovesTheLock)
{
    ASSERT_TRUE(storePassword("Geheim"));
    WDLGOBJVERWSECURITY dialog(nullptr);
    // Typing into the new field and clearing it again leaves both new entries empty, which the
    // dialog accepts as removing the lock.
    dialog.SLEPWOLD()->setText("Geheim");
    dialog.SLEPWNEW()->setText("x");
    dialog.SLEPWNEW()->clear();
    EXPECT_TRUE(dialog.PBSAVEBUTTON()->isEnabled());
    dialog.PBSAVE();
    // Against a hashed lock the old-password check runs in the background, so the save completes
    // only once it agrees; qWaitFor runs the event loop for up to 30 seconds meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.RESULT() == 1; }, 30000)) << "saved once the check agrees";
    EXPECT_EQ(storedPassword(), "");
    // Without a lock there is no prompt, so the nullopt answer is never used.
    m_typed = std::nullopt;
    EXPECT_TRUE(open());
    EXPECT_TRUE(m_prompts.isEmpty());

    // Without a lock the fields start open; typing an old password closes them.
    WDLGOBJVERWSECURITY open2(nullptr);
    EXPECT_TRUE(open2.SLEPWNEW()->isEnabled());
    // Without a lock the expected old password is empty, so any typed text closes the new fields.
    open2.SLEPWOLD()->setText("x");
    EXPECT_FALSE(open2.SLEPWNEW()->isEnabled());
}

// The hashed old password is checked once typing pauses, not on every key: right after the
// last key the new fields are still closed, and they open when typing has paused. "&Sichern"
// checks an old password changed since.
TEST_F(CatalogOpeningTest, HashedOldPasswordIsCheckedWhenTypingPauses)
{
    ASSERT_TRUE(storePassword("Geheim"));
    WDLGOBJVERWSECURITY dialog(nullptr);
    dialog.show();
    // keyClicks types key by key, and the check waits for a pause, so right afterwards the fields
    // are still closed.
    QTest::keyClicks(dialog.SLEPWOLD(), "Geheim");
    EXPECT_FALSE(dialog.SLEPWNEW()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.SLEPWNEW()->isEnabled(); }, 30000));
    EXPECT_TRUE(dialog.SLEPWNEWCONFIRM()->isEnabled());

    QTest::keyClicks(dialog.SLEPWNEW(), "Neu");
    QTest::keyClicks(dialog.SLEPWNEWCONFIRM(), "Neu");
    ASSERT_TRUE(dialog.PBSAVEBUTTON()->isEnabled());
    // Backspace leaves "Gehei", which closes the new fields at once; the click is then refused,
    // the dialog stays open and the stored password is unchanged.
    QTest::keyClick(dialog.SLEPWOLD(), Qt::Key_Backspace);
    EXPECT_FALSE(dialog.SLEPWNEW()->isEnabled());
    dialog.PBSAVEBUTTON()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(passwordMatches(storedPassword(), "Geheim"));

    // Leaving the field checks at once; "&Sichern" pressed meanwhile saves once it is right.
    QTest::keyClick(dialog.SLEPWOLD(), Qt::Key_M);
    // Key_M restores "Geheim" and Return leaves the field, which starts the check at once; the
    // click that follows is carried out once the check agrees.
    QTest::keyClick(dialog.SLEPWOLD(), Qt::Key_Return);
    dialog.PBSAVEBUTTON()->click();
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.RESULT() == 1; }, 30000));
    EXPECT_TRUE(dialog.SLEPWNEW()->isEnabled());
    EXPECT_TRUE(passwordMatches(storedPassword(), "Neu"));
}

// Checking a hashed password takes a good part of a second: the dialog answers meanwhile.
TEST_F(CatalogOpeningTest, TheDialogKeepsAnsweringWhileTheOldPasswordIsChecked)
{
    ASSERT_TRUE(storePassword("Geheim"));
    WDLGOBJVERWSECURITY dialog(nullptr);
    dialog.show();
    QTest::keyClicks(dialog.SLEPWOLD(), "Geheim");
    std::optional<bool> openWhenAnswered;
    // The zero-delay timer can fire only while the event loop runs; it seeing the fields still
    // closed shows the loop kept running during the check instead of waiting for its end.
    QTimer::singleShot(0, &dialog, [&] { openWhenAnswered = dialog.SLEPWNEW()->isEnabled(); });
    QTest::keyClick(dialog.SLEPWOLD(), Qt::Key_Return); // leaving the field starts the check
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.SLEPWNEW()->isEnabled(); }, 30000));
    ASSERT_TRUE(openWhenAnswered.has_value());
    EXPECT_FALSE(*openWhenAnswered) << "the event came only after the check";

    // What is typed while a check runs is checked after it: the last text counts.
    QTest::keyClick(dialog.SLEPWOLD(), Qt::Key_X);
    // While this check runs the fields stay closed; Backspace and Return below change the text
    // again, and only the last text decides.
    QTest::keyClick(dialog.SLEPWOLD(), Qt::Key_Return); // "GeheimX" is being checked
    EXPECT_FALSE(dialog.SLEPWNEW()->isEnabled());
    QTest::keyClick(dialog.SLEPWOLD(), Qt::Key_Backspace);
    QTest::keyClick(dialog.SLEPWOLD(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.SLEPWNEW()->isEnabled(); }, 30000));
}

// A settings store that cannot be written (here: its lock cannot be taken, as another program
// would hold it) keeps the dialog open and says why; the lock stays as it was.
TEST_F(CatalogOpeningTest, APasswordThatCannotBeStoredIsReportedAndTheDialogStaysOpen)
{
    ASSERT_TRUE(storePassword("Geheim"));
    const QString before = storedPassword();
    WDLGOBJVERWSECURITY dialog(nullptr);
    dialog.show();
    dialog.SLEPWOLD()->setText("Geheim");
    QTest::keyClick(dialog.SLEPWOLD(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&dialog] { return dialog.SLEPWNEW()->isEnabled(); }, 30000));
    dialog.SLEPWNEW()->setText("Neu");
    dialog.SLEPWNEWCONFIRM()->setText("Neu");
    // A directory in place of the hive's lock file keeps the store from taking the lock, so the
    // save fails.
    const QString lock = m_installation.localMachineHiveFile() + ".lock";
    ASSERT_TRUE(QDir().mkpath(lock));
    dialog.PBSAVEBUTTON()->click();
    // Removing it right after the click lets the second click below succeed in the same dialog.
    ASSERT_TRUE(QDir(lock).removeRecursively());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.RESULT(), 1);
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Objektverwaltung - Sicherheit");
    EXPECT_EQ(m_boxes.boxes()[0].icon, platform::MessageIcon::Error);
    EXPECT_TRUE(m_boxes.boxes()[0].text.startsWith("Ich konnte das neue Passwort nicht speichern.\r\nDie Einstellung "
                                                   "konnte nicht in " + m_installation.localMachineHiveFile()
                                                   + " gespeichert werden: die Datei ist gesperrt"))
        << qPrintable(m_boxes.boxes()[0].text);
    EXPECT_TRUE(m_boxes.boxes()[0].text.endsWith("\r\nEs gilt weiter das bisherige Passwort."));
    // The failed save leaves the stored hash exactly as it was.
    EXPECT_EQ(storedPassword(), before);

    // Once the store can be written the same dialog stores it.
    dialog.PBSAVEBUTTON()->click();
    EXPECT_EQ(dialog.RESULT(), 1);
    EXPECT_TRUE(passwordMatches(storedPassword(), "Neu"));
}

// A damaged settings file neither opens the catalogue nor lets the dialog store a password.
TEST_F(CatalogOpeningTest, DamagedLockStoreKeepsTheCatalogueShut)
{
    ASSERT_TRUE(storePassword("Geheim"));
    QFile hive(m_installation.localMachineHiveFile());
    ASSERT_TRUE(hive.open(QIODevice::ReadWrite));
    // Dropping the last three bytes damages the hive; cut keeps what remains so the end can prove
    // nothing was written.
    const QByteArray cut = hive.read(hive.size() - 3);
    ASSERT_TRUE(hive.resize(cut.size()));
    hive.close();

    // An empty answer is ready, but the prompt must never be reached: the unreadable store is
    // reported before any question.
    m_typed = QString();
    EXPECT_FALSE(open());
    EXPECT_TRUE(m_prompts.isEmpty());
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Objektverwaltung - Sicherheit");
    EXPECT_EQ(m_boxes.boxes()[0].icon, platform::MessageIcon::Error);
    EXPECT_TRUE(m_boxes.boxes()[0].text.contains(m_installation.localMachineHiveFile()));
    EXPECT_TRUE(m_boxes.boxes()[0].text.endsWith("Die Objektverwaltung bleibt gesperrt, bis die Datei repariert oder "
                                                 "die Sperre vom Administrator zurückgesetzt ist."));

    WDLGOBJVERWSECURITY dialog(nullptr);
    // Building the dialog reports the unreadable store again as a second box, and leaves every
    // input disabled.
    EXPECT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_FALSE(dialog.SLEPWOLD()->isEnabled());
    EXPECT_FALSE(dialog.SLEPWNEW()->isEnabled());
    EXPECT_FALSE(dialog.PBSAVEBUTTON()->isEnabled());
    // Even a direct PBSAVE call stores nothing, and the hive keeps its truncated bytes.
    dialog.PBSAVE();
    EXPECT_NE(dialog.RESULT(), 1);
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), cut);
}

} // namespace
