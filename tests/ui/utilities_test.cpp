/*
 * Tests standalone helpers: the name-character check, the assignment rule of NOTNULL, the
 * file-list rows that LB_DATEIENFILL builds for a folder and mask, the length cut of debug trace
 * text, and the yes/no warning box, whose request a recording message service captures and answers
 * from a script.
 */
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "ui/mywarning.h"
#include "ui/utilities.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace ui;

TEST(Utilities, NameCharacterIsJudgedByTheLastCharacter)
{
    struct Case { QString text; bool ok; };
    // Going by these cases, ASCII letters of either case, digits, "_" and "-" pass as the last
    // character. A dot, a space, "ä", "ß" and the empty text fail.
    const Case cases[] = {
        {"Plan_1", true}, {"Plan 1.", false}, {"Plan-", true}, {"plan", true}, {"PLAN", true},
        {"Plan ", false}, {"Planä", false}, {"", false}, {"ß", false}, {"7", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CHKNAMECHAR(c.text), c.ok) << c.text.toStdString();
}

TEST(Utilities, NotNullStoresOnlyARealValue)
{
    QVariant variable = QStringLiteral("alt");
    // An invalid QVariant counts as nothing and leaves the variable alone. An empty QString or 0
    // replaces it, and the stored type then follows the new value, Int here.
    NOTNULL(variable, QVariant());
    EXPECT_EQ(variable.toString(), "alt");
    NOTNULL(variable, QString());   // an empty text is a value, not nothing
    EXPECT_EQ(variable.toString(), "");
    NOTNULL(variable, 0);
    EXPECT_EQ(variable.toInt(), 0);
    EXPECT_EQ(variable.typeId(), QMetaType::Int);
}

TEST(Utilities, FileListHasOneRowPerMatchingFile)
{
    testsupport::TempInstallation inst;
    inst.writeFile("USR/Plan1.dwg", "12345");
    inst.writeFile("USR/plan2.DWG", "1");
    inst.writeFile("USR/notiz.txt", "x");

    // The folder is passed with surrounding spaces, which must be ignored. Matching ignores case,
    // so plan2.DWG matches "*.dwg". The second column holds the size in bytes, 5 for "12345", and
    // the third holds today's date.
    const QList<QVariantList> rows = LB_DATEIENFILL("  " + inst.folder("USR") + " ", "*.dwg");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].size(), 5);
    EXPECT_EQ(rows[0][0].toString(), "Plan1.dwg");
    EXPECT_EQ(rows[0][1].toLongLong(), 5);
    EXPECT_EQ(rows[0][2].toDate(), QDate::currentDate());
    EXPECT_EQ(rows[0][3].toString().size(), 8);
    EXPECT_EQ(rows[1][0].toString(), "plan2.DWG");
}

TEST(Utilities, FileListWithoutMatchesHoldsThePlaceholderRow)
{
    testsupport::TempInstallation inst;
    struct Case { QString mask, placeholder; };
    // The placeholder follows the mask: both drawing masks, whatever their case or wildcard, give
    // "[NAMENLOS]", and other masks give "[keine]". The rest of the row is a blank size, zero, a
    // null date and "00:00:00".
    const Case cases[] = {{"*.dwg", "[NAMENLOS]"}, {"X?.DWG", "[NAMENLOS]"}, {"*.txt", "[keine]"}, {"*.*", "[keine]"}};
    for (const Case &c : cases) {
        const QList<QVariantList> rows = LB_DATEIENFILL(inst.folder("USR"), c.mask);
        ASSERT_EQ(rows.size(), 1) << c.mask.toStdString();
        const QVariantList &row = rows.front();
        ASSERT_EQ(row.size(), 5);
        EXPECT_EQ(row[0].toString(), c.placeholder);
        EXPECT_EQ(row[1].toString(), " ");
        EXPECT_EQ(row[2].toInt(), 0);
        EXPECT_TRUE(row[3].toDate().isNull());
        EXPECT_EQ(row[4].toString(), "00:00:00");
    }
}

TEST(Utilities, DebugTraceCutsLongTexts)
{
    EXPECT_EQ(debugTraceText("kurz"), "kurz");
    const QString exact(kDebugTraceLength, QLatin1Char('a'));
    EXPECT_EQ(debugTraceText(exact), exact);
    // Text up to kDebugTraceLength passes unchanged. Two characters more are cut back to exactly
    // that length.
    EXPECT_EQ(debugTraceText(exact + "bc"), exact);
}

TEST(Warning, AsksYesOrNoWithTheWarningIconAndYesPreselected)
{
    platform::RecordingMessageService recorder;
    recorder.script({platform::MessageResult::No});
    const MYWARNING warning(nullptr, "Projekt löschen", "Wollen Sie das Projekt Nord wirklich löschen?");
    EXPECT_EQ(warning.SHOW(), platform::MessageResult::No);
    // The script answers only the first box. The second, unscripted, gets the default button,
    // which the recorded request gives as index 1.
    EXPECT_EQ(warning.SHOW(), platform::MessageResult::Yes);   // unscripted: the default button

    ASSERT_EQ(recorder.boxes().size(), 2);
    const platform::MessageBoxRequest &box = recorder.boxes().front();
    EXPECT_EQ(box.caption, "Projekt löschen");
    EXPECT_EQ(box.text, "Wollen Sie das Projekt Nord wirklich löschen?");
    EXPECT_EQ(box.icon, platform::MessageIcon::Warning);
    EXPECT_EQ(box.buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(box.defaultButton, 1);
}
