// The program-wide error handler at the recovery point of a menu command.

#include "core/errorhandler.h"
#include "app/myshellwindow.h"

#include "core/logging.h"
#include "maker/profilefile.h"
#include "maker/system.h"
#include "platform/automation/error.h"
#include "platform/cp1252.h"
#include "platform/descriptors.h"
#include "platform/recordingmessageservice.h"
#include "support/descriptorlimit.h"
#include "support/recordedsounds.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <functional>

namespace {

using platform::automation::AutomationError;

// A shell with one command that throws whatever the test gives it.
class FailingShell : public app::MYSHELLWINDOW
{
    Q_OBJECT

public:
    // Q_INVOKABLE puts the command into the meta-object under this name, and the test asserts that
    // hasCommand finds it there before MENUCOMMAND calls it by that name.
    Q_INVOKABLE void FAILINGCOMMAND()
    {
        // Counted before failure() runs, so runs records that the command started even though
        // every failure the tests set here throws.
        ++runs;
        failure();
    }

    // Must be set before the command runs: calling an empty std::function throws
    // std::bad_function_call rather than the error the case intends.
    std::function<void()> failure;
    int runs = 0;
};

// One row of the table: the exception to throw, and the box and sounds expected afterwards. An
// empty caption means no box is expected, and text and icon are then not compared.
struct ErrorCase
{
    const char *name;
    std::function<void()> failure;
    QString caption;   // empty: no box
    QString text;
    platform::MessageIcon icon;
    // Defaults to empty, so only a row that expects an event sound has to list one, and every
    // other row checks that none was asked for.
    QStringList sounds{};   // the event sounds asked for
};

TEST(ErrorHandler, EachKindOfErrorAtAMenuCommand)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation installation;
    // Both connection-state kinds, ServerGone and Busy, are expected to stay silent. MemberFailed
    // shows the called program's own text as a warning under "Systemmeldung". FileOpenError builds
    // its text from the path. Any other std::exception shows its what() text as an error and is
    // the only row that asks for a sound.
    const QList<ErrorCase> cases{
        {"lost connection", [] { throw AutomationError(AutomationError::Kind::ServerGone, "weg"); }, {}, {},
         platform::MessageIcon::None},
        {"busy", [] { throw AutomationError(AutomationError::Kind::Busy, "beschäftigt"); }, {}, {},
         platform::MessageIcon::None},
        {"reported by the called program",
         [] { throw AutomationError(AutomationError::Kind::MemberFailed, "Zeichnung ist schreibgeschützt"); },
         "Systemmeldung", "Zeichnung ist schreibgeschützt", platform::MessageIcon::Warning},
        {"file open", [] { throw core::FileOpenError("/inst/DBK/FEHLT.DBF"); }, "Fehler",
         "Ich konnte die Datei /inst/DBK/FEHLT.DBF nicht öffnen!", platform::MessageIcon::Error},
        {"anything else", [] { throw std::runtime_error("kaputt"); }, "Brelvane Morvellian 5", "kaputt",
         platform::MessageIcon::Error, {"dialog-error"}},
    };
    for (const ErrorCase &c : cases) {
        // Puts the row's name into every failure reported in this iteration, so a failing row can
        // be told apart from the others.
        SCOPED_TRACE(c.name);
        // The recorders and the shell are made fresh for each row, so boxes and sounds from one
        // row cannot be counted in the next.
        platform::RecordingMessageService messages;
        testsupport::RecordedSounds sounds;
        FailingShell shell;
        shell.failure = c.failure;
        ASSERT_TRUE(shell.hasCommand("FAILINGCOMMAND"));
        // MENUCOMMAND must return normally here. If the exception escaped it, gtest would report
        // the whole test as failed with an uncaught exception.
        shell.MENUCOMMAND("FAILINGCOMMAND");   // the error ends at the recovery point
        // One run shows that the command was dispatched once and not repeated after it failed.
        EXPECT_EQ(shell.runs, 1);
        if (c.caption.isEmpty()) {
            EXPECT_TRUE(messages.boxes().isEmpty());
        } else {
            // ASSERT rather than EXPECT, so the [0] index below is never reached on an empty list.
            ASSERT_EQ(messages.boxes().size(), 1);
            EXPECT_EQ(messages.boxes()[0].caption, c.caption);
            EXPECT_EQ(messages.boxes()[0].text, c.text);
            EXPECT_EQ(messages.boxes()[0].icon, c.icon);
        }
        EXPECT_EQ(sounds.sounds(), c.sounds);
    }
}

// A failed call to another program is logged, whether it shows a box or not.
TEST(ErrorHandler, FailedCallsToOtherProgramsAreLogged)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation installation;
    // Written before openProgramLog, which is given this INI file, so the log is opened with
    // Logging=1 in its [System] section.
    installation.writeFile("INI/Brelvane.INI", "[System]\r\nLogging=1\r\n");
    // The third argument names the log file, which appears in the dbk folder as PC.LOG, as the
    // read below expects.
    core::openProgramLog(maker::IniFileSpec("Brelvane.INI", installation.folder("INI")), installation.dbk(), "PC");
    platform::RecordingMessageService messages;
    FailingShell shell;
    // One shell serves all three failures. The plain std::runtime_error makes no call to another
    // program, so it must add no line with the marker, and the count of two checks that.
    for (const std::function<void()> &failure : std::initializer_list<std::function<void()>>{
             [] { throw AutomationError(AutomationError::Kind::ServerGone, "AutoCAD ist weg"); },
             [] { throw AutomationError(AutomationError::Kind::MemberFailed, "Zeichnung ist schreibgeschützt"); },
             [] { throw std::runtime_error("kein Aufruf"); }}) {
        shell.failure = failure;
        shell.MENUCOMMAND("FAILINGCOMMAND");
    }
    // The log is closed before it is read, so everything written is in the file by then.
    core::closeProgramLog();
    QFile log(installation.dbk() + "/PC.LOG");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The filter keeps only lines with the marker, so other entries in the log do not affect the
    // count.
    const QStringList lines =
        QString::fromLatin1(log.readAll()).split("\r\n", Qt::SkipEmptyParts).filter("ActiveX-Aufruf fehlgeschlagen");
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    // Only the end after the last tab is compared, so whatever the logger writes before it is
    // ignored. The error kind appears in parentheses ahead of the message.
    EXPECT_TRUE(lines[0].endsWith("\tActiveX-Aufruf fehlgeschlagen (ServerGone): AutoCAD ist weg")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\tActiveX-Aufruf fehlgeschlagen (MemberFailed): Zeichnung ist schreibgeschützt"))
        << lines[1].toStdString();
}

TEST(ErrorHandler, ErrorsTheDefaultHandlerReportsAreKeptInTheErrorLog)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation installation;
    // KFERROR.LOG is written in the installation's dbk folder. The folder is set back to empty
    // afterwards, so the setting does not point into this test's installation once the test is
    // over.
    core::setErrorLogFolder(installation.dbk());
    platform::RecordingMessageService messages;
    FailingShell shell;
    // Of the four failures, only the two plain runtime_errors are reported by the default handler.
    // FileOpenError has its own box and ServerGone is silent, so exactly two lines are expected.
    for (const std::function<void()> &failure : std::initializer_list<std::function<void()>>{
             [] { throw std::runtime_error("Tabelle PROJEKTE.DBF beschädigt\r\nSatz 12"); },
             [] { throw core::FileOpenError("/inst/DBK/FEHLT.DBF"); },   // has a box of its own
             [] { throw AutomationError(AutomationError::Kind::ServerGone, "weg"); },
             [] { throw std::runtime_error("zweiter Fehler"); }}) {
        shell.failure = failure;
        shell.MENUCOMMAND("FAILINGCOMMAND");
    }
    core::setErrorLogFolder({});
    QFile log(installation.dbk() + "/KFERROR.LOG");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // CRLF separates the entries. An embedded CRLF must therefore be escaped for one error to stay
    // on one line.
    const QStringList lines = QString::fromLatin1(log.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    const QString prefix = maker::ComputerName() + u'\t';
    // mid(20) skips the 19-character "dd.MM.yyyy hh:mm:ss" stamp and the one separator after it.
    // The message's CRLF is stored as the four characters \r\n, so the two-line message stays a
    // single log line.
    EXPECT_EQ(lines[0].mid(20), prefix + "Tabelle PROJEKTE.DBF beschädigt\\r\\nSatz 12");
    EXPECT_EQ(lines[1].mid(20), prefix + "zweiter Fehler");
    // Only the first line's stamp is parsed. isValid confirms that the 19 characters follow the
    // stated format.
    EXPECT_TRUE(QDateTime::fromString(lines[0].left(19), "dd.MM.yyyy hh:mm:ss").isValid()) << lines[0].toStdString();
}

// While no file descriptor is left a box the handler cannot paint never makes it fail (an
// exception leaving it would end the program); the log says what was not shown.
TEST(ErrorHandler, WithNoDescriptorLeftWhatCannotBeShownIsLogged)
{
    testsupport::TempInstallation installation;
    installation.writeFile("INI/Brelvane.INI", "[System]\r\nLogging=1\r\n");
    core::openProgramLog(maker::IniFileSpec("Brelvane.INI", installation.folder("INI")), installation.dbk(), "PC");
    platform::RecordingMessageService boxes;
    // The same suffix ends all three expected log texts. Only the part naming what could not be
    // shown differs.
    const QString tooMany = " lässt sich jetzt nicht anzeigen: Es sind zu viele Dateien geöffnet.";
    // The three cases are a FileOpenError reaching the handler, a direct window-resource check,
    // and a direct box. For boxes, the log text puts caption and text inside the quotes, joined by
    // ": ", and the box text's CRLF becomes a single space.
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
        // The braces end DescriptorsUsedUp before closeProgramLog and the file open below, so
        // descriptors are free again for that read.
        const testsupport::DescriptorsUsedUp usedUp;
        // runGuarded reports each operation as failed by returning false. No exception leaves it,
        // and each operation still ends in a log line.
        for (const auto &c : cases)
            EXPECT_FALSE(core::runGuarded(c.operation));
    }
    core::closeProgramLog();
    // None of the three boxes reached the recorder while no descriptors were left.
    EXPECT_TRUE(boxes.boxes().isEmpty());
    QFile log(installation.dbk() + "/PC.LOG");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList logged;
    // Decoded as Windows-1252 because the texts hold characters outside ASCII such as ä and the
    // quotation marks. section(tab, 1) drops everything up to the first tab.
    for (const QString &line : platform::fromWindows1252(log.readAll()).split("\r\n", Qt::SkipEmptyParts))
        logged << line.section(u'\t', 1);
    QStringList expected;
    for (const auto &c : cases)
        expected << c.logged;
    // An exact comparison, so the log holds these three lines in this order and nothing else.
    EXPECT_EQ(logged, expected);
}

} // namespace

#include "errorhandler_test.moc"
