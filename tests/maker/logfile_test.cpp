/*
 * Tests MV_LogFile, which adds one time-stamped line per WriteDateTime call and answers false when
 * it cannot write. The cases cover appending to old content, the stamp form "dd.MM.yyyy hh:mm:ss",
 * escaping of breaks and control characters so that one call stays one line, and refusal on a path
 * that cannot be opened. They also cover cutting overlong text to maxLineText with a note of the
 * original length. Each test builds its files inside a TempInstallation.
 */
#include "maker/logfile.h"
#include "support/tempinstallation.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using maker::MV_LogFile;

namespace {

// Gives an empty array when the file cannot be opened, so a missing log fails the comparisons
// rather than aborting.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fixed stamp makes the expected bytes exact; the call made without one gets the current time
// and is checked by pattern.
const QDateTime kStamp(QDate(2026, 3, 4), QTime(5, 6, 7));

} // namespace

TEST(LogFile, WritesOneStampedLinePerCallAndAppends)
{
    testsupport::TempInstallation inst;
    // The file on disk is "PC1.LOG" while the log is opened as "pc1.log" relative to the DBK
    // folder, so the name must resolve ignoring case and the old line must stay.
    const QString path = inst.writeFile("DBK/PC1.LOG", "alt\r\n");
    {
        MV_LogFile log("pc1.log", true, inst.dbk());
        ASSERT_TRUE(log.IsOpen());
        ASSERT_TRUE(log.WriteDateTime("PC1\tStart...", kStamp));
        ASSERT_TRUE(log.WriteDateTime("PC1\tGröße"));
        log.Close();
        // After Close a write is refused rather than reopening the file.
        EXPECT_FALSE(log.WriteDateTime("danach", kStamp));
    }
    const QByteArray bytes = readAll(path);
    EXPECT_TRUE(bytes.startsWith("alt\r\n04.03.2026 05:06:07 PC1\tStart...\r\n")) << bytes.constData();
    // The text is expected in a single-byte encoding, so the bytes are read back as Latin-1 before
    // matching.
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1("\\r\\n\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d PC1\tGr\xf6\xdf" "e\\r\\n$"))
                    .match(QString::fromLatin1(bytes)).hasMatch()) << bytes.constData();

    // An absolute path makes the folder argument irrelevant, and false for the second argument
    // starts the file afresh, so only the new line remains.
    MV_LogFile fresh(path, false, "/nirgends");
    ASSERT_TRUE(fresh.WriteDateTime("neu", kStamp));
    EXPECT_EQ(readAll(path), QByteArray("04.03.2026 05:06:07 neu\r\n"));
}

TEST(LogFile, TextFromOutsideCannotForgeASecondLine)
{
    testsupport::TempInstallation inst;
    const QString path = inst.dbk() + "/PC1.LOG";
    MV_LogFile log(path, true, {});
    const QString forged = QStringLiteral("ActiveX-Anfrage: x\r\n04.03.2026 05:06:07 PC1\tEnde...\n\x1b[2J\x85\u2028z");
    ASSERT_TRUE(log.WriteDateTime(forged, kStamp));
    log.Close();
    // CR, LF and other control characters become backslash escapes, and characters wider than one
    // byte become \x with their hex code. The stamp inside the text therefore stays inside the
    // first line, and the file holds exactly one CR LF.
    EXPECT_EQ(readAll(path), QByteArray("04.03.2026 05:06:07 ActiveX-Anfrage: x\\r\\n04.03.2026 05:06:07 PC1\tEnde..."
                                        "\\n\\x1b[2J\\x85\\x2028z\r\n"));
}

TEST(LogFile, AnUnopenableLogAnswersFalse)
{
    testsupport::TempInstallation inst;
    // A folder cannot be opened as a log, and both IsOpen and WriteDateTime report that.
    MV_LogFile log(inst.dbk(), true, {});   // a folder
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.WriteDateTime("x"));
}

TEST(LogFile, ALongTextIsCutToOneReadableLine)
{
    testsupport::TempInstallation inst;
    const QString path = inst.dbk() + "/PC1.LOG";
    MV_LogFile log(path, true, {});
    // a megabyte of line breaks would grow to two million characters when escaped
    ASSERT_TRUE(log.WriteDateTime("ActiveX-Anfrage: OpenDB " + QString(1 << 20, u'\n'), kStamp));
    ASSERT_TRUE(log.WriteDateTime(QString(MV_LogFile::maxLineText, u'x'), kStamp));
    log.Close();
    // Splitting on LF gives the two lines plus the empty tail after the last LF; each line keeps
    // its CR.
    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), 3);
    const QString cut = QString::fromLatin1(lines.at(0));
    EXPECT_LT(cut.size(), 1100);
    EXPECT_TRUE(cut.startsWith("04.03.2026 05:06:07 ActiveX-Anfrage: OpenDB \\n\\n")) << cut.left(80).toStdString();
    EXPECT_TRUE(cut.endsWith(QString::fromLatin1("\x85 (gek\xfcrzt, 1048600 Zeichen)\r"))) << cut.right(40).toStdString();
    // a text of exactly the limit stays whole
    EXPECT_EQ(lines.at(1), "04.03.2026 05:06:07 " + QByteArray(MV_LogFile::maxLineText, 'x') + "\r");
}

// A line of characters outside the first 65,536 is cut between two characters, never inside
// one, and its length is told in characters.
TEST(LogFile, ALongLineOfEmojiIsCutWholeAndCountedInCharacters)
{
    testsupport::TempInstallation inst;
    const QString path = inst.dbk() + "/PC1.LOG";
    MV_LogFile log(path, true, {});
    const QString emoji = QString::fromUtf8("\U0001F600");
    // Each emoji takes two UTF-16 units, so "x" plus 600 of them is 1201 units but 601 characters,
    // and the note must say 601.
    ASSERT_TRUE(log.WriteDateTime("x" + emoji.repeated(600), kStamp));
    log.Close();
    // The log is Windows-1252: each whole emoji is one "?", and so would half of one be.
    const QByteArray kept = "x" + QByteArray(MV_LogFile::maxLineText / 2 - 1, '?');
    EXPECT_EQ(readAll(path), "04.03.2026 05:06:07 " + kept + "\x85 (gek\xfc" "rzt, 601 Zeichen)\r\n");
}
