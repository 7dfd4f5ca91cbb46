// Serves the real application object MOR2000 with the real shell window for the cross-process
// tests of the project requests, over the installation folder given with --root, on the session
// bus the environment names. Message boxes are recorded.
//
// Beside it, on a bus connection of its own, a probe served under the ProgID given with
// --probe lets the test open and close projects through the shell and read the recorded boxes
// and the status bar.

#include "app/dialogs/applicationhooks.h"
#include "core/logging.h"
#include "core/mor2000.h"
#include "app/myshellwindow.h"

#include "balance/ui/wdtaflbil.h"
#include "balance/ui/wdtaflbilschema.h"
#include "balance/ui/wdtaflbiltable.h"
#include "balance/ui/wexplobjtop.h"
#include "maker/profilefile.h"
#include "maker/myserver.h"
#include "maker/system.h"
#include "platform/automation/server.h"
#include "platform/recordingmessageservice.h"
#include "projects/recentprojects.h"
#include "projects/ui/choosefolder.h"
#include "projects/ui/projectwindows.h"
#include "projects/ui/tab_info.h"
#include "projects/ui/wdtapm.h"
#include "support/descriptorlimit.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>

using namespace platform::automation;

namespace {

// Boxes recorded, and, once the probe asks for it, waiting as a real box waits: until the probe
// answers the latest one, or until the window that owns it is destroyed (a real box goes with
// its owner). Meanwhile automation calls are answered.
class WaitingBoxes : public platform::MessageService
{
public:
    explicit WaitingBoxes(platform::MessageService &recording)
        : m_recording(recording), m_previous(platform::installMessageService(this))
    {
    }
    ~WaitingBoxes() override { platform::installMessageService(m_previous); }
    WaitingBoxes(const WaitingBoxes &) = delete;
    WaitingBoxes &operator=(const WaitingBoxes &) = delete;

    void startWaiting() { m_wait = true; }
    int waiting() const { return int(m_loops.size()); }
    void answerLatest()
    {
        if (!m_loops.isEmpty())
            m_loops.takeLast()->quit();
    }

    platform::MessageResult present(const platform::MessageBoxRequest &request) override
    {
        const platform::MessageResult answer = m_recording.showMessage(request);
        if (!m_wait)
            return answer;
        QEventLoop loop;
        if (request.owner)
            QObject::connect(request.owner, &QObject::destroyed, &loop, [this, &loop] {
                m_loops.removeOne(&loop);
                loop.quit();
            });
        m_loops.append(&loop);
        loop.exec();
        m_loops.removeOne(&loop);
        return answer;
    }

private:
    platform::MessageService &m_recording;
    platform::MessageService *m_previous;
    QList<QEventLoop *> m_loops;
    bool m_wait = false;
};

class Probe : public Dispatch
{
public:
    Probe(core::MOR2000 &mor2000, platform::RecordingMessageService &messages, WaitingBoxes &waitingBoxes)
        : m_messages(messages)
    {
        mor2000.setApplicationWindow(m_shell.applicationWindow());
        mor2000.startupFinished();
        m_shell.show();
        addMethod("OPENPROJECT", 1, 1, [this](const Arguments &a) {
            m_shell.DATEIPROJEKTBEARBEITEN(a.at(0).text());
            return Value();
        });
        addMethod("CLOSEPROJECT", 0, 0, [this](const Arguments &) {
            m_shell.MENUCOMMAND(QStringLiteral("CLOSEPROJEKT"));
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return Value();
        });
        // PICKFOLDER button folder: the active project window's information page picks the
        // folder with that "..." button (PBSUCHES_PFAD, ...); nothing is saved.
        addMethod("PICKFOLDER", 2, 2, [this](const Arguments &a) {
            QMdiSubWindow *sub = m_shell.mdiArea()->activeSubWindow();
            auto *window = sub ? qobject_cast<projects::WDTAPM *>(sub->widget()) : nullptr;
            if (!window)
                return Value(false);
            const QString folder = a.at(1).text();
            const projects::FolderChooser previous =
                projects::installFolderChooser([folder](QWidget *, const QString &) { return folder; });
            const bool picked = QMetaObject::invokeMethod(window->infoPage(), a.at(0).text().toLatin1().constData());
            projects::installFolderChooser(previous);
            return Value(picked);
        });
        // WINDOW what answers: the planner opens a window: "recent" (the first project of the
        // recent list), "master" (the master catalogue view), "schema" (the schema editor) or
        // "catalogue" (the catalogue window). Its boxes are answered from `answers`, in order
        // ("R" Wiederholen, "C" Abbrechen), boxes beyond them with Abbrechen. Answers the class
        // names of the windows that opened, one per line, and closes them again.
        addMethod("WINDOW", 2, 2, [this](const Arguments &a) {
            for (const QChar answer : a.at(1).text() + QStringLiteral("CCCC"))
                m_messages.script({answer == u'R' ? platform::MessageResult::Retry : platform::MessageResult::Cancel});
            const QString what = a.at(0).text();
            if (what == "recent") {
                // The item a start-up builds for the list's first project.
                m_shell.projectWindows().setRecentItems(projects::readRecentProjects());
                m_shell.OPENPROJECT1();
            }
            else if (what == "master")
                m_shell.EXTRASFESTSETZUNGEN();
            else if (what == "schema")
                m_shell.EXTRASFLBIL();
            else if (what == "catalogue")
                m_shell.EXTRASOBJEKTVERWALTUNG();
            QStringList opened;
            for (QWidget *widget : QApplication::allWidgets()) {
                const QString kind = QString::fromLatin1(widget->metaObject()->className());
                if (!widget->isVisible()
                    || !QStringList{"projects::WDTAPM", "catalog::WDTAFESTSETZ", "balance::ui::WDTAFLBILDEF",
                                    "catalog::WDTAOBJVERW"}
                            .contains(kind))
                    continue;
                opened << kind;
                if (kind == "projects::WDTAPM")
                    m_shell.MENUCOMMAND(QStringLiteral("CLOSEPROJEKT"));
                else
                    widget->close();
            }
            m_messages.clearScript();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return Value(opened.join(u'\n'));
        });
        // BOXES: every recorded box as "caption|text", one per line.
        addProperty("BOXES", [this] {
            QStringList boxes;
            for (const platform::MessageBoxRequest &box : m_messages.boxes())
                boxes << box.caption + u'|' + box.text;
            return Value(boxes.join(u'\n'));
        });
        // From now on boxes wait for ANSWERBOX; WAITINGBOXES: how many wait.
        addMethod("WAITFORBOXES", 0, 0, [&waitingBoxes](const Arguments &) {
            waitingBoxes.startWaiting();
            return Value();
        });
        addMethod("ANSWERBOX", 0, 0, [&waitingBoxes](const Arguments &) {
            waitingBoxes.answerLatest();
            return Value();
        });
        addProperty("WAITINGBOXES", [&waitingBoxes] { return Value(qint64(waitingBoxes.waiting())); });
        // EXPORTEDOBJECTS: how many objects the application object's clients hold; a client
        // that left holds none once the program has seen it go.
        addProperty("EXPORTEDOBJECTS", [&mor2000] {
            return Value(mor2000.automationServer() ? mor2000.automationServer()->exportedObjectCount() : -1);
        });
        addProperty("STATUSTEXT", [this] { return Value(m_shell.statusBar()->currentMessage()); });
        // BALANCEWINDOWS: every balance window as "visible rows-of-each-page", one per line.
        addProperty("BALANCEWINDOWS", [] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QStringList windows;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *window = qobject_cast<balance::ui::WDTAFLBIL *>(widget)) {
                    QString text = window->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden");
                    for (const balance::ui::WDTAFLBILTABLE *page : window->pages())
                        text += u' ' + QString::number(page->list()->model()->rowCount());
                    windows << text;
                }
            }
            return Value(windows.join(u'\n'));
        });
        // DIALOG what: the planner opens a dialog on the one balance window there is: "preview"
        // (a table page's "Drucken..."), "schema" (the schema page's), or "print" (the
        // preview, and over it the print dialog). Answered at once; the dialog opens from the
        // event loop, as after a click.
        addMethod("DIALOG", 1, 1, [this](const Arguments &a) {
            const QString what = a.at(0).text();
            balance::ui::WDTAFLBIL *window = onlyBalanceWindow();
            if (!window || window->pages().isEmpty() || (what == "schema" && !window->schemaPage()))
                return Value(false);
            QWidget *page = what == "schema" ? static_cast<QWidget *>(window->schemaPage()) : window->pages().at(0);
            QTimer::singleShot(0, page->findChild<QPushButton *>(QStringLiteral("PBDRUCKEN")), &QPushButton::click);
            if (what == "print")
                printFromThePreview();
            return Value(true);
        });
        // DIALOGS: the dialogs open, by class, one per line.
        addProperty("DIALOGS", [] {
            QStringList dialogs;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog *>(widget) && widget->isVisible())
                    dialogs << QString::fromLatin1(widget->metaObject()->className());
            dialogs.sort();
            return Value(dialogs.join(u'\n'));
        });
        addMethod("CLOSEDIALOGS", 0, 0, [](const Arguments &) {
            while (QWidget *open = QApplication::activeModalWidget())
                open->close();
            return Value();
        });
        // EXPLORERS: for every object explorer, the number of objects under each kind.
        addProperty("EXPLORERS", [] {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QStringList explorers;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *explorer = qobject_cast<balance::ui::WEXPLOBJTOP *>(widget)) {
                    QStringList kinds;
                    QTreeWidgetItem *root = explorer->treeView()->topLevelItem(0);
                    for (int i = 0; root && i < root->childCount(); ++i)
                        kinds << root->child(i)->text(0) + u' ' + QString::number(root->child(i)->childCount());
                    explorers << kinds.join(u',');
                }
            }
            return Value(explorers.join(u'\n'));
        });
        // USEUPFILES on: from now on the program has no file descriptor left (calls on the
        // connections open now are still answered); off gives them back.
        addMethod("USEUPFILES", 1, 1, [this](const Arguments &a) {
            m_descriptorsUsedUp.reset(a.at(0).logical() ? new testsupport::DescriptorsUsedUp : nullptr);
            return Value();
        });
    }

private:
    static balance::ui::WDTAFLBIL *onlyBalanceWindow()
    {
        QList<balance::ui::WDTAFLBIL *> windows;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<balance::ui::WDTAFLBIL *>(widget))
                windows << window;
        return windows.size() == 1 ? windows.first() : nullptr;
    }

    // Once the preview is open, its first tool ("Drucken") opens the print dialog over it.
    void printFromThePreview()
    {
        auto *watch = new QTimer(&m_shell);
        QObject::connect(watch, &QTimer::timeout, watch, [watch] {
            QWidget *open = QApplication::activeModalWidget();
            if (!open || !open->inherits("platform::reports::ReportPreview"))
                return;
            watch->deleteLater();
            watch->stop();
            open->findChild<QToolBar *>()->actions().first()->trigger();
        });
        watch->start(20);
    }

    platform::RecordingMessageService &m_messages;
    app::MYSHELLWINDOW m_shell;
    std::unique_ptr<testsupport::DescriptorsUsedUp> m_descriptorsUsedUp;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const qsizetype rootAt = arguments.indexOf(QStringLiteral("--root"));
    const qsizetype probeAt = arguments.indexOf(QStringLiteral("--probe"));
    if (rootAt < 0 || probeAt < 0 || rootAt + 1 >= arguments.size() || probeAt + 1 >= arguments.size()) {
        std::fprintf(stderr, "usage: projects_test_server --root FOLDER --probe PROGID\n");
        return 2;
    }
    const QString root = arguments.at(rootAt + 1);

    platform::RecordingMessageService messages;
    const QString workDirectory = root + QStringLiteral("/DBK");
    maker::setWorkDirectory(workDirectory);
    core::openProgramLog(maker::IniFileSpec(QStringLiteral("Brelvane.INI"), root + QStringLiteral("/INI")),
                        workDirectory, maker::ComputerName());

    core::MOR2000::Setup setup;
    setup.programPath = QApplication::applicationFilePath();
    setup.workDirectory = workDirectory;
    core::MOR2000 mor2000(std::move(setup));
    app::dialogs::connectApplicationObject(mor2000, workDirectory, root + QStringLiteral("/PRG"),
                                           [] { return QStringLiteral("5"); });

    WaitingBoxes waitingBoxes(messages);
    const auto probe = std::make_shared<Probe>(mor2000, messages, waitingBoxes);
    Server probeServer(probe, QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe")));
    if (probeServer.publish(arguments.at(probeAt + 1)) != Server::Claim::Owned) {
        std::fprintf(stderr, "cannot publish the probe\n");
        return 1;
    }
    return application.exec();
}
