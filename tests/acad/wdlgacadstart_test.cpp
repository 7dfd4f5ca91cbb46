// The new-drawing dialog, offscreen.

#include "acad/acadglobals.h"
#include "acad/newdrawing.h"
#include "acad/ui/wdlgacadstart.h"

#include "maker/profilefile.h"
#include "maker/registry.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace acad;

namespace {

const QString extras = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras";

// Runs the action once the dialog's event loop runs; a dialog the action leaves open is
// rejected after a while, so a broken test fails instead of hanging.
void whenShown(QDialog &dialog, std::function<void()> act)
{
    // A zero-delay timer fires only once an event loop runs, that is, inside exec().
    QTimer::singleShot(0, std::move(act));
    // Parenting the guard to the dialog ends it together with the dialog, so it can never reject a
    // later one.
    auto *guard = new QTimer(&dialog);
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, &dialog, &QDialog::reject);
    guard->start(5000);
}

// Hands the next file dialog that comes up to the action. Should none come, or the action
// leave it open, any modal dialog is rejected after a while, so a broken test fails instead
// of hanging.
void whenFileDialogShown(std::function<void(QFileDialog *)> act)
{
    // The poll has no parent and deletes itself once it stops, either when a dialog is found or
    // when it gives up.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act, waited = 0]() mutable {
        // The modal file dialog runs its own event loop, which keeps this poll firing while the
        // test waits inside the call that opened it.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            poll->stop();
            poll->deleteLater();
            // The dialog serves as the context, so the rejection is dropped if the dialog is gone
            // first.
            QTimer::singleShot(5000, dialog, &QDialog::reject);
            act(dialog);
        } else if ((waited += 20) > 5000) {
            poll->stop();
            poll->deleteLater();
            // Any modal widget may be open, so close() is used, which works for every widget.
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll->start(20);
}

} // namespace

class NewDrawingDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        testsupport::ensureWidgetApplication();
        // A desktop's own file dialog cannot be driven from the test.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    void SetUp() override
    {
        globals() = AcadGlobals{};
        m_ini = std::make_unique<maker::IniFileSpec>("Brelvane.INI", m_installation.folder("INI"));
        globals().ini = m_ini.get();
        // No trailing slash here; the file dialog's starting directory is compared with this
        // folder exactly.
        globals().environment.sysFolder = m_installation.folder("SYS");
    }
    void TearDown() override { globals() = AcadGlobals{}; }

    template <class T>
    static T *control(QDialog &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        // A missing control records a failure but still returns null, so callers that go on to use
        // it must check it first.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // "OK" with `name` typed, then "Abbrechen": the boxes shown meanwhile (OK must leave the
    // dialog open).
    QList<platform::MessageBoxRequest> boxesOfOk(const QString &name)
    {
        platform::RecordingMessageService messages;
        // Setting "ALT" beforehand shows whether OK changed the owner's name.
        m_owner.setProperty("CZEICHNUNG", "ALT");
        WDLGACADSTART dialog(&m_owner);
        dialog.setZEICHNUNGSNAME(name);
        whenShown(dialog, [&] {
            control<QPushButton>(dialog, "PB_OK")->click();
            // The dialog stays open after the refused OK, so cancel closes it and exec() returns
            // 0.
            EXPECT_TRUE(dialog.isVisible());
            control<QPushButton>(dialog, "PB_ABBRUCH")->click();
        });
        EXPECT_EQ(dialog.exec(), 0);
        return messages.boxes();
    }

    testsupport::TempInstallation m_installation;
    std::unique_ptr<maker::IniFileSpec> m_ini;
    platform::RecordingMessageService m_messages;
    QWidget m_owner;
};

TEST_F(NewDrawingDialog, HasItsCaptionsAndTooltips)
{
    WDLGACADSTART dialog(&m_owner);
    EXPECT_EQ(dialog.windowTitle(), "Brelvane Morvellian - Neue Zeichnung");
    const std::pair<const char *, QString> texts[] = {
        {"GRB1", "&Zeichnung"}, {"FT_NAME", "&Name:"}, {"SLE_ZEICHNUNGSNAME", "NAMENLOS"},
        {"GRB2", "&Zeichnungsvorlage"}, {"FT_PROTOTYP", "Na&me:"}, {"PB_PROTOTYP", "..."},
        {"CHKB_PROTOTYP", "&ignorieren"}, {"PB_OK", "OK"}, {"PB_ABBRUCH", "Abbrechen"},
    };
    for (const auto &[name, text] : texts) {
        QObject *object = control<QWidget>(dialog, name);
        ASSERT_NE(object, nullptr);
        // Group boxes carry their caption as the title property, while labels, buttons and line
        // edits use text.
        const QVariant shown = object->property("text").isValid() ? object->property("text") : object->property("title");
        EXPECT_EQ(shown.toString(), text) << name;
    }
    EXPECT_EQ(control<QWidget>(dialog, "SLE_ZEICHNUNGSNAME")->toolTip(), "Name der neuen Zeichnung");
    EXPECT_EQ(control<QWidget>(dialog, "SLE_PROTOTYP")->toolTip(), "Zu verwendende Zeichnungsvorlage");
    EXPECT_EQ(control<QWidget>(dialog, "PB_PROTOTYP")->toolTip(), "Zeichnungsvorlagendatei suchen");
    EXPECT_EQ(control<QWidget>(dialog, "CHKB_PROTOTYP")->toolTip(), "Eingestellte Zeichnungsvorlagendatei ignorieren");
    EXPECT_TRUE(control<QPushButton>(dialog, "PB_OK")->isDefault());
}

TEST_F(NewDrawingDialog, TheTemplateComesFromTheSettingsThenTheIniFile)
{
    struct Case
    {
        const char *name;
        QString setting, ini, shown;
    };
    const Case cases[] = {
        {"neither", "", "", ""},
        {"INI only", "", "/vorlagen/ini.dwt", "/vorlagen/ini.dwt"},
        {"setting first", "/vorlagen/PLAN.DWT", "/vorlagen/ini.dwt", "/vorlagen/PLAN.DWT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empty values are written too, so nothing from the previous case is left behind.
        ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_CURRENT_USER, extras, "ACAD-Prototyp", c.setting));
        ASSERT_TRUE(m_ini->WriteString("ACAD", "Prototyp", c.ini));
        WDLGACADSTART dialog(&m_owner);
        EXPECT_EQ(dialog.PROTOTYP(), c.shown);
        // The ignore box is enabled only while a template is shown.
        EXPECT_EQ(control<QCheckBox>(dialog, "CHKB_PROTOTYP")->isEnabled(), !c.shown.isEmpty());
    }
}

TEST_F(NewDrawingDialog, TypingEnablesOkAndIgnore)
{
    WDLGACADSTART dialog(&m_owner);
    auto *name = control<QLineEdit>(dialog, "SLE_ZEICHNUNGSNAME");
    auto *templateEdit = control<QLineEdit>(dialog, "SLE_PROTOTYP");
    auto *ok = control<QPushButton>(dialog, "PB_OK");
    auto *ignore = control<QCheckBox>(dialog, "CHKB_PROTOTYP");

    EXPECT_FALSE(ignore->isEnabled());
    QTest::keyClicks(templateEdit, "a");
    EXPECT_TRUE(ignore->isEnabled());
    // Emptying the template field disables the ignore box again.
    QTest::keyClick(templateEdit, Qt::Key_Backspace);
    EXPECT_FALSE(ignore->isEnabled());

    name->clear();
    // An empty name disables OK.
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(name, "Z");
    EXPECT_TRUE(ok->isEnabled());

    QTest::keyClicks(templateEdit, "/vorlagen/plan.dwt");
    // Checking ignore locks the template field and its browse button, and unchecking unlocks both.
    ignore->click();
    EXPECT_FALSE(templateEdit->isEnabled());
    EXPECT_FALSE(control<QPushButton>(dialog, "PB_PROTOTYP")->isEnabled());
    ignore->click();
    EXPECT_TRUE(templateEdit->isEnabled());
    EXPECT_TRUE(control<QPushButton>(dialog, "PB_PROTOTYP")->isEnabled());
}

TEST_F(NewDrawingDialog, OkHandsTheAnswersBackAndWarnsOfAMissingTemplate)
{
    const QString existing = m_installation.writeFile("SYS/PLAN.DWT", "");
    const QString missing = m_installation.folder("SYS") + "/FEHLT.DWT";
    struct Case
    {
        const char *name;
        QString templateFile;
        bool ignore;
        QString prototyp;   // afterwards
        bool warned;
    };
    const Case cases[] = {
        {"existing", existing, false, existing, false},
        {"existing, other case", m_installation.folder("SYS") + "/plan.dwt", false,
         m_installation.folder("SYS") + "/plan.dwt", false},
        {"missing", missing, false, "", true},
        {"missing but ignored", missing, true, missing, false},
        {"none", "", false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::RecordingMessageService messages;
        WDLGACADSTART dialog(&m_owner);
        dialog.setZEICHNUNGSNAME("ZEICHNG");
        dialog.setPROTOTYP(c.templateFile);
        whenShown(dialog, [&] {
            if (c.ignore)
                control<QCheckBox>(dialog, "CHKB_PROTOTYP")->click();
            control<QPushButton>(dialog, "PB_OK")->click();
        });
        // OK accepts the dialog here, so exec() returns 1 in every case.
        EXPECT_EQ(dialog.exec(), 1);
        EXPECT_EQ(dialog.Result(), 1);
        EXPECT_EQ(dialog.ZEICHNUNGSNAME(), "ZEICHNG");
        EXPECT_EQ(dialog.PROTOTYP(), c.prototyp);
        EXPECT_EQ(m_owner.property("CZEICHNUNG").toString(), "ZEICHNG");
        EXPECT_EQ(m_owner.property("LPROTOTYP").toBool(), !c.ignore);
        ASSERT_EQ(messages.boxes().size(), c.warned ? 1 : 0);
        if (c.warned) {
            const auto &box = messages.boxes()[0];
            EXPECT_EQ(box.caption, "Zeichnungsvorlagendatei");
            EXPECT_EQ(box.icon, platform::MessageIcon::Warning);
            // The box is owned by the dialog, not by the owner widget.
            EXPECT_EQ(box.owner, &dialog);
            EXPECT_EQ(box.text, "Die eingestellte Zeichnungsvorlagendatei\r\n" + missing
                                    + "\r\nexistiert nicht!\r\nIch starte die neue Zeichnung ohne "
                                      "Zeichnungsvorlagendatei!");
        }
    }
}

// A name of blanks would make a hidden ".DWG": "OK" refuses it and the dialog stays open.
TEST_F(NewDrawingDialog, OkRefusesANameOfBlanks)
{
    // Blanks around the name and the letter case of ".dwg" do not matter: each name is blanks
    // before the extension.
    for (const QString name : {"   ", " .dwg", "  .DWG  "}) {
        SCOPED_TRACE(name.toStdString());
        const auto boxes = boxesOfOk(name);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].caption, "Brelvane Morvellian - Neue Zeichnung");
        EXPECT_EQ(boxes[0].text, "Bitte geben Sie einen Namen für die neue Zeichnung ein!\r\n"
                                 "Ein Name aus Leerzeichen ergibt keine Zeichnung.");
        EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Warning);
    }
    EXPECT_FALSE(drawingNameWarning("Plan2"));
    // A leading blank is accepted once a real name follows it.
    EXPECT_FALSE(drawingNameWarning(" a.dwg"));
}

// A name with a character no file name can hold would be saved nowhere: "OK" says so and the
// dialog stays open for another name.
TEST_F(NewDrawingDialog, OkRefusesANameNoFileCanHave)
{
    // Each forbidden character is tried on its own; the tab is refused with the same text although
    // the text does not list it.
    const QStringList names{"Plan/1", "..\\Plan", "Plan:1", "Plan*", "Plan?", "\"Plan\"", "<Plan>", "A|B", "Plan\t1"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto boxes = boxesOfOk(name);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].caption, "Brelvane Morvellian - Neue Zeichnung");
        EXPECT_EQ(boxes[0].text, "Bitte geben Sie einen anderen Namen für die neue Zeichnung ein!\r\n"
                                 "Ein Dateiname kann keines der Zeichen \\ / : * ? \" < > | enthalten.");
    }
    EXPECT_FALSE(drawingNameWarning("Plan 2.dwg"));
    // Blanks inside the name and letters outside ASCII are accepted.
    EXPECT_FALSE(drawingNameWarning("Straße-Süd_1.dwg"));
}

TEST_F(NewDrawingDialog, CancelEmptiesTheOwnersName)
{
    m_owner.setProperty("CZEICHNUNG", "ALT");
    WDLGACADSTART dialog(&m_owner);
    whenShown(dialog, [&] { control<QPushButton>(dialog, "PB_ABBRUCH")->click(); });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(dialog.Result(), 0);
    // Cancel overwrites the owner's earlier "ALT" with an empty name.
    EXPECT_EQ(m_owner.property("CZEICHNUNG").toString(), "");
}

TEST_F(NewDrawingDialog, TheTemplateIsPickedInTheSysFolder)
{
    const QString chosen = m_installation.writeFile("SYS/Plan.dwt", "");
    // A second file in SYS means the folder holds more than the chosen template.
    m_installation.writeFile("SYS/Liste.txt", "");
    WDLGACADSTART dialog(&m_owner);
    dialog.setPROTOTYP("/vorlagen/alt.dwt");

    QString directory, title;
    whenFileDialogShown([&](QFileDialog *files) {
        directory = files->directory().absolutePath();
        title = files->windowTitle();
        // As the user types the file's path into the dialog's name field.
        auto *name = files->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(chosen);
        static_cast<QDialog *>(files)->accept();   // QFileDialog's own accept is protected
    });
    // PB_PROTOTYP runs the file dialog modally and returns only after the action accepts it.
    dialog.PB_PROTOTYP();
    EXPECT_EQ(title, "Zeichnungsvorlagendatei suchen...");
    // The dialog opens in the SYS folder, not in the folder of the template set before.
    EXPECT_EQ(directory, m_installation.folder("SYS"));
    EXPECT_EQ(dialog.PROTOTYP(), chosen);

    // Cancelling the file dialog empties the field.
    whenFileDialogShown([](QFileDialog *files) { files->reject(); });
    dialog.PB_PROTOTYP();
    // A cancelled file dialog empties the template field; the old path does not come back.
    EXPECT_EQ(dialog.PROTOTYP(), "");
}
