// Serves the real application object MOR2000 for the cross-process tests of the project
// requests, over the installation folder given with --root, on the session bus the environment
// names. Message boxes are recorded; the shell is the test stand-in of the application object's
// tests, and project windows are plain objects holding the real project document and face.
//
// Beside it, on a bus connection of its own, a probe served under the ProgID given with
// --probe lets the test open and close projects and read the recorded boxes and status texts.

#include "app/logging.h"
#include "app/mor2000.h"
#include "app/testshell.h"
#include "projects/projectdocument.h"
#include "projects/projectface.h"

#include "maker/inifilespec.h"
#include "maker/myserver.h"
#include "maker/system.h"
#include "platform/automation/server.h"
#include "platform/recordingmessageservice.h"

#include <QCoreApplication>

#include <cstdio>

using namespace platform::automation;

namespace {

class Probe : public Dispatch
{
public:
    Probe(app::MOR2000 &mor2000, platform::RecordingMessageService &messages) : m_messages(messages)
    {
        mor2000.setApplicationWindow(&m_shell);
        mor2000.startupFinished();
        // OPENPROJECT(name): a project window on the project of that name, made the active document.
        addMethod("OPENPROJECT", 1, 1, [this](const Arguments &a) {
            auto *window = new QObject(&m_shell);
            auto *document = new projects::ProjectDocument(
                a.at(0).text(), {app::LOGGING, [this](const QString &text) { m_statusTexts << text; }, {}}, window);
            const QString caption = document->projectName();
            window->setObjectName(caption);
            window->setProperty("windowTitle", caption);
            m_shell.openProjects().setActiveDocumentName(caption);
            m_shell.openProjects().REGISTERPROJECT(caption, std::make_shared<projects::ProjectFace>(window, document));
            return Value(document->found());
        });
        addMethod("CLOSEPROJECT", 1, 1, [this](const Arguments &a) {
            delete m_shell.findChild<QObject *>(a.at(0).text(), Qt::FindDirectChildrenOnly);
            return Value();
        });
        // BOXES: every recorded box as "caption|text", one per line.
        addProperty("BOXES", [this] {
            QStringList boxes;
            for (const platform::MessageBoxRequest &box : m_messages.boxes())
                boxes << box.caption + u'|' + box.text;
            return Value(boxes.join(u'\n'));
        });
        addProperty("STATUSTEXTS", [this] { return Value(m_statusTexts.join(u'\n')); });
    }

private:
    platform::RecordingMessageService &m_messages;
    testsupport::TestShell m_shell;
    QStringList m_statusTexts;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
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
    app::openProgramLog(maker::IniFileSpec(QStringLiteral("Brelvane.INI"), root + QStringLiteral("/INI")),
                        workDirectory, maker::ComputerName());

    app::MOR2000::Setup setup;
    setup.programPath = QCoreApplication::applicationFilePath();
    setup.workDirectory = workDirectory;
    app::MOR2000 mor2000(std::move(setup));

    const auto probe = std::make_shared<Probe>(mor2000, messages);
    Server probeServer(probe, QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe")));
    if (!probeServer.publish(arguments.at(probeAt + 1))) {
        std::fprintf(stderr, "cannot publish the probe\n");
        return 1;
    }
    return application.exec();
}
