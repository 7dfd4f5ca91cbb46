/*
 * Runs the program's automation server: it turns command-line switches into registration work,
 * publishes the MOR2000 object on the bus, and answers clients' requests. The constructor fixes
 * the call order: lock wait, component, properties and requests, service files, command line, then
 * the server unless a registration switch ends the run, and last the claim order. The server
 * starts busy; startupFinished lifts that and empties the set of clients whose Busy errors were
 * already logged, and answerRequestsWhile lifts it only for the length of one wait. Code tables
 * open on first use and stay open until a close request.
 */
#include "core/mor2000.h"

#include "core/logging.h"
#include "core/mycomdbserver.h"
#include "core/programglobals.h"
#include "core/programtables.h"
#include "core/projectkey.h"
#include "maker/collationtext.h"

#include "maker/codetables.h"
#include "maker/myserver.h"
#include "maker/openfailure.h"

#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/automation/progid.h"
#include "platform/automation/server.h"
#include "platform/descriptors.h"
#include "platform/messageservice.h"
#include "platform/pathresolver.h"
#include "platform/shorttext.h"
#include "xbase/file.h"

#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QGuiApplication>

#include <algorithm>
#include <iterator>

namespace core {

using platform::automation::Arguments;
using platform::automation::AutomationError;
using platform::automation::Object;
using platform::automation::Value;
using platform::automation::ValueType;

// Both names are written as service files, published and unregistered together; startServer counts
// a refusal of both as the sign that another copy serves.
const QString MOR2000::versionedProgId = QStringLiteral("Morvellian2000.Application.15");
const QString MOR2000::progId = QStringLiteral("Morvellian2000.Application");
const QString MOR2000::serverName = QStringLiteral("Morvellian2000-ActiveXServer");
const QString MOR2000::workDirectorySwitch = QStringLiteral("/WorkDir=");

// The first argument that begins with the switch in any case and carries a path wins. For example,
// "/workdir=/data/p" gives "/data/p". A bare "/WorkDir=" is skipped, and the next argument is
// checked instead.
QString MOR2000::startWorkDirectory(const QStringList &arguments, const QString &currentFolder)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(workDirectorySwitch, Qt::CaseInsensitive) && argument.size() > workDirectorySwitch.size())
            return argument.mid(workDirectorySwitch.size());
    }
    // No usable switch: the folder the caller passed is the work directory.
    return currentFolder;
}

namespace {

// A switch is a whole argument with "/" or "-", in any case.
bool hasSwitchIn(const QStringList &arguments, const QString &name)
{
    for (const QString &argument : arguments) {
        // The length test keeps a longer word from matching. "-register" matches "REGISTER", but
        // "/REGISTERX" and "register" without a sign do not.
        if (argument.size() == name.size() + 1 && (argument.front() == u'/' || argument.front() == u'-')
            && argument.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Compared through hasSwitchIn, so "/Automation" and "-automation" both count.
const QString automationSwitch = QStringLiteral("Automation");   // the bus started the program

// Each of them ends the run after it is handled, in this order.
struct RegistrationSwitch
{
    // Looked up as a whole switch; REGISTERCOMPONENT or UNREGISTERCOMPONENT runs when `registers`
    // is true or false.
    const char *name;
    bool registers;
    const char *outcome;   // nullptr: silent
};
// PROCESSCOMMANDLINE keeps the outcome of the last switch present, null included. "/REGISTER
// /REGSERVER" therefore shows no box.
constexpr RegistrationSwitch registrationSwitches[] = {
    {"REGISTER", true, "registered!"},
    {"UNREGISTER", false, "unregistered!"},
    {"REGSERVER", true, nullptr},
    {"UNREGSERVER", false, nullptr},
};

// Any one of the four switches makes the run a registration run.
bool onlyRegisters(const QStringList &arguments)
{
    return std::any_of(std::begin(registrationSwitches), std::end(registrationSwitches),
                       [&](const RegistrationSwitch &s) { return hasSwitchIn(arguments, QLatin1String(s.name)); });
}

const QString programCaption = QStringLiteral("Brelvane Morvellian 5");

// An argument compared as the requests' keys are: blanks at both ends removed, upper case.
QString keyOf(const QString &text)
{
    return maker::collationUpper(text.trimmed());
}

// A number read as the structure text of CREATEDB gives it: its leading digits, 0 when none.
int leadingNumber(const QString &text)
{
    // At most nine digits are taken, so toInt cannot overflow an int. " 12a" gives 12; "abc" and
    // "-5" give 0, because an empty text converts to 0.
    const QString trimmed = text.trimmed();
    qsizetype digits = 0;
    while (digits < trimmed.size() && digits < 9 && trimmed.at(digits).isDigit())
        ++digits;
    return trimmed.left(digits).toInt();
}

// A field value as a text, as the code-table requests answer it.
QString textOf(const QVariant &value)
{
    // A null date gives the empty text, and other dates give "dd.MM.yyyy". Logicals give ".T." or
    // ".F.". Every other value is its text with blanks trimmed.
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().isNull() ? QString() : value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Bool: return value.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    default: return value.toString().trimmed();
    }
}

// An optional text argument: missing or empty counts as the empty text.
QString optionalText(const Arguments &args, qsizetype index)
{
    // An index past the end counts as missing, so a method declared with 0 to 2 arguments can read
    // both.
    if (index >= args.size() || args.at(index).isEmpty())
        return {};
    return args.at(index).text();
}

QString withTrailingSlash(const QString &path)
{
    // "abc" gives "abc/", and "abc/" stays as it is.
    return path.endsWith(u'/') ? path : path + u'/';
}

// A client names a table of its own: a plain file in the work directory, a DBF (the
// extension may be left out), none of the program's tables.
void requireClientTableName(const QString &file)
{
    // The suffix test uses the trimmed name. "PTS" and "PTS.dbf" pass, but "PTS.txt" is refused.
    const QFileInfo name(file.trimmed());
    if (!platform::isPlainFileName(file) || !(name.suffix().isEmpty() || name.suffix().compare(u"DBF", Qt::CaseInsensitive) == 0))
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("„%1“ ist kein Tabellenname im Arbeitsverzeichnis.").arg(platform::shortenedQuote(file)));
    // The base name without extension is checked, so "KUNDEN.DBF" and "KUNDEN" are treated alike.
    if (isProgramTable(name.completeBaseName()))
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("„%1“ ist eine Tabelle des Programms und lässt sich nicht neu anlegen.")
                                  .arg(platform::shortenedQuote(file)));
}

// `what` names the missing part in German, with its article: "Das Info-Fenster".
AutomationError notAvailable(const QString &what)
{
    // Returns the error rather than throwing it, so callers write `throw notAvailable(...)`.
    return AutomationError(AutomationError::Kind::MemberFailed, what + QStringLiteral(" steht hier nicht zur Verfügung."));
}

// A box's text shows at most this much of what a caller sent.
constexpr qsizetype longestBoxText = 2000;

} // namespace

// Returns null for a registration run. Otherwise it returns an order that records whether this
// copy was started by hand or by the bus.
std::unique_ptr<platform::automation::ClaimOrder> MOR2000::claimOrderAtStart(const QStringList &arguments,
                                                                            std::chrono::milliseconds limit)
{
    using platform::automation::ClaimOrder;
    // A run that only registers never claims the names: nobody need wait for it.
    if (onlyRegisters(arguments))
        return nullptr;
    // The same test is handed to ClaimOrder as a function, so the order can apply it to a list of
    // switches other than this run's.
    const auto claimsByHand = [](const QStringList &switches) {
        return !hasSwitchIn(switches, automationSwitch) && !onlyRegisters(switches);
    };
    return std::make_unique<ClaimOrder>(progId, claimsByHand(arguments) ? ClaimOrder::Starter::User : ClaimOrder::Starter::Bus,
                                        claimsByHand, limit);
}

// INTERACTIVE reads and writes this one flag, and the application object forwards its own
// INTERACTIVE here.
ComComponent::ComComponent(bool interactive) : m_interactive(interactive)
{
    addProperty(
        "INTERACTIVE", [this] { return Value(m_interactive); },
        [this](const Value &value) {
            // A value that is not logical is ignored without an error.
            if (value.type() == ValueType::Logical)
                m_interactive = value.logical();
        });
}

// m_self does not own the object, because its deleter does nothing. Handing it to the server or to
// clients as shared_ptr<Object> never deletes this object when they let go.
MOR2000::MOR2000(Setup setup)
    : m_self(this, [](MOR2000 *) {}),
      m_arguments(std::move(setup.arguments)),
      m_programPath(std::move(setup.programPath)),
      m_workDirectory(QDir::cleanPath(setup.workDirectory)),
      m_serviceDirectory(std::move(setup.serviceDirectory)),
      m_bus(setup.bus),
      m_startupHoldLimit(setup.startupHoldLimit),
      m_claimOrder(std::move(setup.claimOrder))
{
    // The windows and every request of a client run on this thread: none may stand still for
    // as long as another program holds a lock. Each wait ends after a moment, and the caller
    // tells the planner or the client that the table is locked. Set here, once, so that the
    // start-up checks, every window and every request are bounded alike.
    xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));
    // A program started by the bus for a client runs on behalf of that client.
    m_component = std::make_shared<ComComponent>(!hasSwitch(automationSwitch));
    // Members are declared before startServer builds the server around m_self, so the published
    // object already answers every request.
    declareProperties();
    declareRequests();

    // Service files are written on every start. A following /UNREGISTER in PROCESSCOMMANDLINE
    // removes them again, because it runs afterwards.
    REGISTERCOMPONENT();
    PROCESSCOMMANDLINE();
    // A registration run never builds a server, so m_server stays null there.
    if (!m_registrationExit)
        startServer();
    // Claimed, queued or not served at all: a copy the bus starts from now on has no reason
    // to wait for this one.
    if (m_claimOrder)
        m_claimOrder->claimed();
}

MOR2000::~MOR2000() = default;

void MOR2000::startupFinished()
{
    // Emptied so that a Busy error from a later busy phase is logged again, once for each client.
    m_clientsToldBusy.clear();
    if (m_server)
        m_server->setBusy(false);
}

void MOR2000::answerRequestsWhile(const std::function<void()> &wait)
{
    // Only a server that is busy at entry is made busy again afterwards. Calling this outside the
    // start-up leaves the server idle.
    const bool holding = m_server && m_server->isBusy();
    if (holding)
        m_server->setBusy(false);
    // Held again even when the box ends with an error: the start-up has not finished.
    const auto holdAgain = qScopeGuard([&] {
        if (holding && m_server)
            m_server->setBusy(true);
    });
    // The guard above restores the busy state when wait returns or throws.
    wait();
}

void MOR2000::setApplicationWindow(ApplicationWindow *window)
{
    m_applicationWindow = window;
    // The face wraps the current window. It is null when the window is cleared, and
    // APPLICATIONWINDOW then answers an empty value.
    m_applicationWindowFace = window ? std::make_shared<ShellWindowFace>(window) : nullptr;
}

QString MOR2000::FULLNAMEDIRECTORY() const
{
    // The program path up to and including its last '/'. A path without '/' gives the empty text,
    // because lastIndexOf returns -1.
    return m_programPath.left(m_programPath.lastIndexOf(u'/') + 1);
}

QString MOR2000::WORKINGDIRECTORY() const
{
    return withTrailingSlash(m_workDirectory);
}

// ---------------------------------------------------------------------------------------------
// Registration and the command line

bool MOR2000::hasSwitch(const QString &name) const
{
    return hasSwitchIn(m_arguments, name);
}

void MOR2000::REGISTERCOMPONENT()
{
    // A program path ending in ".DBG" in any case never writes service files.
    if (m_programPath.toUpper().endsWith(QLatin1String(".DBG")))
        return;
    // The bus starts the program in its own folder: the command carries the work directory.
    const QStringList command{m_programPath, QStringLiteral("/Automation"), workDirectorySwitch + m_workDirectory};
    // The versioned name is written first. A failure shows one box and stops, so the second name
    // is not written then.
    for (const QString &id : {versionedProgId, progId}) {
        if (!platform::automation::writeServiceFile(id, command, m_serviceDirectory)) {
            platform::showMessageBox(QString(), QStringLiteral("ActiveX Server Registration Error Encountered"),
                    platform::MessageIcon::None);
            return;
        }
    }
}

void MOR2000::UNREGISTERCOMPONENT()
{
    // Results are ignored, so a missing file does not stop the removal of the other one.
    for (const QString &id : {versionedProgId, progId})
        platform::automation::removeServiceFile(id, m_serviceDirectory);
}

void MOR2000::PROCESSCOMMANDLINE()
{
    bool present = false;
    const char *outcome = nullptr;
    // Every switch present is handled, in the order of registrationSwitches, and each of them
    // registers again or unregisters.
    for (const RegistrationSwitch &s : registrationSwitches) {
        if (!hasSwitch(QLatin1String(s.name)))
            continue;
        present = true;
        if (s.registers)
            REGISTERCOMPONENT();
        else
            UNREGISTERCOMPONENT();
        outcome = s.outcome;
    }
    // No registration switch: the constructor goes on to start the server.
    if (!present)
        return;
    if (outcome)
        platform::showMessageBox(QStringLiteral("Command Line Switch Processing"),
                QStringLiteral("Server successfully ") + QLatin1String(outcome), platform::MessageIcon::None);
    // Set whenever a switch was present, even if writing a service file failed and showed its box.
    m_registrationExit = true;
}

void MOR2000::startServer()
{
    // If building the server fails, a warning is printed and the program runs without serving.
    // Every later use of m_server checks for null.
    try {
        m_server = std::make_unique<platform::automation::Server>(std::shared_ptr<Object>(m_self), m_bus);
    } catch (const AutomationError &error) {
        qWarning("automation is not served: %s", qPrintable(error.message()));
        return;
    }
    // The hold limit and the busy state are set before any name is published, so the first client
    // already meets a busy server.
    m_server->setHoldLimit(m_startupHoldLimit);
    m_server->setBusy(true);
    // Busy errors are logged only the first time each client meets one, because insert returns
    // false for a client already in the set. All other errors are logged every time.
    m_server->setErrorObserver([this](const QString &member, const AutomationError &error, const QString &client) {
        // A client retrying during a long start-up would write a line for every attempt.
        if (error.kind() == AutomationError::Kind::Busy && !m_clientsToldBusy.insert(client).second)
            return;
        LOGGING(QStringLiteral("ActiveX-Fehler %1 (%2): %3")
                    .arg(member, AutomationError::kindName(error.kind()), error.message()));
    });
    // The CAD side must always reach the copy the planner works in. A copy the bus started for
    // a client first lets a copy the planner started and that is still on its way to this
    // point claim the names (claimOrderAtStart): the bus hands that copy the client's call, and
    // this one is not needed. A copy the planner starts while another one serves waits for
    // the names, so that the bus hands them over when that copy ends instead of starting an
    // empty one for the CAD side's next call.
    const bool startedByBus = hasSwitch(automationSwitch);
    // If the turn does not come within the start-up hold limit, this copy goes on and publishes
    // anyway.
    if (m_claimOrder && !m_claimOrder->awaitTurn(m_startupHoldLimit))
        qWarning("a copy of the program started by hand did not claim the automation names in time: "
                 "this copy claims them");
    // The second argument is true for a copy started by hand and false for one the bus started.
    // The names the bus refuses are collected for the warnings below.
    QStringList refused;
    for (const QString &id : {versionedProgId, progId})
        if (m_server->publish(id, !startedByBus) == platform::automation::Server::Claim::Refused)
            refused.append(id);
    // Activation is not needed only when the bus started this copy, both names were refused, and
    // the plain name has an owner. Then another copy serves the clients, and the refusals are not
    // warned about.
    m_activationNotNeeded = startedByBus && refused.size() == 2
                            && m_bus.interface()->serviceOwner(platform::automation::busNameForProgId(progId)).isValid();
    if (!m_activationNotNeeded)
        for (const QString &id : std::as_const(refused))
            qWarning("%s", qPrintable(notServedReason(id)));
}

// Why the bus did not give this program the name of `id`: mostly another process holds it;
// that process answers the clients then, so it is named with its command line.
QString MOR2000::notServedReason(const QString &id) const
{
    // No owner process known: the bus itself refused the name.
    const QDBusReply<uint> owner = m_bus.interface()->servicePid(platform::automation::busNameForProgId(id));
    if (!owner.isValid())
        return QStringLiteral("cannot serve %1: the bus refused the name").arg(id);
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(owner.value()));
    QString command;
    if (commandLine.open(QIODevice::ReadOnly))
        command = QString::fromLocal8Bit(commandLine.readAll()).replace(QChar(u'\0'), QChar(u' ')).trimmed();
    return QStringLiteral("cannot serve %1: process %2 (%3) serves it; clients are answered there")
        .arg(id)
        .arg(owner.value())
        .arg(command);
}

// ---------------------------------------------------------------------------------------------
// Properties

void MOR2000::declareProperties()
{
    // APPLICATION and PARENT both hand out this same object.
    const auto self = [this] { return Value(std::shared_ptr<Object>(m_self)); };
    addProperty("APPLICATION", self);
    addProperty("APPLICATIONWINDOW", [this] {
        if (!applicationWindow())
            return Value();
        return Value(std::shared_ptr<Object>(m_applicationWindowFace));
    });
    addProperty(
        "DEFAULTFILEPATH",
        [this] {
            // The first read fills the path with the program's folder and keeps it, so later reads
            // return the same value until a client sets one.
            if (m_defaultFilePath.isEmpty())
                m_defaultFilePath = FULLNAMEDIRECTORY();
            return Value(m_defaultFilePath);
        },
        [this](const Value &value) {
            // Only trailing blanks are removed before the slash is added, so "/data/p  " becomes
            // "/data/p/". Values that are not text are ignored.
            if (value.type() != ValueType::Text)
                return;
            QString path = value.text();
            while (path.endsWith(u' '))
                path.chop(1);
            m_defaultFilePath = withTrailingSlash(path);
        });
    addProperty("DEFAULTVALUEDEFINITION", [] { return Value("NAME"); });
    addProperty("FULLNAME", [this] { return Value(FULLNAME()); });
    addProperty("FULLNAMEDIRECTORY", [this] { return Value(FULLNAMEDIRECTORY()); });
    addProperty("COMCOMPONENT", [this] { return Value(std::shared_ptr<Object>(m_component)); });
    // Forwarded to the component, so both objects share one INTERACTIVE flag.
    addProperty(
        "INTERACTIVE", [this] { return m_component->get(QStringLiteral("INTERACTIVE")); },
        [this](const Value &value) { m_component->set(QStringLiteral("INTERACTIVE"), value); });
    addProperty("NAME", [] { return Value(serverName); });
    addProperty("PARENT", self);
    addProperty("REGISTRATIONEXIT", [this] { return Value(m_registrationExit); });
    addProperty(
        "VISIBLE", [this] { return Value(m_visible); },
        [this](const Value &value) {
            if (value.type() != ValueType::Logical)
                return;
            bool visible = value.logical();
            // With a window, it is shown or hidden and the component's INTERACTIVE follows.
            // Without one, VISIBLE stays false whatever the client sets.
            if (ApplicationWindow *window = applicationWindow()) {
                window->showWindow(visible);
                m_component->setInteractive(visible);
            } else {
                visible = false;
            }
            m_visible = visible;
        });
    addProperty("WORKINGDIRECTORY", [this] { return Value(WORKINGDIRECTORY()); });
    addProperty(
        "LFLBILOPEN", [this] { return Value(LFLBILOPEN()); },
        [this](const Value &value) {
            // A logical is taken as it is. Any other value counts as true when its number is not
            // 0.
            m_balanceWindowOpen = value.type() == ValueType::Logical ? value.logical() : value.number() != 0;
        });
    addProperty(
        "ABC", [this] { return Value(m_abc); }, [this](const Value &value) { m_abc = value.logical(); });
}

// ---------------------------------------------------------------------------------------------
// Requests

void MOR2000::declareRequests()
{
    // The two numbers are the least and the most arguments the request accepts.
    addMethod("SHOWGESETZ", 1, 1, [this](const Arguments &a) { return SHOWGESETZ(a.at(0).text()); });
    addMethod("GETSYSTEMINFO", 1, 1, [this](const Arguments &a) { return GETSYSTEMINFO(a.at(0).text()); });
    addMethod("SHOWMESSAGE", 0, 2,
              [this](const Arguments &a) { return SHOWMESSAGE(optionalText(a, 0), optionalText(a, 1)); });
    addMethod("COPY", 1, 1, [this](const Arguments &a) { return COPY(a.at(0).text()); });
    const auto logged = [](const char *line) { LOGGING(QStringLiteral("ActiveX-Anfrage: ") + QLatin1String(line)); };
    // Open and close requests answer the text "1" or "0", not a number.
    const auto answer = [](bool done) { return Value(done ? QStringLiteral("1") : QStringLiteral("0")); };
    // The answer is "0" when the table is already open; a table that cannot be opened gives an
    // error instead.
    addMethod("OPENARCINFODB", 0, 0, [=, this](const Arguments &) {
        logged("OpenArcInfoDB()");
        return answer(openCodeTable(m_arcInfoTable));
    });
    addMethod("OPENSTADTBAUDB", 0, 0, [=, this](const Arguments &) {
        logged("OpenStadtbauDB");
        return answer(openCodeTable(m_stadtbauTable));
    });
    addMethod("CLOSEARCINFODB", 0, 0, [=, this](const Arguments &) {
        logged("CloseArcInfoDB()");
        return answer(closeCodeTable(m_arcInfoTable));
    });
    addMethod("CLOSESTADTBAUDB", 0, 0, [=, this](const Arguments &) {
        logged("CloseStadtbauDB");
        return answer(closeCodeTable(m_stadtbauTable));
    });
    // The lookup opens the table itself when no OPEN request came first.
    addMethod("CODEARCINFOTOMOR", 1, 1, [this](const Arguments &a) {
        LOGGING(QStringLiteral("ActiveX-Anfrage: CodeArcInfoToMor ") + a.at(0).text());
        return Value(codeTableField(m_arcInfoTable, a.at(0).text(), QLatin1String(maker::CodeTable::CODE_NR)));
    });
    addMethod("CODESTADTBAUTOMOR", 1, 1, [this](const Arguments &a) {
        LOGGING(QStringLiteral("ActiveX-Anfrage: CodeStadtbauToMor ") + a.at(0).text());
        return Value(codeTableField(m_stadtbauTable, a.at(0).text(), QLatin1String(maker::CodeTable::CODE_NR)));
    });
    addMethod("IMPORTPOINTSFROMDB", 0, 0, [this](const Arguments &) { return IMPORTPOINTSFROMDB(); });
    addMethod("CLOSEWSLCDB", 0, 0, [=, this](const Arguments &) {
        logged("CloseWSLCDB");
        return answer(closeCodeTable(m_wslcTable));
    });
    addMethod("CODEWSLCTOMOR", 1, 1, [this](const Arguments &a) {
        LOGGING(QStringLiteral("ActiveX-Anfrage: CodeWSLCToMor ") + a.at(0).text());
        return Value(codeTableField(m_wslcTable, a.at(0).text(), QLatin1String(maker::CodeTable::CODE_NR)));
    });
    addMethod("OPENWSLCDB", 0, 0, [=, this](const Arguments &) {
        logged("OpenWSLCDB");
        return answer(openCodeTable(m_wslcTable));
    });
    addMethod("GETWSLCDESCRIPTION", 1, 1, [this](const Arguments &a) {
        LOGGING(QStringLiteral("ActiveX-Anfrage: GetWSLCDescription ") + a.at(0).text());
        return Value(codeTableField(m_wslcTable, a.at(0).text(), QLatin1String(maker::CodeTable::DESCRIPT)));
    });
    addMethod("GETWSLCSPECIFY", 1, 1, [this](const Arguments &a) {
        LOGGING(QStringLiteral("ActiveX-Anfrage: GetWSLCSpecify ") + a.at(0).text());
        return Value(codeTableField(m_wslcTable, a.at(0).text(), QLatin1String(maker::CodeTable::SPECIFY)));
    });
    addMethod("GETWSLCFIELD", 2, 2, [this](const Arguments &a) {
        LOGGING(QStringLiteral("ActiveX-Anfrage: GetWSLCField ") + a.at(0).text() + u' ' + a.at(1).text());
        // The field name comes first and the code second, the reverse of the other lookups:
        // GetWSLCField("DESCRIPT", "A1") reads DESCRIPT of code "A1".
        return Value(codeTableField(m_wslcTable, a.at(1).text(), a.at(0).text()));
    });
    addMethod("STARTOBJVW", 0, 2,
              [this](const Arguments &a) { return STARTOBJVW(optionalText(a, 0), optionalText(a, 1)); });
    addMethod("CREATEDB", 2, 2, [this](const Arguments &a) { return CREATEDB(a.at(0).text(), a.at(1).text()); });
    addMethod("OPENDB", 1, 1, [this](const Arguments &a) { return OPENDB(a.at(0).text()); });
}

template <class Table>
bool MOR2000::openCodeTable(std::unique_ptr<Table> &table)
{
    // An open table is neither reopened nor replaced.
    if (table)
        return false;
    auto opened = std::make_unique<Table>();
    // The table is stored only after it opened, so a failed open leaves it null and the next
    // request tries again.
    if (!opened->USED())
        throw AutomationError(AutomationError::Kind::MemberFailed,
                              QStringLiteral("Die Codetabelle lässt sich nicht öffnen. ")
                                  + maker::openFailure(*opened, opened->fileName()).value_or(opened->failureReport()));
    table = std::move(opened);
    return true;
}

template <class Table>
bool MOR2000::closeCodeTable(std::unique_ptr<Table> &table)
{
    if (!table)
        return false;
    // Closed before it is destroyed. A second close request finds null and answers "0".
    table->CLOSE();
    table.reset();
    return true;
}

template <class Table>
QString MOR2000::codeTableField(std::unique_ptr<Table> &table, const QString &code, const QString &field)
{
    // The result is ignored: the table is either open afterwards or this call has thrown.
    openCodeTable(table);
    // The whole code must match: a shorter code must not find a longer one that begins with it.
    if (!table->SEEK(maker::collationUpper(code.trimmed()), true))
        return {};
    // A field the table does not have gives the empty text rather than an error, the same as an
    // unknown code.
    if (table->FIELDPOS(field) == 0)
        return {};
    return textOf(table->FIELDGET(field));
}

QString MOR2000::folder(const QString &name) const
{
    return siblingFolder(m_workDirectory, name);
}

ApplicationWindow &MOR2000::requireApplicationWindow() const
{
    ApplicationWindow *window = applicationWindow();
    if (!window)
        throw notAvailable(QStringLiteral("Das Programmfenster"));
    return *window;
}

QString MOR2000::lawTextFile(const QString &name) const
{
    // Each refusal is a BadArgument error that quotes the name and gives the reason.
    const auto refuse = [&name](const QString &why) {
        return AutomationError(AutomationError::Kind::BadArgument,
                               QStringLiteral("Gesetzestext „%1“ abgelehnt: %2").arg(platform::shortenedQuote(name), why));
    };
    // The name must be a single file name: not empty, not "." or "..", without either slash and
    // without control characters.
    const bool bare = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
                      && !name.contains(u'/') && !name.contains(u'\\')
                      && std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (!bare)
        throw refuse(QStringLiteral("Das ist kein bloßer Dateiname."));

    const QString noSuchFile = QStringLiteral("Im SYS-Verzeichnis gibt es keine solche Datei.");
    const QString sys = folder(QStringLiteral("SYS"));
    const auto existing = [&sys](const QString &file) {
        // The name is checked in the program's SYS folder. What is returned is the file name the
        // resolver found, which can differ in case from the one asked for.
        const QFileInfo info(platform::resolvePath(sys + file));
        return info.isFile() ? info.fileName() : QString();
    };
    // There must be at least one character before the dot: "A.CHM" has an extension, while ".CHM"
    // is treated as a bare name and looked for as ".CHM.CHM".
    const bool hasExtension = name.size() > 4 && name.at(name.size() - 4) == u'.';
    if (hasExtension) {
        const QString extension = name.right(3).toUpper();
        if (extension != QLatin1String("CHM") && extension != QLatin1String("HLP"))
            throw refuse(QStringLiteral("Das ist keine .CHM- oder .HLP-Datei."));
        const QString file = existing(name);
        if (file.isEmpty())
            throw refuse(noSuchFile);
        return file;
    }
    // Without an extension, .CHM is tried before .HLP.
    for (const char *extension : {".CHM", ".HLP"}) {
        const QString file = existing(name + QLatin1String(extension));
        if (!file.isEmpty())
            return file;
    }
    throw refuse(noSuchFile);
}

Value MOR2000::SHOWGESETZ(const QString &name)
{
    // Logged before the checks, so refused names appear in the log too.
    LOGGING(QStringLiteral("ActiveX-Anfrage: ShowGesetz ") + keyOf(name));
    const QString file = lawTextFile(name.trimmed());
    // A name is checked before the viewer is, so a bad name is a BadArgument error even where no
    // viewer exists.
    if (!m_showHelpFile)
        throw notAvailable(QStringLiteral("Das Öffnen von Hilfedateien"));
    if (!m_showHelpFile(file))
        throw AutomationError(AutomationError::Kind::MemberFailed,
                              QStringLiteral("Ich konnte die Datei %1 nicht öffnen: Auf diesem Rechner öffnet kein "
                                             "Programm diesen Dateityp.")
                                  .arg(file));
    return {};
}

Value MOR2000::GETSYSTEMINFO(const QString &key)
{
    const QString k = keyOf(key);
    QString answer;
    if (k == QLatin1String("DBK-PFAD")) {
        answer = WORKINGDIRECTORY();
    } else if (k == QLatin1String("SYS-PFAD") || k == QLatin1String("GFK-PFAD") || k == QLatin1String("USR-PFAD")
               || k == QLatin1String("PRG-PFAD") || k == QLatin1String("DGM-PFAD")) {
        // The first three letters name the folder: "SYS-PFAD" gives the folder SYS next to the
        // work directory.
        answer = folder(k.left(3));
    } else if (k == QLatin1String("AKTIVES-PROJEKT")) {
        // Empty when there is no program window.
        if (ApplicationWindow *window = applicationWindow())
            answer = projectKey(window->AKTIVESPROJEKT());
    }
    // "LAUFWERK" asks for the current drive letter; paths here have no drive, so it is empty.
    LOGGING(QStringLiteral("ActiveX-Anfrage: GetSystemInfo ") + k);
    // An unknown key answers the empty text, not an error.
    return answer;
}

Value MOR2000::SHOWMESSAGE(const QString &type, const QString &text)
{
    LOGGING(QStringLiteral("ActiveX-Anfrage: ShowMessage ") + type + u' ' + text);
    const QString kind = keyOf(type);
    // Shortened first, then each '|' becomes a line break: "A|B" shows two lines.
    const QString body = platform::shortenedText(text, longestBoxText).replace(u'|', QLatin1String("\r\n"));
    if (kind == QLatin1String("INFO"))
        platform::showMessageBox(programCaption, body, platform::MessageIcon::Information);
    else if (kind == QLatin1String("WARNING"))
        platform::showMessageBox(programCaption, body, platform::MessageIcon::Warning);
    else if (kind == QLatin1String("ERROR"))
        platform::showMessageBox(programCaption, body, platform::MessageIcon::Error);
    else if (kind == QLatin1String("BRNT_INFO")) {
        // The about box needs both the callback and the window resources; without either, the
        // request fails.
        if (!m_showAboutBox)
            throw notAvailable(QStringLiteral("Das Info-Fenster"));
        platform::requireWindowResources(QStringLiteral("Das Info-Fenster"));
        m_showAboutBox();
    } else
        platform::showMessageBox(QStringLiteral("Programmfehler"),
                QStringLiteral("Messagebox vom Typ ") + platform::shortenedText(kind, longestBoxText)
                    + QStringLiteral(" nicht verfügbar!"),
                platform::MessageIcon::Information);
    return {};
}

Value MOR2000::COPY(const QString &text)
{
    LOGGING(QStringLiteral("ActiveX-Anfrage: Copy (Clipboard)") + text);
    // A program without a GUI application has no clipboard, so the request fails.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw notAvailable(QStringLiteral("Die Zwischenablage"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString(text).replace(u'|', QLatin1String("\r\n")));
    // Answers the number 1, not the text "1" that the table requests use.
    return 1;
}

Value MOR2000::IMPORTPOINTSFROMDB()
{
    // Only the work directory is searched; a missing program shows a box and answers 0.
    if (!platform::pathExists(m_workDirectory + QStringLiteral("/DEVAVEVO.EXE"))) {
        platform::showMessageBox(QStringLiteral("Brelvane Morvellian 5 Punktimport"),
                QStringLiteral("Ich habe das Programm zum Importieren der Punkte nicht gefunden!\r\n"
                               "(DEVAVEVO.EXE fehlt!)"),
                platform::MessageIcon::Error);
        return 0;
    }
    try {
        // The object obtained is not kept. Any automation failure answers 0 instead of an error.
        platform::automation::getOrStartObject(QStringLiteral("qapoints.application"), m_bus);
        return 1;
    } catch (const AutomationError &) {
        return 0;
    }
}

Value MOR2000::STARTOBJVW(const QString &code, const QString &page)
{
    // Both the window and its resources are checked before the window acts.
    ApplicationWindow &window = requireApplicationWindow();
    platform::requireWindowResources(QStringLiteral("Die Objektverwaltung"));
    window.EXTRASOBJEKTVERWALTUNG(code, page);
    // Answers the application object itself.
    return Value(std::shared_ptr<Object>(m_self));
}

Value MOR2000::CREATEDB(const QString &file, const QString &structure)
{
    requireClientTableName(file);
    maker::Structure fields;
    // Fields are separated by ';' and parts by '-': "NAME-C-20;WERT-N-10-2" gives NAME C 20 0 and
    // WERT N 10 2. Missing parts count as empty, and missing numbers as 0.
    for (const QString &description : structure.split(u';')) {
        const QStringList parts = description.split(u'-');
        const auto part = [&parts](qsizetype i) { return i < parts.size() ? parts.at(i).trimmed() : QString(); };
        fields.append({maker::collationUpper(part(0)), part(1).toUpper(), leadingNumber(part(2)), leadingNumber(part(3))});
    }
    // Answers 1 when the table was created and 0 when it was not.
    return maker::MYSERVER::CREATE(file, fields, QStringLiteral("DBFCDX")) ? 1 : 0;
}

Value MOR2000::OPENDB(const QString &file)
{
    // The file system ends a name at a NUL: "a\0b" would open a.DBF.
    if (file.trimmed().isEmpty() || file.contains(QChar(u'\0')))
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("„%1“ ist kein Tabellenname.")
                                  .arg(platform::shortenedQuote(QString(file).replace(QChar(u'\0'), QLatin1String("\\0")))));
    // The shared_ptr owns the table, and the client holds it through the returned value.
    auto table = std::make_shared<MYCOMDBSERVER>(file);
    if (!table->USED()) {
        // A client told that a table is missing may create it anew: only a table that is not
        // there is told so, never one that is there and cannot be read now.
        const std::optional<QString> why = maker::openFailure(*table, file);
        // A locked table is reported with the open-failure text alone and without the "missing"
        // default, so a client never takes it for a table it may create.
        if (table->STATUSKIND() == maker::ServerError::Locked)
            throw AutomationError(AutomationError::Kind::MemberFailed, *why);
        // Otherwise the reason found is used, or, when there is none, the table counts as not
        // being in the work directory.
        throw AutomationError(AutomationError::Kind::MemberFailed,
                              QStringLiteral("Die Tabelle „%1“ lässt sich nicht öffnen. ").arg(platform::shortenedQuote(file))
                                  + why.value_or(QStringLiteral("Im Arbeitsverzeichnis gibt es sie nicht.")));
    }
    return Value(std::shared_ptr<Object>(table));
}

} // namespace core
