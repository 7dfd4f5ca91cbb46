// The program-wide error handler while no file descriptor is left: a box it cannot paint never
// makes it fail (an exception leaving it would end the program); the log says what was not shown.

#include "core/errorhandler.h"
#include "core/logging.h"

#include "maker/profilefile.h"
#include "platform/cp1252.h"
#include "platform/descriptors.h"
#include "platform/recordingmessageservice.h"
#include "support/descriptorlimit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

TEST(ErrorHandler, WithNoDescriptorLeftWhatCannotBeShownIsLogged)
{
    QTemporaryDir folder;
    QFile ini(folder.filePath("Brelvane.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[System]\r\nLogging=1\r\n");
    ini.close();
    // With Logging=1 in the INI, openProgramLog writes its log into the folder under the name
    // given last, which is why PC.LOG is read further down.
    core::openProgramLog(maker::IniFileSpec("Brelvane.INI", folder.path()), folder.path(), "PC");
    // The recorder exists before the guarded runs, so any box they managed to show would be
    // recorded; the check after closing the log expects none.
    platform::RecordingMessageService boxes;
    // Each expected line ends with this reason; a box is quoted as caption and text joined by ":
    // ", with a CR LF in the text shown as a space.
    const QString tooMany = " lässt sich jetzt nicht anzeigen: Es sind zu viele Dateien geöffnet.";
    const struct
    {
        std::function<void()> operation;
        QString logged;
    } cases[] = {
        {[] { throw core::FileOpenError("PROJEKTE.DBF"); },
         "Die Meldung „Fehler: Ich konnte die Datei PROJEKTE.DBF nicht öffnen!“" + tooMany},
        {[] { platform::requireWindowResources("Das Info-Fenster"); }, "Das Info-Fenster" + tooMany},
        {[] { platform::showMessageBox("Hinweis", "Zeile 1\r\nZeile 2", platform::MessageIcon::Information); },
         "Die Meldung „Hinweis: Zeile 1 Zeile 2“" + tooMany},
    };
    {
        // Descriptors stay used up only inside this block, so closing the log and reading PC.LOG
        // afterwards get free ones.
        const testsupport::DescriptorsUsedUp usedUp;
        // False means the failure was caught inside runGuarded rather than escaping it.
        for (const auto &c : cases)
            EXPECT_FALSE(core::runGuarded(c.operation));
    }
    core::closeProgramLog();
    EXPECT_TRUE(boxes.boxes().isEmpty());
    QFile log(folder.filePath("PC.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList logged;
    // Dropping everything before the first tab removes each line's time stamp and computer name.
    for (const QString &line : platform::fromWindows1252(log.readAll()).split("\r\n", Qt::SkipEmptyParts))
        logged << line.section(u'\t', 1);
    QStringList expected;
    for (const auto &c : cases)
        expected << c.logged;
    // One line per case, in case order, and nothing else logged.
    EXPECT_EQ(logged, expected);
}
