/*
 * Keeps the one program-wide ProgramGlobals value and the routines that fill and empty it.
 * INITGLOBALS derives every folder from the work directory through siblingFolder, creates the INI
 * and id counter objects that ProgramGlobals owns, and puts raw pointers to them into the maker
 * global store, so those pointers are only good until DESTROYGLOBALS resets their owners. GETVER
 * without an argument reads gcDBKPath, so it depends on INITGLOBALS having run.
 */
#include "core/programglobals.h"

#include "core/logging.h"
#include "core/settingskeys.h"

#include "maker/dbautoinc.h"
#include "maker/globalstore.h"
#include "maker/myserver.h"
#include "maker/profilefile.h"
#include "maker/registry.h"
#include "maker/system.h"
#include "platform/cp1252.h"
#include "platform/numberedtexts.h"
#include "platform/pathresolver.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QFont>
#include <QMimeDatabase>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace core {

ProgramGlobals::ProgramGlobals() = default;
ProgramGlobals::~ProgramGlobals() = default;

ProgramGlobals &program()
{
    static ProgramGlobals globals;
    return globals;
}

namespace {

QString withTrailingSlash(QString path)
{
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

void logFolder(const QString &variable, const QString &path)
{
    LOGGING(QStringLiteral("Setze Verzeichnisvariable ") + variable + QStringLiteral(": ") + path);
}

// The edit font of the setting "Allgemein-EditFont": "2" a fixed font, "3" the INI file's
// description (a QFont description; the font's defaults when it is missing), else none.
void publishEditFont(const maker::IniFileSpec &ini)
{
    const QString choice = maker::RegistryReadString(maker::HKEY_CURRENT_USER, settingsKey(QStringLiteral("Extras")),
                                                     QStringLiteral("Allgemein-EditFont"));
    // Any other choice, including an unset value, publishes no EDITFONT here.
    if (choice == u"2") {
        QFont font(QStringLiteral("Courier"), 10);
        font.setStyleHint(QFont::TypeWriter);
        maker::SetGlobal(QStringLiteral("EDITFONT"), font);
    } else if (choice == u"3") {
        QFont font;
        const QString description = ini.GetString(QStringLiteral("Fonts"), QStringLiteral("EditFont"));
        if (!description.isEmpty())
            font.fromString(description);
        maker::SetGlobal(QStringLiteral("EDITFONT"), font);
    }
}

} // namespace

QString siblingFolder(const QString &workDirectory, const QString &name)
{
    // Backslashes become "/" first so both separator styles split alike; e.g. "C:\Plan\DBK\"
    // splits into "C:", "Plan", "DBK" and an empty last part, and with name "SYS" gives
    // "C:/Plan/SYS/" after the lookup.
    QStringList parts = QDir::fromNativeSeparators(workDirectory).split(u'/');
    // Scanning from the end replaces only the last "DBK": "/a/DBK/b/DBK" with "PRG" gives
    // "/a/DBK/b/PRG/".
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (parts[i].compare(u"DBK", Qt::CaseInsensitive) == 0) {
            parts[i] = name;
            return withTrailingSlash(platform::resolvePath(parts.join(u'/')));
        }
    }
    return withTrailingSlash(QDir::fromNativeSeparators(workDirectory));
}

void INITGLOBALS(const QString &workDirectory)
{
    ProgramGlobals &g = program();
    // Every later path is built by appending to this normalised form, e.g. dbk + "AUTOINC.DBF".
    const QString dbk = withTrailingSlash(QDir::fromNativeSeparators(workDirectory));

    g.goIni = std::make_unique<maker::IniFileSpec>(QStringLiteral("Brelvane.INI"), dbk);
    maker::SetGlobal(QStringLiteral("OINI"), QVariant::fromValue(g.goIni.get()));
    g.gcComputerName = maker::ComputerName();
    // Opened before the folder variables are set, so that their log lines can be written.
    openProgramLog(*g.goIni, dbk, g.gcComputerName);
    maker::MYSERVER::setTableLog([](const QString &line) { LOGGING(line); });

    g.gcDBKPath = dbk;
    logFolder(QStringLiteral("gcDBKPath"), g.gcDBKPath);
    g.gcSYSPath = siblingFolder(dbk, QStringLiteral("SYS"));
    logFolder(QStringLiteral("gcSYSPath"), g.gcSYSPath);
    g.gcPRGPath = siblingFolder(dbk, QStringLiteral("PRG"));
    logFolder(QStringLiteral("gcPRGPath"), g.gcPRGPath);
    g.gcGFKPath = siblingFolder(dbk, QStringLiteral("GFK"));
    logFolder(QStringLiteral("gcGFKPath"), g.gcGFKPath);
    g.gcMNUPath = siblingFolder(dbk, QStringLiteral("MNU"));
    logFolder(QStringLiteral("gcMNUPath"), g.gcMNUPath);

    g.gcDGMPath = siblingFolder(dbk, QStringLiteral("DGM"));
    // Only the GFK, DBK and DGM folders are published in the store; the others stay in
    // ProgramGlobals.
    maker::SetGlobal(QStringLiteral("CGFKPATH"), g.gcGFKPath);
    maker::SetGlobal(QStringLiteral("CDBKPATH"), g.gcDBKPath);
    maker::SetGlobal(QStringLiteral("CDGMPATH"), g.gcDGMPath);
    logFolder(QStringLiteral("gcDGMPath"), g.gcDGMPath);

    g.gcStartDir = dbk;

    // Table classes that open a table by bare name, such as the profile list OBJPROF.DBF, resolve
    // it against this folder.
    maker::setWorkDirectory(dbk);
    g.goAutoInc = std::make_unique<maker::dbAutoInc>(dbk + QStringLiteral("AUTOINC.DBF"));
    g.goAutoInc->SEEDCOUNTER(QStringLiteral("P_NR"), 1000);
    // Stored as a QObject pointer; the static_cast compiles only because dbAutoInc derives from
    // QObject.
    maker::SetGlobal(QStringLiteral("DBZAEHLER"), QVariant::fromValue(static_cast<QObject *>(g.goAutoInc.get())));

    maker::SetGlobal(QStringLiteral("GOBRUSHFOCUS"), QBrush(QColor(255, 255, 225)));
    maker::SetGlobal(QStringLiteral("GOBRUSHNOTFOCUS"), QBrush(Qt::white));
    maker::SetGlobal(QStringLiteral("GLEDITSELECTALL"), true);
    publishEditFont(*g.goIni);
}

void INITREGISTRY(const QString &programFolder)
{
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, settingsKey(), QStringLiteral("WorkDir"),
                         withTrailingSlash(QDir::fromNativeSeparators(programFolder)));
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, settingsKey(), QStringLiteral("StandardProfile"),
                         QStringLiteral("Brelvane_Morvellian_5"));
}

QString GETVER() { return GETVER(program().gcDBKPath); }

QStringList GETFILETYPES()
{
    QStringList types;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes())
        for (const QString &suffix : type.suffixes())
            types.append(QStringLiteral("*.") + suffix);
    types.sort(Qt::CaseInsensitive);
    types.removeDuplicates();
    return types;
}

void WAITSECONDS(double seconds)
{
    // Qt's timers run on the monotonic clock.
    QEventLoop wait;
    // Negative waits are clamped to zero and the rest rounded to whole milliseconds, e.g. 2.5
    // seconds gives 2500 ms; the timer's context object ends the loop.
    QTimer::singleShot(std::chrono::milliseconds(qRound64(std::max(seconds, 0.0) * 1000)), &wait, &QEventLoop::quit);
    // A nested loop: other timers and slots of the program run re-entrantly during the wait, and
    // the call returns only after the timer fires.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

QString GETVER(const QString &workDirectory)
{
    QFile file(platform::resolvePath(siblingFolder(workDirectory, QStringLiteral("SYS")) +
                                     QStringLiteral("VERSION.DAT")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 50 bytes are read, decoded as Windows-1252, with blanks and line ends around the
    // text dropped.
    return platform::fromWindows1252(file.read(50)).trimmed();
}

void DESTROYGLOBALS()
{
    ProgramGlobals &g = program();
    g.gcDBKPath.clear();
    g.goIni.reset();
    if (g.goAutoInc)
        g.goAutoInc->CLOSE();
    g.goAutoInc.reset();
    g.gcLanguage.clear();
    if (isLogging()) {
        LOGGING(QStringLiteral("Ende..."));
        LOGGING(QString(50, u'*'));
    }
    closeProgramLog();
    platform::setProgramTexts({});
    // The global store is cleared last, after the objects it pointed to have been released; folder
    // strings other than gcDBKPath keep their values.
    maker::AxitGlobal();
}

} // namespace core
