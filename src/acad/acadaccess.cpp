/*
 * Sends automation calls to AutoCAD and picks the object path by the version string held in
 * globals(). Each public call runs its work inside underRetryRule with a fresh RetryPoint and
 * dispatches on an AcadCall or AcadProperty value. Preferences are read and written on Preferences
 * itself when the version contains "14", or on its Files or Profiles child when it contains "15".
 * ACADHANDLE and ACADSHOW find the main window by caption through globals().windows, and
 * ACADUNLOADARX lists the loaded modules through ACADCALL before it unloads any of them.
 */
#include "acad/acadaccess.h"

#include "acad/acadglobals.h"
#include "acad/retry.h"

#include "maker/profilefile.h"
#include "maker/registry.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/pathresolver.h"

#include <QDir>
#include <QFileInfo>

namespace acad {

using platform::automation::AutomationError;
using platform::automation::Object;

namespace {

// Both tests look for a substring anywhere in gcAcadVersion, and the property switches below ask
// isR14 first, so a version text containing both "14" and "15" takes the R14 branch.
bool isR14() { return globals().gcAcadVersion.contains(QLatin1String("14")); }
bool is2000() { return globals().gcAcadVersion.contains(QLatin1String("15")); }

std::shared_ptr<Object> activeDocument() { return childObject(acadObject(), "ActiveDocument"); }
std::shared_ptr<Object> preferences() { return childObject(acadObject(), "Preferences"); }

// A drawing's path as it is compared with the documents AutoCAD has open: each component
// found ignoring case, then the file's canonical path when it exists.
QString comparablePath(const QString &path)
{
    // canonicalFilePath is empty when the file does not exist, so a drawing that has not been
    // written yet is still compared by its resolved, cleaned path.
    const QString resolved = QDir::cleanPath(platform::resolvePath(path));
    const QString canonical = QFileInfo(resolved).canonicalFilePath();
    return canonical.isEmpty() ? resolved : canonical;
}

// Only the "15" branch searches the open documents. If one of them is the same file, it is made
// the active document instead of being opened a second time. Every other version asks the active
// document to open the path.
void openDrawing(const Value &path)
{
    if (!is2000()) {
        activeDocument()->invoke(QStringLiteral("Open"), {path});
        return;
    }
    const QString wanted = comparablePath(path.text());
    const std::shared_ptr<Object> documents = childObject(acadObject(), "Documents");
    const qint64 count = documents->get(QStringLiteral("Count")).integer();
    for (qint64 i = 0; i < count; ++i) {
        // Entries that do not come back as an object are skipped rather than ending the search.
        const Value document = documents->invoke(QStringLiteral("Item"), {i});
        if (!document.object())
            continue;
        const Value fullName = document.object()->get(QStringLiteral("FullName"));
        // A drawing never saved has no file, and so no full name.
        if (fullName.type() == platform::automation::ValueType::Text && !fullName.text().isEmpty()
            && comparablePath(fullName.text()) == wanted) {
            acadObject()->set(QStringLiteral("ActiveDocument"), document);
            return;
        }
    }
    documents->invoke(QStringLiteral("Open"), {path});
}

QStringList loadedModules()
{
    // ListARX may return no object, and the result is then an empty list, not an error.
    const std::shared_ptr<Object> list = acadObject()->invoke(QStringLiteral("ListARX"), {}).object();
    QStringList names;
    if (!list)
        return names;
    const qint64 count = list->get(QStringLiteral("Count")).integer();
    for (qint64 i = 0; i < count; ++i)
        names.append(list->invoke(QStringLiteral("Item"), {i}).text());
    return names;
}

} // namespace

// A call that takes no argument uses an empty Value as its first argument. The switch runs under
// the retry rule, and result.done records whether that rule finished the work. If it did not, the
// caller gets a default AcadResult and anything gathered so far is discarded.
AcadResult ACADCALL(AcadCall call, const Arguments &args)
{
    const Value first = args.isEmpty() ? Value() : args.front();
    AcadResult result;
    const RetryPoint point;
    result.done = underRetryRule(point, [&] {
        switch (call) {
        case AcadCall::QUIT:
            acadObject()->invoke(QStringLiteral("Quit"), {});
            break;
        case AcadCall::SAVEAS: {
            const std::shared_ptr<Object> document = activeDocument();
            try {
                result.value = document->invoke(QStringLiteral("SaveAs"), {first});
            } catch (const AutomationError &error) {
                // Only a failure reported by SaveAs itself is kept as a refusal. Any other
                // automation error is rethrown so that the retry rule handles it.
                if (error.kind() != AutomationError::Kind::MemberFailed)
                    throw;
                result.refusal = error.message();
            }
            break;
        }
        case AcadCall::OPEN:
            openDrawing(first);
            break;
        case AcadCall::LISTARX:
            result.names = loadedModules();
            break;
        case AcadCall::LOADARX:
            result.value = acadObject()->invoke(QStringLiteral("LoadARX"), {first});
            break;
        case AcadCall::UNLOADARX:
            acadObject()->invoke(QStringLiteral("UnloadARX"), {first});
            break;
        }
    });
    if (!result.done)
        return {};
    // A refused SaveAs returns a new result that carries the refusal text, built from false and
    // empty values instead of the gathered result.
    if (result.refusal)
        return {false, {}, {}, result.refusal};
    return result;
}

// VISIBLE is never read, and a version matching neither "14" nor "15" is never asked, so in both
// cases the caller gets an empty Value.
Value ACADGETPROP(AcadProperty property)
{
    Value result;
    const RetryPoint point;
    underRetryRule(point, [&] {
        switch (property) {
        case AcadProperty::VISIBLE:
            break;
        case AcadProperty::CAPTION:
            result = acadObject()->get(QStringLiteral("Caption"));
            break;
        case AcadProperty::SUPPORTPATH:
            if (isR14())
                result = preferences()->get(QStringLiteral("SupportPath"));
            else if (is2000())
                result = childObject(preferences(), "Files")->get(QStringLiteral("SupportPath"));
            break;
        case AcadProperty::ACTIVEPROFILE:
            if (isR14())
                result = preferences()->get(QStringLiteral("ActiveProfile"));
            else if (is2000())
                result = childObject(preferences(), "Profiles")->get(QStringLiteral("ActiveProfile"));
            break;
        case AcadProperty::PRINTERSTYLESHEETPATH:
            if (isR14())
                result = Value("");
            else if (is2000())
                result = childObject(preferences(), "Files")->get(QStringLiteral("PrinterStyleSheetPath"));
            break;
        }
    });
    return result;
}

// The return value is whatever underRetryRule reports. CAPTION is accepted but never written.
bool ACADSETPROP(AcadProperty property, const Value &value)
{
    const RetryPoint point;
    return underRetryRule(point, [&] {
        switch (property) {
        case AcadProperty::VISIBLE:
            acadObject()->set(QStringLiteral("Visible"), value);
            break;
        case AcadProperty::CAPTION:
            break;
        case AcadProperty::SUPPORTPATH:
            if (isR14())
                preferences()->set(QStringLiteral("SupportPath"), value);
            else if (is2000())
                childObject(preferences(), "Files")->set(QStringLiteral("SupportPath"), value);
            break;
        case AcadProperty::ACTIVEPROFILE:
            if (isR14())
                preferences()->set(QStringLiteral("ActiveProfile"), value);
            else if (is2000())
                childObject(preferences(), "Profiles")->set(QStringLiteral("ActiveProfile"), value);
            break;
        case AcadProperty::PRINTERSTYLESHEETPATH:
            // The !isR14() test keeps the same precedence as the getter, so a version containing
            // both "14" and "15" writes nothing here.
            if (!isR14() && is2000())
                childObject(preferences(), "Files")->set(QStringLiteral("PrinterStyleSheetPath"), value);
            break;
        }
    });
}

Value ACADGETVARIABLE(const QString &name)
{
    Value result;
    const RetryPoint point;
    underRetryRule(point, [&] {
        // The variable name is upper-cased before it is passed to GetVariable.
        result = activeDocument()->invoke(QStringLiteral("GetVariable"), {name.toUpper()});
    });
    return result;
}

QString acadProgId()
{
    // Without an ini object, or with no ACADVERSION entry under System, the unversioned ProgID is
    // used. A value V gives "AutoCAD.Application.V".
    const QString suffix = globals().ini ? globals().ini->GetString(QStringLiteral("System"), QStringLiteral("ACADVERSION"))
                                         : QString();
    return suffix.isEmpty() ? QStringLiteral("AutoCAD.Application") : QStringLiteral("AutoCAD.Application.") + suffix;
}

// This checks without the retry rule, and any automation error counts as AutoCAD not running.
bool CHKOLEOPEN()
{
    try {
        platform::automation::getActiveObject(acadProgId());
        return true;
    } catch (const AutomationError &) {
        return false;
    }
}

QString GETACADVERSION()
{
    const maker::Class_HKLM machine;
    const QString root = QStringLiteral("Software\\Autodesk\\AutoCAD");
    // The lookup follows two CurVer values. Release R is read under the root, product P under
    // root\R, and ProductName and Release are then read from root\R\P.
    const QString release = machine.GetString(root, QStringLiteral("CurVer"));
    const QString product = machine.GetString(root + '\\' + release, QStringLiteral("CurVer"));
    const QString key = root + '\\' + release + '\\' + product;
    return machine.GetString(key, QStringLiteral("ProductName")) + QStringLiteral(", Release ")
           + machine.GetString(key, QStringLiteral("Release"));
}

TopLevelWindows::Handle ACADHANDLE()
{
    // A caption that cannot be read as text, for example an empty Value left after a failed retry,
    // falls back to the stored gcAcadCaption.
    Value caption = ACADGETPROP(AcadProperty::CAPTION);
    if (caption.type() != platform::automation::ValueType::Text)
        caption = globals().gcAcadCaption;
    // The result is 0 when there is still no text caption or no window service; ACADSHOW treats 0
    // as nothing to show.
    if (caption.type() != platform::automation::ValueType::Text || !globals().windows)
        return 0;
    return globals().windows->findWindow(caption.text());
}

void ACADSHOW()
{
    const TopLevelWindows::Handle window = ACADHANDLE();
    if (!window)
        return;
    globals().windows->showMaximized(window);
    globals().windows->setForeground(window);
}

void ACADUNLOADARX(const QStringList &names)
{
    // If ListARX fails, the list is empty and no module is unloaded.
    const QStringList loaded = ACADCALL(AcadCall::LISTARX).names;
    for (const QString &name : names) {
        QString module = name.toUpper();
        // Names are upper-cased, and ".ARX" is appended only when it appears nowhere in the name,
        // so "tools" becomes "TOOLS.ARX".
        if (!module.contains(QLatin1String(".ARX")))
            module += QLatin1String(".ARX");
        // The loaded names are compared ignoring case, and a module that is not loaded is skipped
        // without a call.
        const bool isLoaded = std::any_of(loaded.begin(), loaded.end(),
                                          [&](const QString &n) { return n.toUpper() == module; });
        if (isLoaded)
            ACADCALL(AcadCall::UNLOADARX, {module});
    }
}

} // namespace acad
