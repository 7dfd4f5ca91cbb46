/*
 * Wraps AutoCAD's automation interfaces in typed classes and builds on them the product's
 * application object and a few free functions. IACADAPPLICATION holds the application object;
 * document and preferences wrappers are made fresh from its properties on each call. The
 * MAPAPPLICATION constructor runs preparedProfile under the retry rule and may quit and reattach
 * once, so that a newly set profile takes effect. Values come back from LISP through USERS1: LISP
 * writes the value into it, the value is read, and the old value is restored. The free functions
 * work through the global AutoCAD object and the dockable containers instead.
 */
#include "acad/mapapplication.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/acadsendcommand.h"
#include "acad/retry.h"

#include "maker/system.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/messageservice.h"

#include <QDeadlineTimer>
#include <QThread>

#include <optional>

namespace acad {

using platform::automation::AutomationError;
using platform::automation::Object;
using platform::automation::ValueType;

namespace {

// A value as text the way LISP code reads USERS1: empty reads as "", a number as its digits.
QString textOf(const Value &value)
{
    // Integer 3 gives "3" and float 2.5 gives "2.5"; any other type gives an empty text.
    switch (value.type()) {
    case ValueType::Text: return value.text();
    case ValueType::Integer: return QString::number(value.integer());
    case ValueType::Float: return QString::number(value.number());
    default: return {};
    }
}

// A property or call that yields no object becomes a BadArgument AutomationError, so callers
// handle it like any other failed automation call.
std::shared_ptr<Object> objectOf(const Value &value, const char *what)
{
    if (!value.object())
        throw AutomationError(AutomationError::Kind::BadArgument,
                              QStringLiteral("%1 gave no object").arg(QLatin1String(what)));
    return value.object();
}

// A running container object is taken first, otherwise one is started; null when both fail, so
// callers end quietly.
std::shared_ptr<Object> dockableContainers()
{
    const QString progId = QStringLiteral("AutoCAD.AcadDockableContainers");
    try {
        return platform::automation::getActiveObject(progId);
    } catch (const AutomationError &) {
    }
    try {
        return platform::automation::getOrStartObject(progId);
    } catch (const AutomationError &) {
        return nullptr;
    }
}

} // namespace

// --- typed wrappers ---------------------------------------------------------------------

IACADDOCUMENT::IACADDOCUMENT(std::shared_ptr<Object> document) : m_document(std::move(document)) {}

// Each call forwards its argument and returns AutoCAD's raw Value; automation errors pass through
// to the caller.
Value IACADDOCUMENT::New(const QString &templateFile) { return m_document->invoke("New", {templateFile}); }
Value IACADDOCUMENT::SaveAs(const QString &path) { return m_document->invoke("SaveAs", {path}); }
Value IACADDOCUMENT::Open(const QString &path) { return m_document->invoke("Open", {path}); }
Value IACADDOCUMENT::GetVariable(const QString &name) { return m_document->invoke("GetVariable", {name}); }

IACADPREFERENCES::IACADPREFERENCES(std::shared_ptr<Object> preferences) : m_preferences(std::move(preferences)) {}

QString IACADPREFERENCES::SupportPath() { return m_preferences->get("SupportPath").text(); }
void IACADPREFERENCES::SetSupportPath(const QString &path) { m_preferences->set("SupportPath", path); }
QString IACADPREFERENCES::ActiveProfile() { return m_preferences->get("ActiveProfile").text(); }
void IACADPREFERENCES::SetActiveProfile(const QString &name) { m_preferences->set("ActiveProfile", name); }

IACADAPPLICATION::IACADAPPLICATION(const QString &progId)
{
    attach(progId);
}

void IACADAPPLICATION::attach(const QString &progId)
{
    // Replaces m_application; the object held before is dropped.
    m_application = platform::automation::getOrStartObject(progId);
}

IACADDOCUMENT IACADAPPLICATION::ActiveDocument()
{
    // A new wrapper is made on each call and nothing is cached, so after attach the wrappers
    // follow the new AutoCAD.
    return IACADDOCUMENT(objectOf(m_application->get("ActiveDocument"), "ActiveDocument"));
}

bool IACADAPPLICATION::Visible() { return m_application->get("Visible").logical(); }
void IACADAPPLICATION::SetVisible(bool visible) { m_application->set("Visible", visible); }

IACADPREFERENCES IACADAPPLICATION::Preferences()
{
    return IACADPREFERENCES(objectOf(m_application->get("Preferences"), "Preferences"));
}

QStringList IACADAPPLICATION::ListARX()
{
    // Count is read once; the items 0 to count-1 are read one by one as text.
    const std::shared_ptr<Object> list = objectOf(m_application->invoke("ListARX", {}), "ListARX");
    QStringList names;
    const qint64 count = list->get("Count").integer();
    for (qint64 i = 0; i < count; ++i)
        names.append(list->invoke("Item", {i}).text());
    return names;
}

QString IACADAPPLICATION::Version() { return m_application->get("Version").text(); }
QString IACADAPPLICATION::Caption() { return m_application->get("Caption").text(); }
void IACADAPPLICATION::Quit() { m_application->invoke("Quit", {}); }

// --- MAPAPPLICATION ---------------------------------------------------------------------

MAPAPPLICATION::MAPAPPLICATION(const QString &progId, const QString &profile, const QString &edition)
    : IACADAPPLICATION(progId), m_profil(profile)
{
    // A profile made active takes effect when AutoCAD starts again; one restart is enough,
    // and without a wanted profile there is nothing a restart could change.
    for (int restarts = 0;; ++restarts) {
        // Looked up under "AutoCAD.Application" whatever progId is; when no such object runs, the
        // automation error leaves the constructor.
        m_running = platform::automation::getActiveObject(QStringLiteral("AutoCAD.Application"));
        const std::optional<bool> prepared = preparedProfile(edition);
        // The loop stops when AutoCAD never answered, when the stored profile was already the
        // wanted one, when no profile is wanted, or after one restart. For example, stored "A" and
        // wanted "B": "B" is set and the result is false, so AutoCAD restarts. On the second pass
        // "B" is stored, the lines are typed and the loop ends.
        if (!prepared || *prepared || m_profil.isEmpty() || restarts == 1)
            return;
        // The base Quit is called, not the override, so m_profil survives for the next pass.
        IACADAPPLICATION::Quit();
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Brelvane");
        box.text = "Ich habe in AutoCAD das Profil '" + m_profil + "'" + "\r\n" + "als aktuelles Benutzerprofil gesetzt!";
        box.icon = platform::MessageIcon::Information;
        platform::messageService().showMessage(box);
        // The AutoCAD that quits keeps its name on the bus for a moment.
        const QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(globals().retry.limit));
        for (;;) {
            try {
                platform::automation::getActiveObject(progId);
            } catch (const AutomationError &) {
                break;
            }
            if (deadline.hasExpired())
                break;
            QThread::msleep(20);
        }
        // Reattaching before the next pass makes preparedProfile read the new AutoCAD's
        // preferences.
        attach(progId);
    }
}

// The active profile is stored and the wanted one made active; when the stored one was the
// wanted one, the edition's start-up lines are typed. Empty when AutoCAD never answered.
std::optional<bool> MAPAPPLICATION::preparedProfile(const QString &edition)
{
    bool matched = false;
    const RetryPoint point;
    // The whole lambda repeats after a retryable error, so the profile is read and set again on
    // each try and matched always comes from the last complete run.
    const bool answered = underRetryRule(point, [&] {
        // Read before the wanted profile is set, so the comparison shows whether AutoCAD was
        // already started with it.
        m_profileAtStart = Preferences().ActiveProfile();
        if (!m_profil.isEmpty())
            Preferences().SetActiveProfile(m_profil);
        // Compared case-sensitively; a profile differing only in case leads to a restart.
        matched = m_profileAtStart == m_profil;
        if (!matched)
            return;
        // The first branch wins when the edition contains both words; an edition with neither gets
        // no start-up lines.
        const QString upper = edition.toUpper();
        if (upper.contains(QLatin1String("KELMAR"))) {
            EXECUTE(QStringLiteral("(ARXLOAD \"kelmar\") "));
            EXECUTE(QStringLiteral("(load \"start\") "));
            EXECUTE(QStringLiteral("(s::startup) "));
        } else if (upper.contains(QLatin1String("MORVELLIAN"))) {
            EXECUTE(QStringLiteral("(load \"start\") "));
            EXECUTE(QStringLiteral("(s::startup) "));
        }
    });
    if (!answered)
        return std::nullopt;
    return matched;
}

void MAPAPPLICATION::Quit()
{
    // Both are cleared before quitting, so PROFIL() reads empty afterwards.
    m_profil.clear();
    m_profileAtStart.clear();
    IACADAPPLICATION::Quit();
}

void MAPAPPLICATION::EXECUTE(const QString &text)
{
    // The DDE service object is looked up anew on every call; the text is sent unchanged, so
    // callers end it with a blank.
    platform::automation::getActiveObject(QString::fromLatin1(ddeService))
        ->invoke(QStringLiteral("Execute"), {QString::fromLatin1(ddeTopic), QString(), text});
}

// Puts a value into USERS1 with a LISP line, reads it, and puts the old value back.
QString MAPAPPLICATION::exchangeThroughUsers1(const QString &setvarLine)
{
    // The old value goes back through lispString, so quotes or backslashes in it cannot break the
    // restore line.
    const QString saved = textOf(ActiveDocument().GetVariable(QStringLiteral("USERS1")));
    EXECUTE(setvarLine);
    const QString value = textOf(ActiveDocument().GetVariable(QStringLiteral("USERS1")));
    EXECUTE("(setvar \"users1\" " + lispString(saved) + ") ");
    return value;
}

QString MAPAPPLICATION::MAPVERSION()
{
    return exchangeThroughUsers1(QStringLiteral("(setvar \"users1\" (map_version)) "));
}

bool MAPAPPLICATION::ISMENU(const QString &menuGroup)
{
    const QString value = exchangeThroughUsers1("(setvar \"users1\" (menugroup " + lispString(menuGroup) + ")) ");
    // True only when what LISP put into USERS1 equals the group name, ignoring case.
    return value.toUpper() == menuGroup.toUpper();
}

void MAPAPPLICATION::SHOW()
{
    TopLevelWindows *windows = globals().windows;
    // Ends quietly when no window service is set or when no window carries AutoCAD's current
    // caption.
    if (!windows)
        return;
    const TopLevelWindows::Handle window = windows->findWindow(Caption());
    if (!window)
        return;
    windows->showMaximized(window);
    windows->setForeground(window);
}

bool MAPAPPLICATION::ISARX(const QString &module)
{
    const QString wanted = module.toUpper();
    const QStringList loaded = ListARX();
    // Compared in upper case, so "ObjectDCL.arx" matches a loaded "objectdcl.arx".
    return std::any_of(loaded.begin(), loaded.end(), [&](const QString &name) { return name.toUpper() == wanted; });
}

void MAPAPPLICATION::LOADARX(const QString &module)
{
    // Loads only modules not yet listed, so repeated calls load a module once.
    if (!ISARX(module))
        m_application->invoke(QStringLiteral("LoadARX"), {module});
}

// --- side functions ---------------------------------------------------------------------

QString GETMAPVERSION()
{
    const Value saved = ACADGETVARIABLE(QStringLiteral("USERS1"));
    // An empty read of USERS1 gives "?" before any line is typed, so USERS1 is never overwritten
    // without a value to restore.
    if (saved.isEmpty())
        return QStringLiteral("?");
    const bool sent = ACADSENDCOMMAND(QStringLiteral("(setvar \"users1\" (map_version)) "));
    const Value version = ACADGETVARIABLE(QStringLiteral("USERS1"));
    // The restore line is sent even when setting USERS1 failed, so USERS1 is written back in every
    // case that got past the first read.
    ACADSENDCOMMAND("(setvar \"users1\" " + lispString(textOf(saved)) + ") ");
    if (!sent || version.isEmpty())
        return QStringLiteral("?");
    return textOf(version);
}

void ACADLOADTREE()
{
    const std::shared_ptr<Object> containers = dockableContainers();
    if (!containers)
        return;
    const std::shared_ptr<Object> container =
        objectOf(containers->invoke(QStringLiteral("Add"), {QStringLiteral("BR_Tree.OCX.1")}), "Add");
    container->set(QStringLiteral("Caption"), QStringLiteral("Brelvane"));
    // The debug line is written only when the container actually holds a control.
    if (container->get(QStringLiteral("Control")).object())
        maker::debug(QStringLiteral("ACADLOADTREE: BR_Tree.OCX.1 im Container \"Brelvane\""));
}

void ACADSETBRSERVER(const Value &server)
{
    const std::shared_ptr<Object> containers = dockableContainers();
    if (!containers)
        return;
    // Count is read once. Every container whose caption, in upper case, matches the program's
    // caption has its property pages shown and then receives the server.
    const qint64 count = containers->get(QStringLiteral("Count")).integer();
    for (qint64 i = 0; i < count; ++i) {
        const std::shared_ptr<Object> container = objectOf(containers->invoke(QStringLiteral("Item"), {i}), "Item");
        if (container->get(QStringLiteral("Caption")).text().toUpper() == QLatin1String("BRELVANE")) {
            container->invoke(QStringLiteral("ShowPropPages"), {});
            container->invoke(QStringLiteral("NewServer"), {server});
        }
    }
}

} // namespace acad
