/*
 * Creates and opens project drawings in AutoCAD. ACADNEW asks for a new drawing under the retry
 * rule and then feeds the start LISP lines through ACADSENDCOMMAND. ACADOPENDWG either opens an
 * existing file through ACADCALL or falls back to ACADNEW followed by a SAVEAS under the resolved
 * path. Every version decision reads globals().gcAcadVersion, so the start of AutoCAD must have
 * set it; with a version text holding neither "15" nor "14", createDrawing asks AutoCAD for
 * nothing.
 */
#include "acad/acaddrawing.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/acadsendcommand.h"
#include "acad/retry.h"

#include "platform/pathresolver.h"

#include <QDir>
#include <QFileInfo>

namespace acad {

using platform::automation::Object;

namespace {

// A system variable as a number; 0 when it is none.
qint64 numberOf(const Value &value)
{
    // Any value that is not an integer, such as the empty value of a failed read, counts as 0, so
    // SDI then reads as multi-document mode.
    return value.type() == platform::automation::ValueType::Integer ? value.integer() : 0;
}

// Has no error handling of its own: whatever the calls raise goes to the retry rule in ACADNEW,
// which repeats the whole step, the SDI read included.
void createDrawing(const QString &templateFile)
{
    const QString &version = globals().gcAcadVersion;
    // "15" is tested first, so a version text holding both substrings takes the 2000 path.
    if (version.contains(QLatin1String("15"))) {
        const std::shared_ptr<Object> document = childObject(acadObject(), "ActiveDocument");
        // SDI greater than 0 means one document at a time, so New replaces the active drawing;
        // otherwise Documents.Add opens another one beside it.
        const bool singleDocument = numberOf(document->invoke(QStringLiteral("GetVariable"), {QStringLiteral("SDI")})) > 0;
        if (singleDocument)
            document->invoke(QStringLiteral("New"), {templateFile});
        else
            childObject(acadObject(), "Documents")->invoke(QStringLiteral("Add"), {templateFile});
    } else if (version.contains(QLatin1String("14"))) {
        childObject(acadObject(), "ActiveDocument")->invoke(QStringLiteral("New"), {templateFile});
    }
}

// The planner's message for a new drawing that was not saved under its file.
QString notCreated(const QString &file, const QString &reason)
{
    return QStringLiteral("Ich konnte die Zeichnung\r\n") + file + QStringLiteral("\r\nnicht erstellen.\r\n") + reason;
}

} // namespace

bool ACADNEW(const QString &templateFile)
{
    // The retry point is taken before the first try, so the limit counts from here.
    const RetryPoint point;
    if (!underRetryRule(point, [&] { createDrawing(templateFile); }))
        return false;
    // The start LISP is sent only after the drawing exists, each line with its own retry limit;
    // whether a line got through is not checked.
    ACADSENDCOMMAND(QStringLiteral("(vl-load-all \"start.lsp\") "));
    ACADSENDCOMMAND(QStringLiteral("(F:NEU) "));
    ACADSENDCOMMAND(QStringLiteral("(F:STANDARD) "));
    ACADSHOW();
    return true;
}

DrawingStart ACADOPENDWG(const QString &path, const QString &templateFile)
{
    // VISIBLE is set first so AutoCAD shows whichever branch runs; the result is ignored.
    ACADSETPROP(AcadProperty::VISIBLE, true);
    // The resolved form is used both for the existence test and for what AutoCAD opens or saves
    // under.
    const QString file = platform::resolvePath(path);
    if (QFileInfo(file).isFile()) {
        ACADCALL(AcadCall::OPEN, {file});
        ACADSENDCOMMAND(QStringLiteral("(vl-load-all \"start.lsp\") "));
        ACADSENDCOMMAND(QStringLiteral("(F:NEU) "));
        // An opened drawing gives the default DrawingStart: not created, no failure text.
        return {};
    }
    const QString retryLater = QStringLiteral("Bitte versuchen Sie es erneut, wenn AutoCAD bereit ist.");
    if (!ACADNEW(templateFile))
        return {false, notCreated(file, QStringLiteral("AutoCAD hat keine neue Zeichnung angelegt.\r\n") + retryLater)};
    // SAVEAS runs only after ACADNEW succeeded, so the new drawing is the active document it
    // saves.
    const AcadResult saved = ACADCALL(AcadCall::SAVEAS, {file});
    if (saved.done)
        return {true, {}};
    // No refusal text means AutoCAD did not answer within the limit, as opposed to refusing the
    // file.
    if (!saved.refusal)
        return {false, notCreated(file, QStringLiteral("AutoCAD hat nicht geantwortet.\r\n") + retryLater)};
    // A missing folder is named as the reason when there is one; otherwise AutoCAD's own
    // description is quoted in parentheses.
    const QDir folder = QFileInfo(file).dir();
    if (!folder.exists())
        return {false, notCreated(file, QStringLiteral("Das Verzeichnis ") + folder.path() +
                                            QStringLiteral(" existiert nicht."))};
    return {false, notCreated(file, QStringLiteral("AutoCAD konnte die Datei nicht speichern.\r\n(") + *saved.refusal +
                                        QStringLiteral(")"))};
}

} // namespace acad
