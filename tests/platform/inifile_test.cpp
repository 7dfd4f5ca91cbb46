#include "platform/inifile.h"
#include "support/readonlyfolder.h"
#include "support/tempinstallation.h"
#include "xbase/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using platform::IniFile;

namespace {

const QByteArray kSample =
    "; Einstellungen\r\n"
    "[System]\r\n"
    "Logging=1\r\n"
    " Pfad = C:\\BRELVANE\\DBK \r\n"
    "Leer=\r\n"
    "Quoted=\"  mit Blanks  \"\r\n"
    "Trail=1 ; kein Kommentar\r\n"
    "Dup=erste\r\n"
    "Dup=zweite\r\n"
    "Umlaut=Gr\xf6\xdf" "e\r\n"
    "\r\n"
    "[ ACAD ]\r\n"
    "ACADVersion=15\r\n"
    "[system]\r\n"
    "Logging=7\r\n";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(IniFile, ReadsWithWindowsProfileRules)
{
    testsupport::TempInstallation inst;
    inst.writeFile("INI/Brelvane.ini", kSample);
    const IniFile ini(inst.folder("INI") + "/BRELVANE.INI");

    struct Case { QString section, key, expected; };
    const Case cases[] = {
        {"SYSTEM", "logging", "1"},                  // names ignore case; the first section wins
        {"System", "PFAD", "C:\\BRELVANE\\DBK"},     // blanks around key and value go
        {"System", "Leer", ""},                      // present but empty is not the default
        {"System", "Quoted", "  mit Blanks  "},      // one pair of quotes goes
        {"System", "Trail", "1 ; kein Kommentar"},   // no trailing comments
        {"System", "Dup", "erste"},
        {"System", "Umlaut", "Größe"},               // Windows-1252
        {"acad", "AcadVersion", "15"},               // blanks inside the brackets go
        {"System", "Fehlt", "<default>"},
        {"Fehlt", "Logging", "<default>"},
        {"System", "; Einstellungen", "<default>"},  // a line before any section belongs to none
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected) << c.key.toStdString();
    EXPECT_TRUE(ini.lastError().isEmpty());
}

TEST(IniFile, ReadsLinesEndedByCrLfLfOrALoneCr)
{
    testsupport::TempInstallation inst;
    for (const QByteArray &end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        inst.writeFile("INI/Brelvane.ini", "[System]" + end + "Logging=1" + end + "Profil=Bebauung" + end + "[Acad]" + end +
                                               "Profil=Zeichnen" + end);
        const IniFile ini(inst.folder("INI") + "/Brelvane.ini");
        EXPECT_EQ(ini.readString("System", "Logging", "<default>"), "1");
        EXPECT_EQ(ini.readString("System", "Profil", "<default>"), "Bebauung");
        EXPECT_EQ(ini.readString("Acad", "Profil", "<default>"), "Zeichnen");
    }
}

TEST(IniFile, ReadsIntegersLikeGetPrivateProfileInt)
{
    struct Case { QString value; qint32 expected; };
    const Case cases[] = {
        {"1", 1}, {" 42 ", 42}, {"12abc", 12}, {"abc", 0}, {"", -9}, {"-5", -5}, {"+7", 7},
        {"0x1A", 26}, {"0b101", 5}, {"0o17", 15}, {"4294967295", -1}, {"3.9", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::parseProfileInt(c.value, -9), c.expected) << c.value.toStdString();

    testsupport::TempInstallation inst;
    const IniFile ini(inst.writeFile("INI/a.ini", "[System]\nLogging=2\nLeer=\n"));   // LF only
    EXPECT_EQ(ini.readInt("system", "logging", 0), 2);
    EXPECT_EQ(ini.readInt("system", "leer", 5), 5);
    EXPECT_EQ(ini.readInt("system", "fehlt", 5), 5);
}

TEST(IniFile, WritesInPlaceAndKeepsEveryOtherLine)
{
    testsupport::TempInstallation inst;
    const QString path = inst.writeFile("INI/Brelvane.ini", "; Kopf\r\n[System]\r\nLogging=0\r\nPfad=x\r\n\r\n[ACAD]\r\nLoadMap=1\r\n");
    IniFile ini(inst.folder("INI") + "/brelvane.INI");

    ASSERT_TRUE(ini.writeString("SYSTEM", "logging", "1"));         // keeps the key's spelling
    ASSERT_TRUE(ini.writeString("System", "Profil", "Größe"));      // after the section's last line
    ASSERT_TRUE(ini.writeInt("Fonts", "Size", 10));                 // a new section at the end
    EXPECT_EQ(readAll(path),
              QByteArray("; Kopf\r\n[System]\r\nLogging=1\r\nPfad=x\r\nProfil=Gr\xf6\xdf" "e\r\n\r\n"
                         "[ACAD]\r\nLoadMap=1\r\n\r\n[Fonts]\r\nSize=10\r\n"));
    EXPECT_EQ(ini.readString("system", "profil", {}), "Größe");
}

TEST(IniFile, CreatesAMissingFile)
{
    testsupport::TempInstallation inst;
    IniFile ini(inst.folder("INI") + "/Neu.ini");
    ASSERT_TRUE(ini.writeString("System", "Logging", "1"));
    EXPECT_EQ(readAll(inst.folder("INI") + "/Neu.ini"), QByteArray("[System]\r\nLogging=1\r\n"));
}

TEST(IniFile, RefusesWritesThatWouldForgeLinesAndReportsFailures)
{
    testsupport::TempInstallation inst;
    const QByteArray original = "[System]\r\nLogging=0\r\n";
    const QString path = inst.writeFile("INI/Brelvane.ini", original);
    IniFile ini(path);
    EXPECT_FALSE(ini.writeString("System", "Profil", "x\r\n[System]\r\nLogging=1"));
    EXPECT_FALSE(ini.writeString("System\n", "Profil", "x"));
    EXPECT_FALSE(ini.writeString("System", "a=b", "x"));
    EXPECT_FALSE(ini.lastError().isEmpty());
    EXPECT_EQ(readAll(path), original);

    // a path that is a folder can be neither read nor written: defaults and a clear error
    IniFile folder(inst.folder("INI"));
    EXPECT_EQ(folder.readString("System", "Logging", "d"), "d");
    EXPECT_FALSE(folder.lastError().isEmpty());
    EXPECT_FALSE(folder.writeString("System", "Logging", "1"));
    EXPECT_TRUE(folder.lastError().contains(inst.folder("INI")));
}

// A write the system refuses names the system's cause in German, and leaves the file as it
// was and nothing beside it: the folder missing, a folder no file can be made in, a file-size
// limit the new version passes (as a full disk would).
TEST(IniFile, AWriteTheSystemRefusesNamesTheCauseAndChangesNothing)
{
    testsupport::TempInstallation inst;
    const QByteArray original = "[System]\r\nText=" + QByteArray(3000, 'x') + "\r\n";
    const QString path = inst.writeFile("INI/Brelvane.ini", original);
    const QString lockedPath = inst.writeFile("GESPERRT/Brelvane.ini", original);
    const testsupport::ReadOnlyFolder readOnly(inst.folder("GESPERRT"));
    if (!readOnly.refuses())
        GTEST_SKIP() << "no folder here refuses the superuser";
    const struct
    {
        const char *name;
        QString file;
        std::optional<rlim_t> sizeLimit;
        QString cause;
    } cases[] = {
        {"missing folder", inst.folder("INI") + "/fehlt/Brelvane.ini", {}, "den Ordner gibt es nicht"},
        {"read-only folder", lockedPath, {}, "die Berechtigung zum Schreiben fehlt"},
        {"file-size limit", path, 1024, "die Datei überschreitet die zulässige Größe"},   // the lock file fits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini(c.file);
        bool written = false;
        {
            std::optional<xbasetest::FileSizeLimit> full;
            if (c.sizeLimit)
                full.emplace(*c.sizeLimit);
            written = ini.writeString("System", "Text", QString(4000, 'y'));
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(ini.lastError().toStdString(),
                  ("Die INI-Datei " + c.file + " konnte nicht geschrieben werden: " + c.cause).toStdString());
        for (const QString &file : {path, lockedPath}) {
            EXPECT_EQ(readAll(file), original);
            EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{"Brelvane.ini"});
        }
    }
}

// Several keys go in one replacement of the file, which keeps its permissions and leaves
// nothing beside it. A file that is a link is written where the link leads, the link staying,
// unless links are refused: then nothing is written and the reason names the file.
TEST(IniFile, WritesSeveralKeysAtOnceAndFollowsOrRefusesALink)
{
    testsupport::TempInstallation inst;
    const QString named = inst.writeFile("SYS/named.ini", "[System]\r\nLogging=0\r\n");
    ASSERT_TRUE(QFile::setPermissions(named, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QString link = inst.folder("INI") + "/Brelvane.ini";
    ASSERT_TRUE(QFile::link(named, link));

    IniFile refusing(link, IniFile::Links::Refuse);
    EXPECT_FALSE(refusing.writeStrings({{"System", "Logging", "1"}}));
    EXPECT_TRUE(refusing.lastError().contains(link + " konnte nicht geschrieben werden: die Datei ist eine symbolische "
                                                     "Verknüpfung"))
        << refusing.lastError().toStdString();
    EXPECT_EQ(readAll(named), QByteArray("[System]\r\nLogging=0\r\n"));

    IniFile following(link);
    ASSERT_TRUE(following.writeStrings({{"System", "Logging", "1"}, {"ACAD", "LoadMap", "0"}}));
    EXPECT_EQ(readAll(named), QByteArray("[System]\r\nLogging=1\r\n\r\n[ACAD]\r\nLoadMap=0\r\n"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFile::permissions(named),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
                  | QFileDevice::ReadGroup);
    EXPECT_EQ(QDir(inst.folder("SYS")).entryList(QDir::Files), QStringList{"named.ini"});
    EXPECT_EQ(QDir(inst.folder("INI")).entryList(QDir::Files | QDir::System), QStringList{"Brelvane.ini"});
}

// A start killed while QLockFile removed a stale lock file leaves the file that guards that
// removal (<file>.lock.rmlock) with the lock file itself gone. The next clean-up removes it
// once its holder has ended; one a running program holds stays, and so does a link under
// that name with what it names.
TEST(IniFile, RemovesTheGuardOfALockRemovalThatAKillLeft)
{
    testsupport::TempInstallation inst;
    const QString ini = inst.writeFile("DBK/UPDATE.INI", "");
    const QString guard = ini + ".lock.rmlock";
    IniFile file(ini);

    const pid_t gone = ::fork();
    if (gone == 0) {
        QLockFile held(guard);
        std::_Exit(held.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(guard));
    EXPECT_EQ(file.removeLeftovers(), 1);
    EXPECT_FALSE(QFileInfo::exists(guard));

    {
        QLockFile running(guard);
        ASSERT_TRUE(running.tryLock(0));
        EXPECT_EQ(file.removeLeftovers(), 0);
        EXPECT_TRUE(QFileInfo::exists(guard));
    }

    const QString named = inst.writeFile("elsewhere/named.txt", "des Planers");
    ASSERT_TRUE(QFile::link(named, guard));
    EXPECT_EQ(file.removeLeftovers(), 0);
    EXPECT_TRUE(QFileInfo(guard).isSymLink());
    EXPECT_EQ(readAll(named), QByteArray("des Planers"));
}
