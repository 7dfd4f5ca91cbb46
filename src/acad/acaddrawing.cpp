#include "acad/acaddrawing.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/acadsendcommand.h"
#include "acad/retry.h"

#include "platform/pathresolver.h"

#include <QFileInfo>

namespace acad {

using platform::automation::Object;

namespace {

// A system variable as a number; 0 when it is none.
qint64 numberOf(const Value &value)
{
    return value.type() == platform::automation::ValueType::Integer ? value.integer() : 0;
}

void createDrawing(const QString &templateFile)
{
    const QString &version = globals().gcAcadVersion;
    if (version.contains(QLatin1String("15"))) {
        const std::shared_ptr<Object> document = childObject(acadObject(), "ActiveDocument");
        const bool singleDocument = numberOf(document->invoke(QStringLiteral("GetVariable"), {QStringLiteral("SDI")})) > 0;
        if (singleDocument)
            document->invoke(QStringLiteral("New"), {templateFile});
        else
            childObject(acadObject(), "Documents")->invoke(QStringLiteral("Add"), {templateFile});
    } else if (version.contains(QLatin1String("14"))) {
        childObject(acadObject(), "ActiveDocument")->invoke(QStringLiteral("New"), {templateFile});
    }
}

} // namespace

void ACADNEW(const QString &templateFile)
{
    const RetryPoint point;
    if (!underRetryRule(point, [&] { createDrawing(templateFile); }))
        return;
    ACADSENDCOMMAND(QStringLiteral("(vl-load-all \"start.lsp\") "));
    ACADSENDCOMMAND(QStringLiteral("(F:NEU) "));
    ACADSENDCOMMAND(QStringLiteral("(F:STANDARD) "));
    ACADSHOW();
}

bool ACADOPENDWG(const QString &path, const QString &templateFile)
{
    ACADSETPROP(AcadProperty::VISIBLE, true);
    const QString file = platform::resolvePath(path);
    if (QFileInfo(file).isFile()) {
        ACADCALL(AcadCall::OPEN, {file});
        ACADSENDCOMMAND(QStringLiteral("(vl-load-all \"start.lsp\") "));
        ACADSENDCOMMAND(QStringLiteral("(F:NEU) "));
        return false;
    }
    ACADNEW(templateFile);
    ACADCALL(AcadCall::SAVEAS, {file});
    return true;
}

} // namespace acad
