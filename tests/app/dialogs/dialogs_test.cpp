/*
 * Tests the program's frame windows: the settings dialog, the download window, the welcome window,
 * the about box and the terms-of-use viewer. Each test builds a window against a fresh temporary
 * installation, reaches its widgets by object name or through editor(), and checks both what it
 * shows and what ends up in the registry and in BRELVANE.INI. The settings tests show that values
 * are read when the dialog is built and written only on accept, and only where the user changed
 * them. The recording message service catches any box a window raises.
 */
#include "app/dialogs/wdlgextras.h"
#include "app/dialogs/wdlgmyftp.h"
#include "app/dialogs/wdtainfo.h"
#include "app/dialogs/wdtawelcome.h"

#include "maker/profilefile.h"
#include "maker/registry.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/cuttexts.h"
#include "support/widgetapp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace app::dialogs;

namespace {

// Registry key under HKEY_CURRENT_USER where the settings dialog keeps its values; the tests seed
// it and read it back.
const QString kExtras = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras";

// Gives each test its own temporary installation and message recorder, and ensures the widget
// application exists before any window is built.
class FrameDialogs : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::ensureWidgetApplication(); }
    // The work directory with a trailing slash, the form in which the dialogs are given it.
    QString dbk() const { return m_inst.dbk() + "/"; }

    testsupport::TempInstallation m_inst;
    platform::RecordingMessageService m_messages;
};

TEST_F(FrameDialogs, SettingsDialogShowsAndStoresRegistryValuesAndIniKeys)
{
    // Seeds one value of each kind: a text and a flag in the registry, and a command line in the
    // INI file's Verzeichnisse section.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, kExtras, "ACAD-Profil", "Planung");
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, kExtras, "Allgemein-Beenden_Bestätigen", 1);
    maker::IniFileSpec ini("BRELVANE.INI", dbk());
    ASSERT_TRUE(ini.WriteString("Verzeichnisse", "SICAD", "/opt/sicad/conv -q"));

    {
        // Scoped so the dialog is destroyed before the stores are read back below.
        wdlgExtras dialog(nullptr, dbk());
        auto *profile = qobject_cast<QLineEdit *>(dialog.editor("ACAD-Profil"));
        auto *exitQuestion = qobject_cast<QCheckBox *>(dialog.editor("Allgemein-Beenden_Bestätigen"));
        auto *update = qobject_cast<QCheckBox *>(dialog.editor("OnlineUpdate"));
        auto *acadFolder = qobject_cast<QLineEdit *>(dialog.editor("AutoCAD"));
        // A missing editor or a widget of another type gives a null pointer, so all four are
        // checked before use.
        ASSERT_TRUE(profile && exitQuestion && update && acadFolder);
        EXPECT_EQ(profile->text(), "Planung");
        EXPECT_TRUE(exitQuestion->isChecked());
        // OnlineUpdate was never written, so its box starts cleared.
        EXPECT_FALSE(update->isChecked());
        EXPECT_EQ(qobject_cast<QLineEdit *>(dialog.editor("SICAD"))->text(), "/opt/sicad/conv -q");

        profile->setText("Bestand");
        exitQuestion->setChecked(false);
        update->setChecked(true);
        acadFolder->setText("/opt/acad");
        // Accept is where the edits are written.
        dialog.accept();
    }
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, "ACAD-Profil"), "Bestand");
    EXPECT_EQ(maker::RegistryReadInt(maker::HKEY_CURRENT_USER, kExtras, "Allgemein-Beenden_Bestätigen"), 0);
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, "OnlineUpdate"), "1");
    // The folder edited in the dialog lands in the INI file, while the untouched SICAD line keeps
    // its text.
    EXPECT_EQ(ini.GetString("Verzeichnisse", "AutoCAD"), "/opt/acad");
    EXPECT_EQ(ini.GetString("Verzeichnisse", "SICAD"), "/opt/sicad/conv -q");
    // Values nobody touched are not written.
    EXPECT_EQ(ini.GetString("System", "LoadMap", "missing"), "missing");
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(FrameDialogs, CancellingTheSettingsDialogStoresNothing)
{
    {
        wdlgExtras dialog(nullptr, dbk());
        qobject_cast<QLineEdit *>(dialog.editor("ACAD-Profil"))->setText("Bestand");
        // Reject drops the edit, so the value reads back empty below.
        dialog.reject();
    }
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, "ACAD-Profil"), "");
}

TEST_F(FrameDialogs, DownloadWindowFollowsTheProgress)
{
    WDLGMYFTP dialog;
    EXPECT_EQ(dialog.windowTitle(), "Datei--Download...");
    EXPECT_EQ(dialog.statusText(), "...");
    // The status label is the first QLabel found without a name, so both lookups give the same
    // widget.
    EXPECT_EQ(dialog.findChild<QLabel *>("FTDOWNLOAD"), dialog.findChild<QLabel *>());
    EXPECT_EQ(dialog.findChild<QProgressBar *>("PBDOWNLOAD"), dialog.progressBar());
    // begin takes the step count and the first status text and shows the window; the bar counts
    // from 1, so 10 steps span 1 to 10.
    dialog.begin(10, "Download von Datei sp050702.exe (25000 Bytes)");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.progressBar()->minimum(), 1);
    EXPECT_EQ(dialog.progressBar()->maximum(), 10);
    // The bar shows the step passed, 4 of 10, and the status label takes the new text.
    dialog.advance(4, "Download von Datei sp050702.exe (7500 von 25000 Bytes)");
    EXPECT_EQ(dialog.progressBar()->value(), 4);
    EXPECT_EQ(dialog.statusText(), "Download von Datei sp050702.exe (7500 von 25000 Bytes)");
    // end hides the window.
    dialog.end();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(FrameDialogs, WelcomeWindowShowsActionNoticeAndVersion)
{
    // The third argument is the version shown in FTVERSION.
    WDTAWELCOME welcome(nullptr, dbk(), "5 050702");
    // Until setTXTACTION is called, the action text reads Action.
    EXPECT_EQ(welcome.TXTACTION(), "Action");
    EXPECT_EQ(welcome.findChild<QLabel *>("FTVERSION")->text(), "5 050702");
    welcome.setTXTACTION("Ich prüfe die Umgebung...");
    welcome.SHOW();
    // The same text is also reachable as the Qt property TXTACTION.
    EXPECT_EQ(welcome.property("TXTACTION").toString(), "Ich prüfe die Umgebung...");
    EXPECT_EQ(welcome.findChild<QLabel *>("FT_NOTICE")->text(),
              QString("Copyright © 1998-%1 Talvoro").arg(QDate::currentDate().year()));
    EXPECT_EQ(welcome.findChild<QLabel *>("FTVERSION")->text(), "5 050702");
    EXPECT_TRUE(welcome.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(welcome.findChild<QLabel *>("FT_MAKER1")->text(), "Talvoro Planungssoftware, Am Stadtgraben 12, 12345 Musterstadt");
    // The second maker line comes from HKEY_LOCAL_MACHINE and is read when a window is built, so
    // only a window made after this write shows it.
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5",
                                     "Herstellerzeile2", "Vertrieb: Planbüro Nord"));
    // {} passes an empty version string.
    EXPECT_EQ(WDTAWELCOME(nullptr, dbk(), {}).findChild<QLabel *>("FT_MAKER2")->text(), "Vertrieb: Planbüro Nord");
}

TEST_F(FrameDialogs, AboutBoxShowsVersionAndTheModulesDate)
{
    {
        WDTAINFO box(nullptr, dbk(), m_inst.folder("PRG"), "5 050702");
        EXPECT_EQ(box.windowTitle(), "Über Brelvane Morvellian 5");
        EXPECT_EQ(box.versionLine(), "Version: 5 050702");
        // Without the module file in PRG, the CAD date is printed as blank places in the date's
        // pattern.
        EXPECT_EQ(box.detailLine(), "DB: 15.18.05 CAD:   .  .    ");
    }
    QFile module(m_inst.writeFile("PRG/morvellian.vlx", "vlx"));
    ASSERT_TRUE(module.open(QIODevice::ReadWrite));
    // The module's modification time supplies the CAD date, printed as day.month.year: 13 July
    // 2002 becomes 13.07.2002.
    ASSERT_TRUE(module.setFileTime(QDateTime(QDate(2002, 7, 13), QTime(9, 0)), QFileDevice::FileModificationTime));
    // A new box is needed because the date is read when the box is built.
    WDTAINFO box(nullptr, dbk(), m_inst.folder("PRG"), "5 050702");
    EXPECT_EQ(box.detailLine(), "DB: 15.18.05 CAD: 13.07.2002");
}

TEST_F(FrameDialogs, TermsOfUseAreShownAsStoredAndReadOnly)
{
    // The single byte \xa7 comes out as § and each CR LF as LF, so the viewer decodes the stored
    // bytes and normalises line ends.
    const QString file = m_inst.writeFile("DBK/LIZENZ.TXT", "Nutzungsbedingungen\r\n\r\n\xa7 1 Geltungsbereich\r\n");
    WDLGLIZENZ viewer(nullptr, file);
    EXPECT_EQ(viewer.windowTitle(), "Brelvane Morvellian Lizenzbestimmungen");
    EXPECT_EQ(viewer.text(), "Nutzungsbedingungen\n\n§ 1 Geltungsbereich\n");
    EXPECT_TRUE(viewer.findChild<QPlainTextEdit *>("MLE_LIZENZ")->isReadOnly());
}

TEST_F(FrameDialogs, MissingTermsOfUseAreReported)
{
    // No terms file was written, so the call ends in a single warning box.
    SHOWLIZENZ(nullptr, dbk());
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Brelvane Morvellian 5 Lizenzbestimmungen");
    EXPECT_EQ(m_messages.boxes()[0].text, "Fehler beim Anzeigen der Lizenzbestimmungen. Datei nicht gefunden!");
    EXPECT_EQ(m_messages.boxes()[0].icon, platform::MessageIcon::Warning);
}

} // namespace

// Each window must have room for its texts, with an empty cutTexts result. The welcome window is
// checked with a real action text and the download window with its status at the full byte count.
TEST_F(FrameDialogs, EveryFrameWindowOpensWithRoomForItsTexts)
{
    WDTAWELCOME welcome(nullptr, dbk(), "5 050702");
    welcome.setTXTACTION("Ich prüfe die Umgebung...");
    EXPECT_EQ(testsupport::cutTexts(welcome), "");
    WDTAINFO about(nullptr, dbk(), m_inst.folder("PRG"), "5 050702");
    EXPECT_EQ(testsupport::cutTexts(about), "");
    WDLGLIZENZ terms(nullptr, m_inst.writeFile("DBK/LIZENZ.TXT", "Nutzungsbedingungen\r\n"));
    EXPECT_EQ(testsupport::cutTexts(terms), "");
    WDLGMYFTP download;
    download.begin(10, "Download von Datei sp050702.exe (25000 von 25000 Bytes)");
    EXPECT_EQ(testsupport::cutTexts(download), "");
    wdlgExtras settings(nullptr, dbk());
    EXPECT_EQ(testsupport::cutTexts(settings), "");
}

TEST_F(FrameDialogs, SettingsShowWhatTheProgramDoesWithMissingValues)
{
    wdlgExtras dialog(nullptr, dbk());
    // Each helper casts the named editor and gives null when it is missing or of another type,
    // which the ASSERT below guards against.
    const auto flag = [&dialog](const char *name) { return qobject_cast<QCheckBox *>(dialog.editor(name)); };
    const auto choice = [&dialog](const char *name) { return qobject_cast<QComboBox *>(dialog.editor(name)); };
    ASSERT_TRUE(flag("Allgemein-Größe_Merken") && flag("LoadMap") && flag("Logging") && flag("Allgemein-Beenden_Bestätigen"));
    // The window size is remembered and AutoCAD loaded unless the value says 0.
    EXPECT_TRUE(flag("Allgemein-Größe_Merken")->isChecked());
    EXPECT_TRUE(flag("LoadMap")->isChecked());
    // The log and the exit question need a 1.
    EXPECT_FALSE(flag("Logging")->isChecked());
    EXPECT_FALSE(flag("Allgemein-Beenden_Bestätigen")->isChecked());
    ASSERT_TRUE(choice("Language") && choice("Allgemein-EditFont") && choice("ACAD-Plotstiltabelle"));
    EXPECT_EQ(choice("Language")->currentText(), "Deutsch");
    EXPECT_EQ(choice("Allgemein-EditFont")->currentText(), "Schrift des Systems");
    EXPECT_EQ(choice("ACAD-Plotstiltabelle")->currentText(), "wie in AutoCAD eingestellt");
    // New projects are proposed inside the installation.
    auto *projects = qobject_cast<QLineEdit *>(dialog.editor("PROJEKT_PFAD"));
    ASSERT_NE(projects, nullptr);
    // The proposed project folder is the installation root plus Projekte/, with a trailing slash.
    EXPECT_EQ(projects->text(), m_inst.root() + "/Projekte/");

    // Accepting with nothing changed must not turn the shown defaults into stored values, in the
    // registry or in the INI file.
    dialog.accept();
    // Shown defaults are not written as values.
    for (const char *name : {"Allgemein-Größe_Merken", "Language", "Allgemein-EditFont", "PROJEKT_PFAD"})
        EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, name), "") << name;
    EXPECT_EQ(maker::IniFileSpec("BRELVANE.INI", dbk()).GetString("System", "LoadMap", "missing"), "missing");
}

TEST_F(FrameDialogs, SettingsChoicesAndChosenFoldersStoreTheProgramsValues)
{
    // Seeds stored codes: the font as 2, the language as a lower-case name, the plot-style table
    // as 7, which matches no entry, and the raster program as a text with more after its name.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, kExtras, "Allgemein-EditFont", "2");
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, kExtras, "Language", "english");
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, kExtras, "ACAD-Plotstiltabelle", "7");
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, kExtras, "Allgemein-Größe_Merken", "0");
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, kExtras, "Zusatz-Rasterprogramm", "Tessel 7");
    {
        wdlgExtras dialog(nullptr, dbk());
        auto *font = qobject_cast<QComboBox *>(dialog.editor("Allgemein-EditFont"));
        auto *language = qobject_cast<QComboBox *>(dialog.editor("Language"));
        auto *plotStyles = qobject_cast<QComboBox *>(dialog.editor("ACAD-Plotstiltabelle"));
        auto *windowSize = qobject_cast<QCheckBox *>(dialog.editor("Allgemein-Größe_Merken"));
        ASSERT_TRUE(font && language && plotStyles && windowSize);
        EXPECT_EQ(font->currentText(), "Courier, feste Zeichenbreite");
        EXPECT_EQ(language->currentText(), "English");
        EXPECT_EQ(plotStyles->currentText(), "wie in AutoCAD eingestellt") << "an unknown value works as AutoCAD's own";
        EXPECT_FALSE(windowSize->isChecked());
        EXPECT_EQ(qobject_cast<QComboBox *>(dialog.editor("Zusatz-Rasterprogramm"))->currentText(), "Tessel")
            << "the program finds the name in the text";

        language->setCurrentText("Français");
        plotStyles->setCurrentText("aus dem folgenden Ordner");
        windowSize->setChecked(true);
        // The chooser takes the place of the folder picker: it answers a fixed folder for folder
        // settings and an empty string for any other kind.
        dialog.setChooser([](QWidget *, const app::commands::ExtrasSetting &setting, const QString &) {
            return setting.kind == app::commands::ExtrasSetting::Kind::Folder ? QString("/daten/plotstile")
                                                                              : QString();
        });
        // The button named after the setting plus _WAEHLEN calls the chooser for that setting.
        dialog.findChild<QPushButton *>("ACAD-Plotstiltabelleverzeichnis_WAEHLEN")->click();
        dialog.accept();
    }
    // The chosen language is stored as an upper-case name without its accent, and the plot-style
    // choice as its code 2.
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, "Language"), "FRANCAIS");
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, "ACAD-Plotstiltabelle"), "2");
    // The chosen folder is stored with a trailing slash added.
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, "ACAD-Plotstiltabelleverzeichnis"),
              "/daten/plotstile/");
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, "Allgemein-Größe_Merken"), "1");
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, "Allgemein-EditFont"), "2") << "untouched";
    // The raster program keeps its full stored text because its choice was not changed.
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, kExtras, "Zusatz-Rasterprogramm"), "Tessel 7");
}
