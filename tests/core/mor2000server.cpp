// Serves the real application object MOR2000 for the cross-process tests, over the installation
// folder given with --root, on the session bus the environment names. Message boxes are
// recorded, the shell, the about box and the help-file opener are test stand-ins.
//
// Beside it, on a bus connection of its own, a probe served under the ProgID given with
// --probe lets the test see what the program did and drive what a test cannot reach through
// the application object: finish start-up, hand over the shell, open and close project windows.
// Every other argument goes to MOR2000 as its command line.
//
// With --hold PROGID STEP... it is a client instead: from the ProgID's object it follows the
// steps (NAME reads a property, NAME:TEXT calls a method with one text), prints "holding" and
// waits to be killed, never releasing the last object.

#include "core/logging.h"
#include "core/mor2000.h"
#include "testshell.h"
#include "support/descriptorlimit.h"

#include "maker/profilefile.h"
#include "maker/myserver.h"
#include "maker/system.h"
#include "platform/automation/client.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/server.h"
#include "platform/recordingmessageservice.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace platform::automation;

namespace {

QString iconName(platform::MessageIcon icon)
{
    switch (icon) {
    case platform::MessageIcon::None: return QStringLiteral("none");
    case platform::MessageIcon::Information: return QStringLiteral("information");
    case platform::MessageIcon::Warning: return QStringLiteral("warning");
    case platform::MessageIcon::Question: return QStringLiteral("question");
    case platform::MessageIcon::Error: return QStringLiteral("error");
    }
    return {};
}

class Probe : public Dispatch
{
public:
    Probe(core::MOR2000 &mor2000, platform::RecordingMessageService &messages)
        : m_mor2000(mor2000), m_messages(messages)
    {
        addMethod("STARTUPFINISHED", 0, 0, [this](const Arguments &) {
            m_mor2000.startupFinished();
            return Value();
        });
        // BOX(i): "caption|icon|text|owner" of the i-th box (from 0).
        addProperty("BOXCOUNT", [this] { return Value(int(m_messages.boxes().size())); });
        addMethod("BOX", 1, 1, [this](const Arguments &a) {
            const platform::MessageBoxRequest &box = m_messages.boxes().at(a.at(0).integer());
            return Value(QStringList{box.caption, iconName(box.icon), box.text,
                                     box.owner.isNull() ? QString() : QStringLiteral("owned")}
                             .join(u'|'));
        });
        addProperty("CLIPBOARD", [] { return Value(QGuiApplication::clipboard()->text()); });
        addMethod("SETSHELL", 1, 1, [this](const Arguments &a) {
            m_shell.reset(a.at(0).logical() ? new testsupport::TestShell : nullptr);
            m_mor2000.setApplicationWindow(m_shell.get());
            return Value();
        });
        addMethod("SETACTIVEPROJECT", 1, 1, [this](const Arguments &a) {
            m_shell->m_activeProject = a.at(0).text();
            return Value();
        });
        addProperty("SHELLVISIBLE", [this] { return Value(m_shell->m_visible); });
        addProperty("CATALOGUECALLS", [this] { return Value(m_shell->m_catalogueCalls.join(u'\n')); });
        addMethod("OPENPROJECT", 1, 1, [this](const Arguments &a) {
            testsupport::openTestProject(*m_shell, a.at(0).text());
            return Value();
        });
        // CLOSEPROJECT(caption, orderly): orderly false destroys the window without deregistering.
        addMethod("CLOSEPROJECT", 2, 2, [this](const Arguments &a) {
            auto *window = m_shell->findChild<QObject *>(a.at(0).text(), Qt::FindDirectChildrenOnly);
            testsupport::closeTestProject(*m_shell, window, a.at(1).logical());
            return Value();
        });
        addMethod("SETFRAMEPARTS", 1, 1, [this](const Arguments &a) {
            if (a.at(0).logical()) {
                m_mor2000.setAboutBox([this] { ++m_aboutBoxes; });
                m_mor2000.setHelpFileOpener([this](const QString &name) {
                    m_helpFiles.append(name);
                    return true;
                });
            } else {
                m_mor2000.setAboutBox({});
                m_mor2000.setHelpFileOpener({});
            }
            return Value();
        });
        addProperty("ABOUTBOXES", [this] { return Value(m_aboutBoxes); });
        addProperty("HELPFILES", [this] { return Value(m_helpFiles.join(u'\n')); });
        addProperty("EXPORTEDOBJECTS", [this] {
            return Value(m_mor2000.automationServer() ? m_mor2000.automationServer()->exportedObjectCount() : -1);
        });
        // USEUPFILES(on, free): from now on the program has no file descriptor left but `free`
        // (calls on the connections open now are still answered); off gives them back.
        addMethod("USEUPFILES", 1, 2, [this](const Arguments &a) {
            m_descriptorsUsedUp.reset();
            if (a.at(0).logical())
                m_descriptorsUsedUp = std::make_unique<testsupport::DescriptorsUsedUp>(a.size() > 1 ? int(a.at(1).integer()) : 0);
            return Value();
        });
        addMethod("QUIT", 0, 0, [](const Arguments &) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return Value();
        });
    }

private:
    core::MOR2000 &m_mor2000;
    platform::RecordingMessageService &m_messages;
    std::unique_ptr<testsupport::TestShell> m_shell;
    int m_aboutBoxes = 0;
    QStringList m_helpFiles;
    std::unique_ptr<testsupport::DescriptorsUsedUp> m_descriptorsUsedUp;
};

int hold(const QStringList &chain)
{
    Value value(getActiveObject(chain.at(0)));
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const qsizetype colon = chain.at(i).indexOf(u':');
        value = colon < 0 ? value.object()->get(chain.at(i))
                          : value.object()->invoke(chain.at(i).left(colon), {chain.at(i).mid(colon + 1)});
    }
    if (value.type() != ValueType::Object)
        return 1;
    std::printf("holding\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (application.arguments().size() > 2 && application.arguments().at(1) == QLatin1String("--hold"))
        return hold(application.arguments().mid(2));
    QString root;
    QString probeProgId;
    std::chrono::milliseconds holdLimit = Server::defaultHoldLimit;
    QStringList arguments;
    const QStringList all = application.arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        if (all.at(i) == QLatin1String("--root") && i + 1 < all.size())
            root = all.at(++i);
        else if (all.at(i) == QLatin1String("--probe") && i + 1 < all.size())
            probeProgId = all.at(++i);
        else if (all.at(i) == QLatin1String("--hold-limit") && i + 1 < all.size())
            holdLimit = std::chrono::milliseconds(all.at(++i).toLongLong());
        else
            arguments.append(all.at(i));
    }
    if (root.isEmpty() || probeProgId.isEmpty()) {
        std::fprintf(stderr, "usage: mor2000_test_server --root FOLDER --probe PROGID [--hold-limit MS] [ARGUMENT...]\n");
        return 2;
    }

    platform::RecordingMessageService messages;
    const QString workDirectory = root + QStringLiteral("/DBK");
    maker::setWorkDirectory(workDirectory);
    core::openProgramLog(maker::IniFileSpec(QStringLiteral("Brelvane.INI"), root + QStringLiteral("/INI")),
                        workDirectory, maker::ComputerName());

    core::MOR2000::Setup setup;
    setup.arguments = arguments;
    setup.programPath = QCoreApplication::applicationFilePath();
    setup.workDirectory = workDirectory;
    setup.startupHoldLimit = holdLimit;
    core::MOR2000 mor2000(std::move(setup));
    if (mor2000.REGISTRATIONEXIT())
        return 0;

    const auto probe = std::make_shared<Probe>(mor2000, messages);
    Server probeServer(probe, QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe")));
    if (probeServer.publish(probeProgId) != Server::Claim::Owned) {
        std::fprintf(stderr, "cannot publish %s\n", qPrintable(probeProgId));
        return 1;
    }
    return application.exec();
}
