// A small automation server for the cross-process tests: serves a test application object
// under the ProgIDs given with --progid, until its member Quit is called.
// With --hold-item PROGID it is a client instead: it takes a new item from that server, prints
// "holding" and waits to be killed, never releasing the item.

#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"
#include "platform/automation/client.h"
#include "platform/automation/server.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

using namespace platform::automation;

namespace {

// Counts the TestItem objects alive in this process: the constructor adds one and the destructor
// takes one away. The LiveItems property reports the count, so tests can see whether released
// items were destroyed.
int liveItems = 0;

// Stands for an object a request creates for its client, like a table server.
class TestItem : public Dispatch
{
public:
    // Each item holds a strong reference to the application object for as long as the item lives.
    TestItem(QString name, std::shared_ptr<Object> application)
        : m_name(std::move(name)), m_application(std::move(application))
    {
        ++liveItems;
        addProperty("Name", [this] { return Value(m_name); });
        addProperty("Application", [this] { return Value(m_application); });
        // The child gets the parent's name, a slash and the argument's text, and shares the
        // parent's application. For example, item "held" with Child("a") gives "held/a".
        addMethod("Child", 1, 1, [this](const Arguments &a) {
            return Value(std::make_shared<TestItem>(m_name + u'/' + a.at(0).text(), m_application));
        });
    }
    ~TestItem() override { --liveItems; }

    QString name() const { return m_name; }

private:
    QString m_name;
    std::shared_ptr<Object> m_application;
};

class TestApplication : public Dispatch
{
public:
    TestApplication()
    {
        addProperty("Name", [] { return Value("Testserver"); });
        // Counter can be written as well as read, and the setter keeps the value's integer.
        addProperty("Counter", [this] { return Value(m_counter); },
                    [this](const Value &v) { m_counter = v.integer(); });
        // m_self is the weak pointer set by attach(), so before attach() this returns an empty
        // object reference.
        addProperty("Application", [this] { return Value(m_self.lock()); });
        addProperty("LiveItems", [] { return Value(liveItems); });
        // This uses m_server, so attach() must have run before a client reads this property.
        addProperty("ExportedObjects", [this] { return Value(m_server->exportedObjectCount()); });
        addProperty("LastError", [this] { return Value(m_lastError); });
        addMethod("Echo", 1, 1, [](const Arguments &a) { return a.at(0); });
        addMethod("TypeOf", 1, 1, [](const Arguments &a) { return Value(typeName(a.at(0).type())); });
        // The arguments' texts are joined with '+'. For example, Join("a", "b") gives "a+b".
        addMethod("Join", 1, 3, [](const Arguments &a) {
            QStringList parts;
            for (const Value &v : a)
                parts.append(v.text());
            return Value(parts.join(u'+'));
        });
        // The argument's text becomes the exception message, and the error observer installed in
        // attach() records it under LastError.
        addMethod("Fail", 1, 1, [](const Arguments &a) -> Value {
            throw std::runtime_error(a.at(0).text().toStdString());
        });
        addMethod("NewItem", 1, 1, [this](const Arguments &a) {
            return Value(std::make_shared<TestItem>(a.at(0).text(), m_self.lock()));
        });
        addMethod("ItemName", 1, 1, [](const Arguments &a) {
            // Only a TestItem living in this process passes the cast. Any other argument raises
            // BadArgument instead of being dereferenced.
            const auto item = std::dynamic_pointer_cast<TestItem>(a.at(0).object());
            if (!item)
                throw AutomationError(AutomationError::Kind::BadArgument, QStringLiteral("not an item"));
            return Value(item->name());
        });
        // BecomeBusy(ms[, hold limit ms]): busy for that long, as a program while it starts.
        addMethod("BecomeBusy", 1, 2, [this](const Arguments &a) {
            // The optional second argument changes the hold limit before busy is set.
            if (a.size() > 1)
                m_server->setHoldLimit(std::chrono::milliseconds(a.at(1).integer()));
            m_server->setBusy(true);
            // The server is the timer's context, so busy is cleared after the given milliseconds
            // only while the server exists. The method itself returns at once.
            QTimer::singleShot(int(a.at(0).integer()), m_server, [this] { m_server->setBusy(false); });
            return Value();
        });
        addMethod("Quit", 0, 0, [](const Arguments &) {
            // Quitting waits for the next pass of the event loop, so this call returns before the
            // loop ends.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return Value();
        });
    }

    // Must be called once, right after construction, with a weak pointer to this same object. The
    // recorded error reads "member: kind: message"; for example, Fail("boom") gives "Fail: " plus
    // the kind's name plus ": boom". The observer's third argument is ignored.
    void attach(std::weak_ptr<Object> self, Server *server)
    {
        m_self = std::move(self);
        m_server = server;
        server->setErrorObserver([this](const QString &member, const AutomationError &error, const QString &) {
            m_lastError = member + QStringLiteral(": ") + AutomationError::kindName(error.kind())
                          + QStringLiteral(": ") + error.message();
        });
    }

private:
    std::weak_ptr<Object> m_self;
    Server *m_server = nullptr;
    qint64 m_counter = 0;
    QString m_lastError;
};

} // namespace

// Returns 1 if the item's Name does not come back as "held". Otherwise the process never returns
// from exec(), and the item stays held until the process is killed.
int holdItem(const QString &progId)
{
    const Value item = getActiveObject(progId)->invoke("NewItem", {"held"});
    if (item.object()->get("Name") != Value("held"))
        return 1;
    std::printf("holding\n");
    // The flush makes "holding" reach a reading parent process at once, even when stdout is a pipe
    // with buffering.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList progIds;
    const QStringList args = app.arguments();
    // Client mode needs exactly the program name, the flag and one ProgID.
    if (args.size() == 3 && args.at(1) == QLatin1String("--hold-item"))
        return holdItem(args.at(2));
    // The bound i + 1 < size skips a trailing --progid that has no value, and ++i consumes each
    // value so it is not read as a flag.
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args.at(i) == QLatin1String("--progid"))
            progIds.append(args.at(++i));

    const auto application = std::make_shared<TestApplication>();
    Server server(application);
    // The shared_ptr converts to the weak pointer attach() keeps, so the application does not own
    // itself.
    application->attach(application, &server);
    for (const QString &progId : progIds) {
        // Any ProgID this server cannot own ends the process with exit code 1 before it serves
        // anything.
        if (server.publish(progId) != Server::Claim::Owned) {
            std::fprintf(stderr, "cannot publish %s\n", qPrintable(progId));
            return 1;
        }
    }
    return app.exec();
}
