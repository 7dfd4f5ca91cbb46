/*
 * Tests small helpers one by one: a global store whose keys ignore case and which AxitGlobal
 * empties, splitting text at a separator, reading and writing ini files found by a bare name in a
 * base folder, starting programs with their arguments passed unchanged, centring a window on the
 * desktop, and trace output that stays silent until its logging category is switched on. The ini
 * and start tests work in a temporary installation of their own.
 */
#include "maker/globalstore.h"
#include "maker/profilefile.h"
#include "maker/strarr.h"
#include "maker/system.h"
#include "maker/windowlogic.h"
#include "support/tempinstallation.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <gtest/gtest.h>

using namespace maker;

TEST(GlobalStore, KeysIgnoreCaseAndAxitReleasesEverything)
{
    auto shared = std::make_shared<int>(7);
    SetGlobal("CDBKPATH", QStringLiteral("/brelvane/DBK/"));
    SetGlobal("GLEDITSELECTALL", true);
    SetGlobal("OINI", QVariant::fromValue(shared));
    EXPECT_EQ(GetGlobal("cdbkpath").toString(), "/brelvane/DBK/");
    EXPECT_TRUE(GetGlobal("GlEditSelectAll").toBool());
    EXPECT_EQ(*GetGlobal("OINI").value<std::shared_ptr<int>>(), 7);
    EXPECT_FALSE(GetGlobal("OACAD").isValid());
    // Two owners: the local pointer and the copy held by the stored QVariant; after AxitGlobal
    // only the local one remains.
    EXPECT_EQ(shared.use_count(), 2);

    AxitGlobal();
    EXPECT_FALSE(GetGlobal("CDBKPATH").isValid());
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(Strarr, SplitsAtTheSeparator)
{
    struct Case { QString text, separator; QStringList parts; };
    // Empty parts are kept, even a trailing one, while an empty text gives no parts at all rather
    // than one empty part.
    const Case cases[] = {
        {"C:\\ACAD\\SUPPORT;C:\\BRELVANE\\SYS", ";", {"C:\\ACAD\\SUPPORT", "C:\\BRELVANE\\SYS"}},
        {"a;;b;", ";", {"a", "", "b", ""}},
        {"eins", ";", {"eins"}},
        {"", ";", {}},
        {"a--b", "--", {"a", "b"}},
    };
    for (const Case &c : cases) {
        const STRARR split(c.text, c.separator);
        EXPECT_EQ(split.ASTRINGS(), c.parts) << c.text.toStdString();
        EXPECT_EQ(split.STRCOUNT(), c.parts.size());
    }
}

TEST(IniFileSpec, FindsABareNameInItsBaseFolderIgnoringCase)
{
    testsupport::TempInstallation inst;
    inst.writeFile("INI/Brelvane.ini", "[System]\r\nLogging=1\r\nProfil=Standard\r\n");
    // The file on disk is Brelvane.ini, yet the upper-case bare name finds it in the given folder;
    // section and key names below also match regardless of case.
    IniFileSpec ini("BRELVANE.INI", inst.folder("INI"));
    EXPECT_EQ(ini.GetInt("SYSTEM", "Logging"), 1);
    EXPECT_EQ(ini.GetString("System", "profil"), "Standard");
    // A missing key reads as an empty string or 0, unless a default such as 1 is passed.
    EXPECT_EQ(ini.GetString("System", "Fehlt"), "");
    EXPECT_EQ(ini.GetInt("ACAD", "LoadMap"), 0);
    EXPECT_EQ(ini.GetInt("ACAD", "LoadMap", 1), 1);

    ASSERT_TRUE(ini.WriteString("System", "Profil", "Neu"));
    // a path with a folder is taken as it is
    EXPECT_EQ(IniFileSpec(inst.folder("INI") + "/brelvane.ini", "/nirgends").GetString("System", "Profil"), "Neu");
}

TEST(StartExtern, HandsArgumentsOverWithoutAShell)
{
    testsupport::TempInstallation inst;
    // A shell would split this at the blank and run the part after ';'.
    const QString name = QStringLiteral("a b; touch pwned");
    // The program path is upper case and the folder lower case, and both are still expected to
    // work; the whole name goes over as one argument.
    ASSERT_TRUE(StartExtern("/USR/BIN/TOUCH", inst.folder("usr"), {name}));
    QElapsedTimer waited;
    waited.start();
    // The started program runs on its own, so its file is polled for up to ten seconds.
    while (!QFileInfo::exists(inst.folder("USR") + "/" + name) && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(inst.folder("USR") + "/" + name));
    EXPECT_FALSE(QFileInfo::exists(inst.folder("USR") + "/pwned"));

    // A program that does not exist gives false.
    EXPECT_FALSE(StartExtern(inst.folder("PRG") + "/fehlt.exe", inst.folder("USR"), {}));
}

TEST(WindowLogic, CentredOriginHalvesTheRoomLeftRoundingDown)
{
    struct Case { QRect desktop; QSize size; QPoint origin; };
    // Each axis takes (desktop - window) / 2 rounded down: (1024 - 301) / 2 = 361.5 gives 361 and
    // (768 - 200) / 2 = 284.
    const Case cases[] = {
        {{0, 0, 1024, 768}, {301, 200}, {361, 284}},
        {{0, 0, 1024, 768}, {300, 201}, {362, 283}},
        {{0, 0, 1920, 1080}, {1920, 1080}, {0, 0}},
        {{0, 0, 800, 600}, {1001, 700}, {-101, -50}},   // larger than the desktop: shift rounds down
    };
    for (const Case &c : cases)
        EXPECT_EQ(centeredOrigin(c.desktop, c.size), c.origin) << c.size.width() << "x" << c.size.height();
}

TEST(Debug, TraceLinesAreSilentUnlessTheDeveloperSwitchesThemOn)
{
    // Static because the handler is a lambda without captures, which can only reach storage like
    // this.
    static QStringList received;
    received.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { received << text; });
    maker::debug("DATEIPROJEKTEXPLORER");
    EXPECT_TRUE(received.isEmpty()) << received.join(' ').toStdString();
    // With the category brelvane.trace switched on, the same call produces exactly its text.
    QLoggingCategory::setFilterRules("brelvane.trace=true");
    maker::debug("DATEIPROJEKTEXPLORER");
    // Rules and the previous handler are restored so later tests see the defaults.
    QLoggingCategory::setFilterRules({});
    qInstallMessageHandler(previous);
    EXPECT_EQ(received, QStringList{"DATEIPROJEKTEXPLORER"});
}
