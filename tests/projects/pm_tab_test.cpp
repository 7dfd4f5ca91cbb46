// The folder pages on a temporary project: listing and settings per page, open and new
// through a recording desktop shell, rename, delete and dropped files.

#include "projects/ui/pm_tab.h"
#include "core/programglobals.h"

#include "projects/folderfiles.h"
#include "projects/ui/filelistview.h"

#include "maker/registry.h"
#include "platform/recordingdesktopopener.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QComboBox>
#include <QRadioButton>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

using namespace projects;
using platform::MessageResult;

namespace {

// The registry key under which each page stores its settings: the subkeys Ansicht and Dateityp
// hold one value named after the page.
const QString managerKey = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projektmanager");

// Each test gets a temporary installation with a Texte folder holding one .DOC and one .txt file,
// plus an empty Leer folder. The recording services keep the boxes shown and the files opened or
// started so that tests can read them, and their opens and starts flags decide whether the shell
// succeeds.
class FolderPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The widget application must exist before any page is built.
        testsupport::ensureWidgetApplication();
        m_folder = m_install.root() + QStringLiteral("/Projekt1/Texte");
        m_install.writeFile("Projekt1/Texte/Brief.DOC", "brief");
        m_install.writeFile("Projekt1/Texte/Anlage.txt", "anlage");
        QDir().mkpath(m_install.root() + "/Projekt1/Leer");
    }

    // Built as the project window builds it.
    std::unique_ptr<PM_TAB> page(const QString &folder, const QString &name = QStringLiteral("Texte"))
    {
        // The type *.DOC is set before the columns and items are made, so until the page is shown
        // its list holds only Brief.DOC. The name is set last, and the settings stored under that
        // name are only read when the page is shown.
        auto tab = std::make_unique<PM_TAB>(nullptr);
        tab->setTYP("*.DOC");
        tab->setPFAD(folder);
        tab->CREATELISTVIEWCOLUMNS();
        tab->CREATELISTVIEWITEMS();
        tab->setNAME(name);
        return tab;
    }

    testsupport::TempInstallation m_install;
    platform::RecordingMessageService m_messages;
    platform::RecordingDesktopOpener m_shell;
    QString m_folder;
};

} // namespace

TEST_F(FolderPageTest, ShowingAppliesThePagesStoredTypeAndView)
{
    auto tab = page(m_folder);
    EXPECT_EQ(tab->fileList()->names(), QStringList{"Brief.DOC"});   // the window's type, until shown
    // Showing the page reads its stored type and view; with nothing stored yet, the type becomes
    // *.* and the view 1, so both files are listed.
    tab->show();
    EXPECT_EQ(tab->TYP(), QStringLiteral("*.*"));
    EXPECT_EQ(tab->fileList()->names(), QStringList({"Anlage.txt", "Brief.DOC"}));
    EXPECT_EQ(tab->RBG_ANSICHT(), 1);
    EXPECT_EQ(tab->fileList()->view(), 1);

    // The detail button switches the list to view 4 and writes the button's own name under this
    // page's Ansicht value.
    tab->findChild<QRadioButton *>("RB_DETAIL")->click();
    EXPECT_EQ(tab->fileList()->view(), 4);
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, managerKey + "\\Ansicht", "Texte"), "RB_DETAIL");
    // A type written straight to the registry is picked up by the next page of the same name when
    // that page is shown.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, managerKey + "\\Dateityp", "Texte", "*.TXT");

    auto again = page(m_folder);
    again->show();
    EXPECT_EQ(again->fileList()->view(), 4);
    // The box may list the type in a different case from the one written, so the comparison
    // ignores case.
    EXPECT_EQ(again->CB_TYP().compare(QStringLiteral("*.TXT"), Qt::CaseInsensitive), 0) << "listed in any case";
    EXPECT_EQ(again->fileList()->names(), QStringList{"Anlage.txt"});
    // Nothing is stored under Tabellen, so this page falls back to *.* and view 1 despite the
    // changes made for Texte.
    auto other = page(m_folder, "Tabellen");   // settings are kept per page
    other->show();
    EXPECT_EQ(other->fileList()->view(), 1);
    EXPECT_EQ(other->TYP(), QStringLiteral("*.*"));
}

// The type box offers every file, first, and each file type the desktop knows.
TEST_F(FolderPageTest, TheTypeBoxOffersEveryFileAndTheDesktopsFileTypes)
{
    auto tab = page(m_folder);
    const auto *box = tab->findChild<QComboBox *>("CB_TYP");
    ASSERT_NE(box, nullptr);
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    // *.* must be the first entry; the rest is compared after sorting, so only which types are
    // present is checked, not their order.
    EXPECT_EQ(entries.first(), QStringLiteral("*.*"));
    QStringList expected = core::GETFILETYPES();
    expected.append(QStringLiteral("*.*"));
    expected.sort();
    entries.sort();
    EXPECT_EQ(entries, expected);
    // This expects the desktop of the test machine to know PDF files.
    EXPECT_TRUE(entries.contains(QStringLiteral("*.pdf")));
}

TEST_F(FolderPageTest, OpeningUsesTheDesktopAndReportsAFailure)
{
    auto tab = page(m_folder);
    tab->show();
    auto *open = tab->findChild<QPushButton *>("PB_BEARBEITEN");
    // With no file selected, the edit button is disabled and a direct call opens nothing.
    EXPECT_FALSE(open->isEnabled());
    tab->PB_BEARBEITEN();
    EXPECT_TRUE(m_shell.openedFiles().isEmpty());

    ASSERT_TRUE(tab->fileList()->select("Anlage.txt"));
    EXPECT_TRUE(open->isEnabled());
    // A double click opens the file by its full path in the page's folder.
    emit tab->fileList()->doubleClicked("Anlage.txt");
    EXPECT_EQ(m_shell.openedFiles(), QStringList{m_folder + "/Anlage.txt"});

    // The start file is matched in any case and opened under its name on disk. It wins over the
    // selection for one open only: the failing open below names the selected Anlage.txt.
    tab->setSTARTDATEI("brief.doc");
    tab->PB_BEARBEITEN();
    EXPECT_EQ(m_shell.openedFiles().value(1), m_folder + "/Brief.DOC");
    EXPECT_TRUE(m_messages.boxes().isEmpty());

    // When the shell refuses, a single Fehler box names the full path that could not be opened.
    m_shell.opens = false;
    tab->PB_BEARBEITEN();
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, QStringLiteral("Fehler"));
    EXPECT_EQ(m_messages.boxes()[0].text, "Ich konnte die Datei " + m_folder + "/Anlage.txt nicht öffnen!");
}

TEST_F(FolderPageTest, NewFileStartsTheProgramOfTheTypeWithoutCreatingAFile)
{
    // In the empty folder, PB_NEU with *.DOC asks the shell to start a DUMMY file of that type.
    // With *.* nothing is started, because there is no extension.
    auto empty = page(m_install.root() + "/Projekt1/Leer");
    empty->show();
    empty->setTYP("*.DOC");
    empty->PB_NEU();
    empty->setTYP("*.*");
    empty->PB_NEU();   // no type to start a program for
    // The type as the box lists it: the desktop's types are written in lower case.
    ASSERT_EQ(m_shell.started.size(), 1);
    EXPECT_EQ(m_shell.started[0].compare(QStringLiteral("DUMMY.DOC"), Qt::CaseInsensitive), 0)
        << m_shell.started[0].toStdString();
    // No DUMMY file appears in the folder; only the shell was asked.
    EXPECT_TRUE(QDir(m_install.root() + "/Projekt1/Leer").entryList(QDir::Files).isEmpty());

    auto tab = page(m_folder);
    tab->show();
    tab->PB_NEU();
    // In a folder with files the shell is asked with the bare name Anlage.txt, without its folder.
    EXPECT_EQ(m_shell.started.value(1), QStringLiteral("Anlage.txt"));
    EXPECT_TRUE(m_messages.boxes().isEmpty());

    // When the shell cannot start the file, the box names the extension in upper case, TXT.
    m_shell.starts = false;
    tab->PB_NEU();
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].text, "Für Dateien vom Typ TXT ist auf diesem Rechner kein Programm eingerichtet!");
}

TEST_F(FolderPageTest, RenamingDeletingAndDroppingChangeTheFolderAndTheList)
{
    auto tab = page(m_folder);
    tab->show();

    // An edited label renames the file.
    auto found = tab->fileList()->report()->findItems("Anlage.txt", Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1);
    // Changing the first column's text is enough to rename the file on disk; the list then shows
    // Anhang.txt.
    found[0]->setText(0, "Anhang.txt");
    EXPECT_EQ(tab->fileList()->names(), QStringList({"Anhang.txt", "Brief.DOC"}));
    // A rename onto a name that already exists shows one box and leaves Anhang.txt in place.
    emit tab->fileList()->renameRequested("Anhang.txt", "Brief.DOC");   // refused: exists
    EXPECT_EQ(m_messages.boxes().size(), 1);
    EXPECT_TRUE(QFile::exists(m_folder + "/Anhang.txt"));

    ASSERT_TRUE(tab->fileList()->select("Anhang.txt"));
    // The scripted Yes answers the delete question, whose text puts the path on its own line
    // between CRLF breaks.
    m_messages.script({MessageResult::Yes});
    tab->PB_LOESCHEN();
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes()[1].caption, QStringLiteral("Datei löschen"));
    EXPECT_EQ(m_messages.boxes()[1].text, "Wollen Sie die Datei\r\n" + m_folder + "/Anhang.txt\r\nwirklich löschen?");
    EXPECT_EQ(tab->fileList()->names(), QStringList{"Brief.DOC"});

    const QString dropped = m_install.writeFile("Ablage/Brief.DOC", "neu");
    const QString fresh = m_install.writeFile("Ablage/Tabelle.xls", "xls");
    // No answers the overwrite question for Brief.DOC, so its old content "brief" stays.
    // Tabelle.xls has no clash, so it is copied in and listed, since the page's type is *.*.
    m_messages.script({MessageResult::No});
    tab->DROP({dropped, fresh});
    EXPECT_EQ(m_messages.boxes().size(), 3);
    EXPECT_EQ(tab->fileList()->names(), QStringList({"Brief.DOC", "Tabelle.xls"}));
    QFile kept(m_folder + "/Brief.DOC");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "brief");
}

TEST_F(FolderPageTest, AnEmptyFolderFieldNeverTouchesTheCurrentDirectory)
{
    const QString saved = QDir::currentPath();
    // The current directory holds files, so any use of the empty folder as a relative path would
    // show up as an open, a start or a copy.
    QDir::setCurrent(m_folder);
    auto tab = page(QString());
    tab->show();
    EXPECT_EQ(tab->fileList()->count(), 0);
    tab->setSTARTDATEI("Brief.DOC");
    tab->PB_BEARBEITEN();
    tab->PB_NEU();
    tab->DROP({m_install.writeFile("Ablage/Neu.txt", "neu")});
    QDir::setCurrent(saved);
    EXPECT_TRUE(m_shell.openedFiles().isEmpty());
    EXPECT_TRUE(m_shell.started.isEmpty());
    // Still only the two files from SetUp: the drop copied nothing into the current directory.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}
