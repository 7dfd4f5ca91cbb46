/*
 * Checks the shell's frame commands: the support mail and its hint, the web page, law texts and
 * help files, DDE help, starting the external program, the settings check and the build and memory
 * texts. Each test runs in a temporary installation. Message boxes are recorded instead of shown,
 * and every URL handed to the desktop is collected, so tests assert on captions, texts and opened
 * URLs. Failures to open, missing files and a lack of file descriptors are each checked for what
 * the user is told.
 */
#include "app/commands/framecommands.h"
#include "app/commands/lawtexts.h"
#include "app/commands/memoryinfo.h"

#include "maker/profilefile.h"
#include "maker/registry.h"
#include "platform/descriptors.h"
#include "platform/recordingdesktopopener.h"
#include "platform/recordingmessageservice.h"
#include "support/descriptorlimit.h"
#include "support/tempinstallation.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrlQuery>

#include <functional>

#include <gtest/gtest.h>

using namespace app::commands;

namespace {

// Tests read the captured boxes from m_messages.boxes() and the handed-over URLs from
// m_opener.opened.
class FrameCommands : public ::testing::Test
{
protected:
    // Both folders end in "/", so a file name can be appended directly.
    QString dbk() const { return m_inst.dbk() + "/"; }
    QString sys() const { return m_inst.folder("SYS") + "/"; }

    testsupport::TempInstallation m_inst;
    platform::RecordingMessageService m_messages;
    platform::RecordingDesktopOpener m_opener;
};

TEST_F(FrameCommands, SupportMailIsPercentEncodedSoTheVersionCannotAddFields)
{
    // FullyEncoded writes each space as %20 and the colon after "Version" as %3A.
    EXPECT_EQ(supportMailLink("support@talvoro.de", "5 050702").toString(QUrl::FullyEncoded),
              "mailto:support@talvoro.de?subject=Support-Anfrage&body=Ich%20habe%20eine%20Frage%20zu%20"
              "Brelvane%20Morvellian%205%20Version%3A%205%20050702");

    // A version holding "&" and "=" must stay inside the body. Encoded as %26 and %3D, it decodes
    // back into one body value and adds no cc query item.
    const QUrl link = supportMailLink("support@talvoro.de", "5 050702&cc=evil@example.org");
    EXPECT_EQ(link.toString(QUrl::FullyEncoded),
              "mailto:support@talvoro.de?subject=Support-Anfrage&body=Ich%20habe%20eine%20Frage%20zu%20"
              "Brelvane%20Morvellian%205%20Version%3A%205%20050702%26cc%3Devil%40example.org");
    EXPECT_EQ(QUrlQuery(link).queryItemValue("body", QUrl::FullyDecoded),
              "Ich habe eine Frage zu Brelvane Morvellian 5 Version: 5 050702&cc=evil@example.org");
    EXPECT_FALSE(QUrlQuery(link).hasQueryItem("cc"));
}

TEST_F(FrameCommands, SupportMailShowsTheHintThenOpensTheMailToTheConfiguredAddress)
{
    // The SupportEmail registry value replaces the default address. The hint box is shown before
    // the mail is opened.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, QString::fromUtf16(kProgramKey), "SupportEmail", "hilfe@example.org");
    MAILTOSUPPORT(dbk(), "5 050702");

    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Support-Email");
    EXPECT_EQ(m_messages.boxes()[0].text,
              "Bitte beachten Sie folgende Hinweise: \r\n"
              "Machen Sie möglichst genaue Angaben, welche Arbeitsschritte Sie ausgeführt haben, \r\n"
              "bevor das Problem aufgetreten ist und welches Ziel Sie erreichen wollen.\r\n\r\n"
              "Senden Sie folgende Dateien als Anhang mit, falls Sie Fehlermeldungen im Programm erhalten:\r\n"
              + dbk() + "KFERROR.LOG und " + m_inst.folder("USR") + "/FEHLER.TXT");
    ASSERT_EQ(m_opener.opened.size(), 1);
    EXPECT_TRUE(m_opener.opened[0].toString().startsWith("mailto:hilfe@example.org?subject=Support-Anfrage&body="));
}

TEST_F(FrameCommands, TheWebPageIsASettingWithTheProductsAddressAsDefault)
{
    // The first call, with no Homepage value, opens kDefaultHomepage. After the value is written,
    // the second call opens it instead.
    GOWWW();
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, QString::fromUtf16(kProgramKey), "Homepage", "https://example.org/");
    GOWWW();
    EXPECT_EQ(m_opener.opened, (QList<QUrl>{QUrl(QString::fromUtf16(kDefaultHomepage)), QUrl("https://example.org/")}));
}

TEST_F(FrameCommands, LawTextsPreferChmAndSayWhereTheyLookedWhenMissing)
{
    // BAUGB exists as .CHM and .HLP, and the CHM wins. BAUNVO exists only as lower-case .hlp and
    // is still found. BNatSchG is missing, so its box names the SYS folder and has no owner.
    m_inst.writeFile("SYS/BAUGB.CHM", "chm");
    m_inst.writeFile("SYS/BAUGB.HLP", "hlp");
    m_inst.writeFile("SYS/baunvo.hlp", "hlp");
    GESETZEBAUGB(dbk());
    GESETZEBAUNVO(dbk());
    GESETZEBNATSCHG(dbk());

    EXPECT_EQ(m_opener.opened, (QList<QUrl>{QUrl::fromLocalFile(sys() + "BAUGB.CHM"), QUrl::fromLocalFile(sys() + "baunvo.hlp")}));
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "BNatSchG");
    EXPECT_EQ(m_messages.boxes()[0].text, sys() + "\r\nIch habe die Datei für das Bundesnaturschutz-Gesetz nicht gefunden!");
    EXPECT_EQ(m_messages.boxes()[0].owner, nullptr);
}

TEST_F(FrameCommands, HelpFilesAreOpenedOnlyFromInsideTheSysFolder)
{
    m_inst.writeFile("SYS/BAUGB.CHM", "chm");
    m_inst.writeFile("SYS/BAUGB.HLP", "hlp");
    m_inst.writeFile("DBK/GEHEIM.CHM", "outside");
    m_inst.writeFile("SYS/SUB/INNEN.CHM", "below");

    // A name without an extension resolves to the .CHM. A given extension is matched against the
    // file on disk regardless of case, so baugb.hlp returns BAUGB.HLP.
    EXPECT_EQ(helpFilePath(sys(), "BAUGB"), sys() + "BAUGB.CHM");
    EXPECT_EQ(helpFilePath(sys(), "baugb.hlp"), sys() + "BAUGB.HLP");
    // Every one of these is refused: going up with either separator, an absolute path outside SYS,
    // a file in a SYS subfolder, a missing name and the empty name.
    for (const QString &name : QStringList{"../DBK/GEHEIM.CHM", "..\\DBK\\GEHEIM", "..", m_inst.dbk() + "/GEHEIM.CHM",
                               "SUB/INNEN.CHM", "SUB\\INNEN", "FEHLT", ""}) {
        EXPECT_TRUE(helpFilePath(sys(), name).isEmpty()) << name.toStdString();
        EXPECT_FALSE(SHOWHELPFILE(dbk(), name)) << name.toStdString();
    }
    EXPECT_TRUE(m_opener.opened.isEmpty());
    // Surrounding spaces are trimmed before the lookup.
    EXPECT_TRUE(SHOWHELPFILE(dbk(), " BAUGB "));
    EXPECT_EQ(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(sys() + "BAUGB.CHM")});
}

// With no file descriptor left, the box that says a help file could not be opened is not shown
// (its first paint would wait for ever): the caller hears why instead, and later boxes show again.
TEST_F(FrameCommands, AHelpFileBoxIsRefusedWhileNoDescriptorIsLeft)
{
    m_inst.writeFile("SYS/BAUGB.CHM", "chm");
    // The opener reports failure, so the command has to show a box.
    m_opener.opens = false;
    {
        // While usedUp lives, no descriptor is free. The box is not shown; SHOWHELPFILE throws
        // WindowRefused, whose message quotes the box's caption and text.
        const testsupport::DescriptorsUsedUp usedUp;
        try {
            SHOWHELPFILE(dbk(), "BAUGB");
            ADD_FAILURE() << "the box was not refused";
        } catch (const platform::WindowRefused &refused) {
            EXPECT_TRUE(refused.message().startsWith("Die Meldung „Brelvane Morvellian 5: ")) << refused.what();
            EXPECT_TRUE(refused.message().endsWith("“ lässt sich jetzt nicht anzeigen: Es sind zu viele Dateien geöffnet."))
                << refused.what();
        }
    }
    // The refused box was never recorded. Once the descriptors are released, the same call shows
    // its box and returns false.
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    EXPECT_FALSE(SHOWHELPFILE(dbk(), "BAUGB"));
    EXPECT_EQ(m_messages.boxes().size(), 1);
}

TEST_F(FrameCommands, HelpRequestsAreSortedByTheirPrefixInAnyCase)
{
    using Request = ZI25REDA::Request;
    // The prefix decides the kind, in any case: id_, AL_, Kl_ or FI_. A bare prefix, an unknown
    // prefix or empty text gives None.
    const QList<std::pair<QString, Request>> cases{
        {"id_1024", Request::ContextId}, {"AL_Flaechen", Request::ALink}, {"Kl_Wort", Request::Keyword},
        {"FI_3D_Auto.htm", Request::Topic}, {"ID_", Request::None}, {"XX_1", Request::None}, {"", Request::None}};
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(ZI25REDA::requestKind(text), kind) << text.toStdString();

    m_inst.writeFile("SYS/morve5_mv.chm", "chm");
    ZI25REDA help("morve5_mv.chm", sys());
    // "ID_" is None and opens nothing, so only the context id and the topic open the file, twice.
    help.HHREQUEST("id_1024");
    help.HHREQUEST("ID_");
    help.DISPLAYTOPIC("3D_Auto");
    EXPECT_EQ(m_opener.opened, (QList<QUrl>{QUrl::fromLocalFile(sys() + "morve5_mv.chm"),
                                            QUrl::fromLocalFile(sys() + "morve5_mv.chm")}));
}

TEST_F(FrameCommands, DdeHelpIsLookedForInTheHelpFolder)
{
    // The missing file is reported with the upper-case name DDE.HLP. A lower-case dde.hlp is then
    // found and opened.
    BRNTDDEHLP(dbk());
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "DDE-Hilfe");
    EXPECT_EQ(m_messages.boxes()[0].text, m_inst.folder("HLP") + "/DDE.HLP nicht gefunden!");

    m_inst.writeFile("HLP/dde.hlp", "hlp");
    BRNTDDEHLP(dbk());
    EXPECT_EQ(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(m_inst.folder("HLP") + "/dde.hlp")});
}

// A desktop without a program for the address: every command that hands something to it
// says what it could not open and why, instead of doing nothing.
TEST_F(FrameCommands, EveryOpeningSaysWhenNoProgramTookIt)
{
    // Every opener call now fails, and the help files exist, so each case fails at opening rather
    // than at lookup.
    m_opener.opens = false;
    m_inst.writeFile("SYS/BAUGB.CHM", "chm");
    m_inst.writeFile("SYS/morve5_mv.chm", "chm");
    m_inst.writeFile("HLP/DDE.HLP", "hlp");
    struct Case
    {
        std::function<void()> command;
        const char *caption;
        QString text;
    };
    const QList<Case> cases{
        {[] { GOWWW(); }, "Brelvane Homepage",
         "Ich konnte die Adresse\r\n" + QString::fromUtf16(kDefaultHomepage)
             + "\r\nnicht öffnen: Auf diesem Rechner ist kein Web-Browser eingerichtet."},
        {[this] { EXPLORER(dbk()); }, "Windows-Explorer",
         "Ich konnte den Ordner\r\n" + dbk() + "\r\nnicht öffnen: Auf diesem Rechner ist kein Dateimanager eingerichtet."},
        {[this] { GESETZEBAUGB(dbk()); }, "BauGB",
         "Ich konnte die Datei\r\n" + sys() + "BAUGB.CHM"
             + "\r\nnicht öffnen: Auf diesem Rechner ist kein Programm für diesen Dateityp eingerichtet."},
        {[this] { BRNTDDEHLP(dbk()); }, "DDE-Hilfe",
         "Ich konnte die Datei\r\n" + m_inst.folder("HLP") + "/DDE.HLP"
             + "\r\nnicht öffnen: Auf diesem Rechner ist kein Programm für diesen Dateityp eingerichtet."},
        {[this] { ZI25REDA("morve5_mv.chm", sys()).DISPLAYTOPIC("3D_Auto"); }, "Hilfe",
         "Ich konnte die Datei\r\n" + sys() + "morve5_mv.chm"
             + "\r\nnicht öffnen: Auf diesem Rechner ist kein Programm für diesen Dateityp eingerichtet."},
        {[this] { ZI25REDA("fehlt.chm", sys()).DISPLAYTOPIC("3D_Auto"); }, "Hilfe", sys() + "fehlt.chm nicht gefunden!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        // Counting before each command makes each case assert exactly one new box of its own.
        const qsizetype before = m_messages.boxes().size();
        c.command();
        ASSERT_EQ(m_messages.boxes().size(), before + 1);
        EXPECT_EQ(m_messages.boxes().last().caption, c.caption);
        EXPECT_EQ(m_messages.boxes().last().text, c.text);
    }
    const qsizetype before = m_messages.boxes().size();
    MAILTOSUPPORT(dbk(), "5 050702");
    // The mail command first shows its usual hint and then the failure, which makes two boxes.
    ASSERT_EQ(m_messages.boxes().size(), before + 2); // the hint, then why no e-mail was prepared
    EXPECT_EQ(m_messages.boxes().last().text, "Ich konnte keine E-Mail an support@talvoro.de anlegen: Auf diesem Rechner "
                                          "ist kein E-Mail-Programm eingerichtet.");
}

TEST_F(FrameCommands, TheSicadValueIsStartedAsAProgramWithArgumentsNeverThroughAShell)
{
    // The path holds a space and a semicolon, and the setting quotes it. The program must receive
    // it as one argument: a shell would split at the semicolon and create a second file.
    const QString target = m_inst.root() + "/a b; touch injected";
    maker::IniFileSpec ini("BRELVANE.INI", dbk());
    ASSERT_TRUE(ini.WriteString("Verzeichnisse", "SICAD", "/usr/bin/touch \"" + target + "\""));
    ANWENDUNGEN_SICAD(ini);

    QElapsedTimer timer;
    timer.start();
    // The program starts without being waited for, so the test polls for the file for up to ten
    // seconds.
    while (!QFileInfo::exists(target) && timer.elapsed() < 10000)
        QThread::msleep(20);
    // Exactly one file, with the whole quoted text as its name, proves the value was not split.
    EXPECT_EQ(QDir(m_inst.root()).entryList(QDir::Files), QStringList{"a b; touch injected"});

    // An empty setting starts nothing and shows no box.
    ASSERT_TRUE(ini.WriteString("Verzeichnisse", "SICAD", ""));
    ANWENDUNGEN_SICAD(ini);
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(FrameCommands, SettingsOpenWhenNoAutoCadFolderIsConfigured)
{
    int opened = 0;
    // The callback runs only while the folder key in [Verzeichnisse] is unset, so after it is
    // written the count stays at 1.
    CHKSYSTEMPATHS(dbk(), [&] { ++opened; });
    maker::IniFileSpec ini("BRELVANE.INI", dbk());
    ASSERT_TRUE(ini.WriteString("Verzeichnisse", "AutoCAD", "/opt/acad"));
    CHKSYSTEMPATHS(dbk(), [&] { ++opened; });
    EXPECT_EQ(opened, 1);
}

TEST_F(FrameCommands, TheBuildNumberCarriesTheDatesOfTheTwoModules)
{
    // With neither module file present, both date parts are "000".
    EXPECT_EQ(internalBuildNumber(m_inst.folder("PRG"), dbk()), "15.000.000");

    const auto dated = [](const QString &path, QDate date) {
        QFile file(path);
        // setFileTime works only on an open file, hence ReadWrite.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(date, QTime(12, 0)), QFileDevice::FileModificationTime));
    };
    dated(m_inst.writeFile("PRG/brnt14.arx", "arx"), QDate(2002, 7, 13));
    dated(m_inst.writeFile("DBK/BRNT14.EXE", "exe"), QDate(2002, 8, 1));
    // Each module's modification date appears as day, month and four-digit year: the PRG module's
    // first, the DBK program's second.
    EXPECT_EQ(internalBuildNumber(m_inst.folder("PRG"), dbk()), "15.13072002.01082002");

    // The three numbers fill the free, largest-block and used lines in that order.
    EXPECT_EQ(memoryInformationText("15.000.000", {10, 20, 30}),
              "Brelvane Morvellian 5 (interner Build: 15.000.000)\r\nFreier dynamischer Speicher: 10\r\n"
              "Größter zusammenhängender Speicherblock: 20\r\nBenutzter dynamischer Speicher: 30");
}

} // namespace
