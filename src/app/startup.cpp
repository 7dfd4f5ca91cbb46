#include "app/startup.h"

#include "core/errorhandler.h"
#include "core/logging.h"
#include "app/myshellwindow.h"
#include "core/programglobals.h"
#include "core/settingskeys.h"
#include "app/shellmenu.h"
#include "app/tablechecks.h"
#include "app/dialogs/wdlgmyftp.h"
#include "app/dialogs/wdtawelcome.h"
#include "projects/recentprojects.h"
#include "projects/reorg.h"
#include "projects/ui/projectwindows.h"

#include "acad/acadaccess.h"
#include "catalog/wdlgupdateobjektdbs.h"
#include "acad/acadglobals.h"
#include "acad/acadstart.h"
#include "acad/x11windows.h"
#include "maker/dbstructure.h"
#include "maker/globalstore.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/eventsounds.h"
#include "maker/registry.h"
#include "platform/messageservice.h"
#include "platform/numberedtexts.h"
#include "platform/settingsstore.h"
#include "resources/images.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <climits>
#include <optional>

namespace app {

namespace {

const QString caption = QStringLiteral("Brelvane Morvellian 5 Manager");

// While it is installed, every box runs through `around`, which lets automation clients be
// answered while the box waits for the user; the service installed before shows the box.
class BoxesAnswerRequests : public platform::MessageService
{
public:
    explicit BoxesAnswerRequests(std::function<void(const std::function<void()> &)> around)
        : m_around(std::move(around)), m_shows(platform::messageService()),
          m_previous(platform::installMessageService(this))
    {
    }
    ~BoxesAnswerRequests() override { platform::installMessageService(m_previous); }
    BoxesAnswerRequests(const BoxesAnswerRequests &) = delete;
    BoxesAnswerRequests &operator=(const BoxesAnswerRequests &) = delete;

protected:
    platform::MessageResult present(const platform::MessageBoxRequest &request) override
    {
        platform::MessageResult result = platform::MessageResult::Ok;
        m_around([&] { result = m_shows.showMessage(request); });
        return result;
    }

private:
    std::function<void(const std::function<void()> &)> m_around;
    platform::MessageService &m_shows;
    platform::MessageService *m_previous;
};

// The start-up's boxes while the welcome window is up: each is shown with the welcome window
// held back, so that none is hidden under it.
class BoxesAboveWelcome : public platform::MessageService
{
public:
    explicit BoxesAboveWelcome(dialogs::WDTAWELCOME &welcome)
        : m_welcome(&welcome), m_shows(platform::messageService()), m_previous(platform::installMessageService(this))
    {
    }
    ~BoxesAboveWelcome() override { platform::installMessageService(m_previous); }
    BoxesAboveWelcome(const BoxesAboveWelcome &) = delete;
    BoxesAboveWelcome &operator=(const BoxesAboveWelcome &) = delete;

protected:
    platform::MessageResult present(const platform::MessageBoxRequest &request) override
    {
        if (m_welcome)
            m_welcome->holdBack(true);
        const platform::MessageResult result = m_shows.showMessage(request);
        if (m_welcome)
            m_welcome->holdBack(false);
        return result;
    }

private:
    QPointer<dialogs::WDTAWELCOME> m_welcome;
    platform::MessageService &m_shows;
    platform::MessageService *m_previous;
};

QString extrasValue(const QString &name)
{
    return maker::RegistryReadString(maker::HKEY_CURRENT_USER, core::settingsKey(QStringLiteral("Extras")), name);
}

// The project table, or one of its files, could neither be found nor made: the box names the
// file and why, and what the check left in place.
void reportMissingProjectTable(const QString &folder, const ProjectTableCheck &check)
{
    platform::WARNINGBEEP();
    platform::MessageBoxRequest box;
    box.caption = QStringLiteral("Brelvane Morvellian 5");
    if (check.file.isEmpty() || check.file.compare(u"PROJEKTE.DBF", Qt::CaseInsensitive) == 0)
        box.text = QStringLiteral("Ich kann die Projekttabelle PROJEKTE.DBF im Verzeichnis\r\n") + folder +
                   QStringLiteral("\r\nweder finden noch anlegen!");
    else
        box.text = QStringLiteral("Ich kann die Datei ") + check.file +
                   QStringLiteral(" der Projekttabelle im Verzeichnis\r\n") + folder +
                   QStringLiteral("\r\nnicht anlegen!");
    if (!check.failure.isEmpty())
        box.text += QStringLiteral("\r\n(") + check.failure + u')';
    if (!check.kept.isEmpty())
        box.text += QStringLiteral("\r\n") + check.kept;
    box.icon = platform::MessageIcon::Error;
    platform::messageService().showMessage(box);
}

// A table the start-up checks could not open is logged and, as every table error before the
// program-wide handler is in force, shown by the default handler; the start-up goes on.
void reportTableFailures(const QStringList &failures)
{
    for (const QString &failure : failures) {
        core::LOGGING(failure);
        core::defaultErrorHandler(std::make_exception_ptr(std::runtime_error(failure.toStdString())));
    }
}

// A table upgrade shows its progress in the profile update's dialog (without owner), one bar
// for the fields it fills and one for the records, and its line in the status bar.
class TableUpgradeProgress : public maker::UpgradeProgress
{
public:
    explicit TableUpgradeProgress(QStatusBar *statusBar) : m_statusBar(statusBar) {}

    void begin(int fieldCount, quint32 recordCount) override
    {
        m_dialog = std::make_unique<catalog::WDLGUPDATEOBJEKTDBS>();
        m_dialog->setANZAHLDATEIEN(fieldCount);
        m_dialog->setANZAHLSAETZE(int(std::min<quint32>(recordCount, INT_MAX)));
        m_dialog->SHOW();
    }
    void fieldStarted(int number, const QString &fieldName) override
    {
        if (!m_dialog)
            return;
        m_dialog->setDATEI(fieldName);
        m_dialog->UPDATEBARDATEI(number);
    }
    void recordStarted(quint32 recno, const QString &statusLine) override
    {
        if (m_dialog) {
            m_dialog->setSATZ(QString::number(recno));
            m_dialog->UPDATEBARSATZ(int(std::min<quint32>(recno, INT_MAX)));
        }
        if (m_statusBar)
            m_statusBar->showMessage(statusLine);
    }
    void end() override
    {
        if (m_dialog)
            m_dialog->ENDDIALOG(0);
        m_dialog.reset();
    }

private:
    QPointer<QStatusBar> m_statusBar;
    std::unique_ptr<catalog::WDLGUPDATEOBJEKTDBS> m_dialog;
};

// The first settings file that cannot be read or written is told to the user once; later
// problems only go to the log output, so that a broken file does not bring a box per value.
void tellTheFirstSettingsProblem()
{
    platform::setSettingsProblemObserver([told = false](const QString &problem) mutable {
        if (told)
            return;
        told = true;
        platform::showMessageBox(QStringLiteral("Einstellungen"), problem, platform::MessageIcon::Warning);
    });
}

// A second copy started by the planner cannot be reached by the CAD side while the first runs.
void tellAutomationStaysWithFirstCopy()
{
    platform::showMessageBox(QStringLiteral("Brelvane Morvellian 5"),
                             QStringLiteral("Brelvane Morvellian 5 läuft bereits!\r\n"
                                            "AutoCAD arbeitet weiter mit dem zuerst gestarteten Programm, "
                                            "bis es beendet wird.\r\n"
                                            "Erst dann übernimmt dieses Programm die Verbindung zu AutoCAD."),
                             platform::MessageIcon::Information);
}

} // namespace

void QUIT()
{
    try {
        platform::automation::getActiveObject(QStringLiteral("ZAZOZavi.Application"))->invoke(QStringLiteral("Quit"), {});
    } catch (const platform::automation::AutomationError &) {
        // Not running, or gone meanwhile: there is nothing to ask.
    }
    QCoreApplication::quit();
}

QString maintenanceAccessCode()
{
    const QString code = extrasValue(QStringLiteral("Wartungszugang"));
    return code.isEmpty() ? QStringLiteral("KVRM58") : code;
}

StartUp::StartUp(Setup setup) : m_setup(std::move(setup)) {}

StartUp::~StartUp() = default;

bool StartUp::run()
{
    // The start-up is a recovery point of its own: an error that escapes a step is reported
    // by the program-wide handler, and the program ends as when the project table is missing.
    core::holdLogLinesUntilOpened();   // a box may answer clients before the log is open
    std::optional<BoxesAnswerRequests> boxes;
    if (m_setup.whileBoxShown)
        boxes.emplace(m_setup.whileBoxShown);
    bool started = false;
    if (core::runGuarded([&] { started = runSteps(); }))
        return started;
    if (m_setup.quit)
        m_setup.quit();
    return false;
}

bool StartUp::runSteps()
{
    tellTheFirstSettingsProblem();
    core::ProgramGlobals &g = core::program();
    g.gcLanguage = extrasValue(QStringLiteral("Language")).toUpper();
    platform::setProgramTexts(
        platform::loadLanguageCatalogue(core::siblingFolder(m_setup.workDirectory, QStringLiteral("SYS")), g.gcLanguage));

    m_shell = std::make_unique<MYSHELLWINDOW>();
    m_shell->setWindowTitle(caption);
    m_shell->setQuitHandler(m_setup.quit);
    maker::SetGlobal(QStringLiteral("OSTATUSBAR"), QVariant::fromValue(static_cast<QObject *>(m_shell->statusBar())));
    m_upgradeProgress = std::make_unique<TableUpgradeProgress>(m_shell->statusBar());
    maker::setUpgradeProgress(m_upgradeProgress.get());
    if (m_setup.shellCreated)
        m_setup.shellCreated(*m_shell);

    // The welcome window tells what the start-up does until the shell window appears.
    auto welcome = std::make_unique<dialogs::WDTAWELCOME>(nullptr, m_setup.workDirectory, core::GETVER(m_setup.workDirectory));
    std::optional<BoxesAboveWelcome> boxes(std::in_place, *welcome);
    welcome->setTXTACTION(platform::LoadProgramString(61001, QStringLiteral("Loading...")));
    welcome->SHOW();
    welcome->setTXTACTION(QStringLiteral("Ich prüfe Datenkonsistenz..."));

    core::INITGLOBALS(m_setup.workDirectory);
    welcome->paintPending();
    core::INITREGISTRY(m_setup.programFolder);
    welcome->paintPending();
    projects::CHKREORG(g.gcDBKPath);
    welcome->paintPending();

    reportTableFailures(CHKDBFESTSETZ());
    welcome->paintPending();
    for (const QString &problem : catalog::CHKUPDATEOBJEKTDBS())
        core::LOGGING(QStringLiteral("Objektprofil nicht aktualisiert: ") + problem);
    welcome->paintPending();
    reportTableFailures(CHKFLBILINDEX());

    if (m_setup.automationServedElsewhere && m_setup.automationServedElsewhere())
        tellAutomationStaysWithFirstCopy();

    acad::AcadGlobals &cad = acad::globals();
    cad.ini = g.goIni.get();
    static acad::X11TopLevelWindows desktopWindows;
    cad.windows = &desktopWindows;
    cad.environment.sysFolder = g.gcSYSPath;
    cad.environment.programFolder = m_setup.programFolder;
    cad.environment.startFolder = g.gcStartDir;
    cad.environment.logging = core::LOGGING;
    welcome->setTXTACTION(platform::LoadProgramString(5001, QStringLiteral("Ich lade ")) + acad::GETACADVERSION());
    acad::ACADSTART();
    welcome->paintPending();

    core::LOGGING(QStringLiteral("Start..."));
    core::LOGGING(QStringLiteral("Arbeitsverzeichnis: ") + g.gcDBKPath + QStringLiteral(" Aktuelles Verzeichnis: ") +
            QDir::currentPath());
    if (!m_setup.claimOrderNote.isEmpty())
        core::LOGGING(m_setup.claimOrderNote);
    welcome->setTXTACTION(platform::LoadProgramString(5003, QStringLiteral("Ich prüfe die Umgebung...")));

    restoreGeometry();
    m_shell->setWindowIcon(resources::icon(resources::Image::AAAAPPICO));
    setUpStatusBar();
    m_shell->setWindowTitle(caption);
    addMaintenanceItem();
    addRecentProjects();
    m_shell->menuItem(menuid::autocadAnzeigen)->setEnabled(false);
    m_shell->setAKTIVESPROJEKT({});
    welcome->paintPending();

    const ProjectTableCheck projects = CHKPROJEKTDB(g.gcDBKPath, *g.goAutoInc);
    if (!projects.exists) {
        reportMissingProjectTable(g.gcDBKPath, projects);
        if (m_setup.quit)
            m_setup.quit();
        return false;
    }

    // A start-up quicker than the player would end before the film is seen.
    welcome->waitForFirstPicture(1000);
    boxes.reset();
    welcome.reset();
    // Maximised, unless the user left it in its normal size the last time.
    if (maker::RegistryReadString(maker::HKEY_CURRENT_USER, core::settingsKey(QStringLiteral("Fenster")),
                                  QStringLiteral("Maximiert")) == u"0")
        m_shell->show();
    else
        m_shell->showMaximized();
    m_shell->MENUCOMMAND(QStringLiteral("DATEIPROJEKTEXPLORER"));
    if (extrasValue(QStringLiteral("OnlineUpdate")) == u"1")
        dialogs::checkForUpdate(m_shell.get(), g.gcDBKPath, core::GETVER());
    return true;
}

QRect fitToScreen(const QRect &stored, const QRect &available)
{
    if (available.isEmpty())
        return stored;
    const QSize size = stored.size().boundedTo(available.size());
    return {std::clamp(stored.x(), available.left(), available.right() + 1 - size.width()),
            std::clamp(stored.y(), available.top(), available.bottom() + 1 - size.height()), size.width(),
            size.height()};
}

void StartUp::restoreGeometry()
{
    const QString fenster = core::settingsKey(QStringLiteral("Fenster"));
    const auto value = [&](const char *name) {
        return maker::RegistryReadInt(maker::HKEY_CURRENT_USER, fenster, QString::fromLatin1(name));
    };
    const QRect stored(qMax(value("X"), 0), qMax(value("Y"), 0), qMax(value("Breite"), 640), qMax(value("Hoehe"), 480));
    const QScreen *screen = QGuiApplication::screenAt(stored.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_shell->setGeometry(screen ? fitToScreen(stored, screen->availableGeometry()) : stored);
}

void StartUp::setUpStatusBar()
{
    m_shell->setPermanentText(platform::LoadProgramString(61002, QStringLiteral("Brelvane Morvellian 5 Manager")));
    m_shell->setStatusItem(QStringLiteral("MAPVERSION"), 380, QStringLiteral("CAD: ") + acad::GETACADVERSION());
    m_shell->setStatusItem(QStringLiteral("BRVERSION"), 125, core::GETVER());
}

void StartUp::addMaintenanceItem()
{
    if (qEnvironmentVariable("Brelvane") != maintenanceAccessCode())
        return;
    m_shell->insertMenuItem(menuid::aktuellesProfilBearbeiten, menuid::festsetzungenUeberarbeiten,
                            QStringLiteral("Festsetzungen überarbeiten"), {}, QStringLiteral("EXTRASFESTSETZUNGEN"));
}

void StartUp::addRecentProjects()
{
    const QStringList names = projects::readRecentProjects();
    m_shell->projectWindows().setRecentItems(names);
    bool any = false;
    for (int i = 1; i <= projects::kRecentProjectCount; ++i) {
        const QString digit = QString::number(i);
        const QString &name = names.at(i - 1);
        if (name.isEmpty())
            continue;
        const QString help = platform::LoadProgramString(5005, QStringLiteral("Projekt")) + u' ' + name + u' ' +
                             platform::LoadProgramString(5007, QStringLiteral("öffnen"));
        // A "&" of the name is shown as it is: the item's shortcut is its digit.
        const QString shownName = QString(name).replace(u'&', QLatin1String("&&"));
        m_shell->insertMenuItem(menuid::beenden, i + 1, u'&' + digit + u' ' + shownName, help,
                                QStringLiteral("OPENPROJECT") + digit);
        any = true;
    }
    if (any)
        m_shell->insertMenuSeparator(menuid::beenden);
}

void StartUp::finish()
{
    // Windows use the program-wide objects until they are gone: the shell takes its child and
    // owned windows with it; windows of their own are closed.
    maker::setUpgradeProgress(nullptr);
    m_upgradeProgress.reset();
    m_shell.reset();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->close();
    acad::globals().ini = nullptr;
    acad::globals().environment = {};
    core::DESTROYGLOBALS();
    platform::setSettingsProblemObserver({});
}

} // namespace app
