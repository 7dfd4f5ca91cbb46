// The program log's held lines: what was logged before the log opened goes into the log that
// opens next, and nowhere when logging is off.

#include "core/logging.h"

#include "maker/profilefile.h"
#include "platform/cp1252.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList messagesOf(const QString &file)
{
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList messages;
    for (const QString &line : platform::fromWindows1252(log.readAll()).split("\r\n", Qt::SkipEmptyParts))
        messages << line.section(u'\t', 1);
    return messages;
}

TEST(ProgramLog, LinesHeldBeforeTheLogOpensGoFirstIntoItOrNowhere)
{
    struct Case
    {
        const char *logging;   // the INI key's value
        QStringList written;
    } const cases[] = {
        {"1", {"vorher 1", "vorher 2", "nachher"}},
        {"0", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logging);
        QTemporaryDir folder;
        QFile ini(folder.filePath("Brelvane.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[System]\r\nLogging=") + c.logging + "\r\n");
        ini.close();

        core::LOGGING("nicht gehalten");   // nothing holds it yet
        core::holdLogLinesUntilOpened();
        core::LOGGING("vorher 1");
        core::LOGGING("vorher 2");
        core::openProgramLog(maker::IniFileSpec("Brelvane.INI", folder.path()), folder.path(), "PC");
        core::LOGGING("nachher");
        core::closeProgramLog();
        EXPECT_EQ(messagesOf(folder.filePath("PC.LOG")), c.written);

        // Opened again: nothing held comes back.
        core::openProgramLog(maker::IniFileSpec("Brelvane.INI", folder.path()), folder.path(), "PC");
        core::closeProgramLog();
        EXPECT_EQ(messagesOf(folder.filePath("PC.LOG")), c.written);
    }
}

// A client asking again and again while the first box waits fills no memory: the lines past
// the bound are counted, and the count is logged.
TEST(ProgramLog, HeldLinesAreBoundedAndTheRestCounted)
{
    QTemporaryDir folder;
    QFile ini(folder.filePath("Brelvane.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[System]\r\nLogging=1\r\n");
    ini.close();
    core::holdLogLinesUntilOpened();
    for (int i = 1; i <= 1003; ++i)
        core::LOGGING(QString::number(i));
    core::openProgramLog(maker::IniFileSpec("Brelvane.INI", folder.path()), folder.path(), "PC");
    core::closeProgramLog();
    const QStringList messages = messagesOf(folder.filePath("PC.LOG"));
    ASSERT_EQ(messages.size(), 1001);
    EXPECT_EQ(messages.front(), "1");
    EXPECT_EQ(messages.at(999), "1000");
    EXPECT_EQ(messages.back().toStdString(), "(3 weitere Zeilen vor dem Öffnen des Protokolls ausgelassen)");
}

} // namespace
