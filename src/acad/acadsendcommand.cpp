/*
 * Sends command text to AutoCAD's command line and builds LISP string literals for such text.
 * ACADSENDCOMMAND first refreshes the cached caption that ACADHANDLE falls back on. With the 2000
 * family it then sends through the active document, and with R14 through a client for ddeService.
 * Each send runs under the retry rule counted from one retry point.
 */
#include "acad/acadsendcommand.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/retry.h"

#include "platform/automation/client.h"
#include "platform/automation/error.h"

namespace acad {

using platform::automation::AutomationError;
using platform::automation::Object;

bool ACADSENDCOMMAND(const QString &text)
{
    // The point is shared with the send below, so time spent on the caption read counts against
    // the send's limit.
    const RetryPoint point;
    AcadGlobals &state = globals();
    // Refreshed on every call, even when the version is unknown and nothing is sent.
    state.gcAcadCaption = ACADGETPROP(AcadProperty::CAPTION);

    if (state.gcAcadVersion.contains(QLatin1String("15"))) {
        return underRetryRule(point, [&] {
            const std::shared_ptr<Object> document = acadObject()->get(QStringLiteral("ActiveDocument")).object();
            if (!document)   // no drawing open: repeated like any other failure
                throw AutomationError(AutomationError::Kind::BadArgument, QStringLiteral("no active document"));
            document->invoke(QStringLiteral("SendCommand"), {text});
        });
    }
    if (state.gcAcadVersion.contains(QLatin1String("14"))) {
        // A failed exchange is repeated with the same client; only a failed connection makes a new one.
        std::shared_ptr<Object> client;
        return underRetryRule(point, [&] {
            // The client is kept across tries, so only a failed connection makes a new one.
            if (!client)
                client = platform::automation::getActiveObject(QString::fromLatin1(ddeService));
            client->invoke(QStringLiteral("Execute"), {QString::fromLatin1(ddeTopic), QString(), text});
        });
    }
    // An unknown version sends nothing and gives false without any retry.
    return false;
}

// Example: C:\x "y" becomes "C:\\x \"y\""; other control characters become a backslash and three
// octal digits, such as character 1 as \001.
QString lispString(const QString &text)
{
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': literal += QLatin1String("\\\\"); break;
        case '"': literal += QLatin1String("\\\""); break;
        case '\n': literal += QLatin1String("\\n"); break;
        case '\r': literal += QLatin1String("\\r"); break;
        case '\t': literal += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                literal += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
            else
                literal += c;
        }
    }
    return literal + u'"';
}

} // namespace acad
