// The program log's held lines: what was logged before the log opened goes into the log that
// opens next, and nowhere when logging is off.

#include "core/logging.h"

#include "maker/profilefile.h"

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
    for (const QString &line : QString::fromLatin1(log.readAll()).split("\r\n", Qt::SkipEmptyParts))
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

} // namespace
